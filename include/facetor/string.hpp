// The text module: general routines for lines, tokens, numbers and short messages.
//
// Every routine is reentrant and keeps no state between calls. Read-only texts come in as
// std::string_view, texts edited in place as std::string&, arrays as std::span (its size is
// the room), produced texts are returned as std::string. Character classes never depend on
// the locale: a blank is ' ', a tab is '\t', digits are '0'-'9', and only A-Z fold to a-z.
//
// A routine marked noexcept neither allocates nor throws. Every other one allocates (what it
// returns, or room to work in), and so may throw std::bad_alloc; the stream readers also pass
// on what the stream throws. [[nodiscard]] marks results that the call is made for, or that
// say whether its outputs were written.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace facetor {

// --- Line cleaning and token tests ---------------------------------------------------------

// The part of `line` before its first NUL, LF or CR, without blanks and tabs at either end.
[[nodiscard]] std::string_view clean_line(std::string_view line) noexcept;
// Position of the first occurrence of `word` in `text`, A-Z matching a-z; -1 when there is
// none. An empty word is found at 0.
[[nodiscard]] std::ptrdiff_t in_string(std::string_view text, std::string_view word) noexcept;
// True when all of `s` is a number token: [+|-] then digits, digits "." [digits] or "." digits,
// then optionally an exponent: e, E, d or D, [+|-], digits. No blanks anywhere.
[[nodiscard]] bool is_a_number(std::string_view s) noexcept;
// True when all of `s` is an integer token: [+|-] then one or more digits.
[[nodiscard]] bool is_an_integer(std::string_view s) noexcept;

// --- Reading number lists --------------------------------------------------------------------
// Tokens are separated by runs of LF, CR, blank, tab and comma; a NUL ends the text. Reading
// stops at the end of the text, at the first token that is not a number (integer) token, or
// when `values` is full. Returns how many values were stored, from values[0] on; the other
// elements are not touched.

// Numbers as the C library converts them, locale-free: d/D read as e, correctly rounded,
// +/-infinity beyond the double range, 0 or a subnormal below it. Allocates only for a long
// token with a d or D exponent, which it copies to read.
[[nodiscard]] std::size_t string_read_doubles(std::string_view text, std::span<double> values);
// Integers; values beyond the int range are clamped to it.
[[nodiscard]] std::size_t string_read_integers(std::string_view text,
                                               std::span<int> values) noexcept;

// --- Line input ------------------------------------------------------------------------------
// Lines end at LF and may be of any length; a NUL is an ordinary byte. A final line without LF
// counts; no empty line follows a final LF. A comment line is one whose first character is ';'.

// Next line of `in` without its LF (a CR stays). False at the end of the stream or on a read
// error.
[[nodiscard]] bool get_line(std::istream& in, std::string& line);
// As get_line, but passes over comment lines and cuts each line at its first ';'.
[[nodiscard]] bool get_line_cf(std::istream& in, std::string& line);
// Next line of `text` from `pos` that is not a comment line, with every CR dropped; `pos`
// moves past the consumed lines. False when no such line is left (`line` may then hold the
// last comment line).
[[nodiscard]] bool mem_get_line_cf(std::string_view text, std::size_t& pos, std::string& line);

// --- Ranges ----------------------------------------------------------------------------------
// A list such as "1-5,8" holds items separated by commas, blanks and tabs. An item whose first
// '-' is not its first character is a range from the number before that '-' to the number after
// it; any other item is a single value. Numbers are read as atoi/atof read a prefix, in decimal
// only (d/D exponents too), locale-free; ints beyond the int range read as the nearest int.

// Expands `list` into `values`, stopping once full; returns how many were stored.
[[nodiscard]] std::size_t range_to_iarray(std::span<int> values, std::string_view list) noexcept;
// As range_to_iarray for doubles: a range steps by 1.0 from its start, ending if a step is lost.
// Allocates as string_read_doubles does.
[[nodiscard]] std::size_t range_to_darray(std::span<double> values, std::string_view list);
// Reads "n" (both outputs n) or "n-m" with integer tokens, the first without a '-'. False when
// the text is neither; outputs already written stay written.
[[nodiscard]] bool get_pos_range(std::string_view text, int& first, int& second) noexcept;

// --- Quoting and wildcard matching -----------------------------------------------------------

// Takes off a leading ' or " and, when the last character is the same quote, that one too.
void clean_quotes(std::string& s) noexcept;
// Encloses `s` in double quotes when it holds a blank or a tab.
void double_quote_if_has_spaces(std::string& s);
// True when `text` matches `pattern`, A-Z matching a-z: '?' takes one character, '*' any run,
// even an empty one, but a '*' that is not the pattern's last character only where some text
// is left ("*x*" matches "x", "a**" does not match "a").
[[nodiscard]] bool string_wild_match_ignore_case(std::string_view pattern, std::string_view text);

// --- Environment-variable substitution -------------------------------------------------------

// `text` with each "$NAME" replaced by the value of the environment variable NAME; a name ends
// at a blank, '/', '\', ':' or the end. Undefined or empty names, and names holding a NUL or a
// '=' (which no variable's name can), are copied unchanged. Time stays linear in the text.
[[nodiscard]] std::string envvar_subst(std::string_view text);

// --- Number formatting -----------------------------------------------------------------------

// `value` with max(decimals, 0) decimals, `sign_column` keeping a column for the sign: "%*.*f"
// from magnitude 1 on and for inf/NaN, else digit by digit as ".500", '#' for a digit of 10.
[[nodiscard]] std::string decimal_string(double value, int decimals, bool sign_column);
// `value` as "%*.*e" (width clamped to 1..99999, precision to 0..99999) with a two-digit
// exponent; exponents of three digits read 99.
[[nodiscard]] std::string exp_str(int width, int precision, double value);

// --- Digit grouping --------------------------------------------------------------------------

// `value` with its digits in groups of three: "-1,234,567".
[[nodiscard]] std::string comma_print(int value);
// The integer part of `value` grouped, then the fraction cut from its "%g" text: "1,234.5";
// infinities and NaN as "%g" writes them.
[[nodiscard]] std::string comma_dprint(double value);

// --- Usage line ------------------------------------------------------------------------------

// What every usage message begins with, before the program's name; continuation lines are
// indented as wide as the two together.
inline constexpr std::string_view usage_prefix = "usage:  ";
// "usage:  NAME [-a] [-b <x>]": one item per line of `option_text` that starts with '-',
// wrapped at 78 columns; each line ends with LF.
[[nodiscard]] std::string short_usage(std::string_view program_name, std::string_view option_text);
// Prints short_usage() on standard output.
void pr_short_usage(std::string_view program_name, std::string_view option_text);

}  // namespace facetor
