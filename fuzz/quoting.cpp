// Fuzz target: quoting, wildcard matching and environment-variable substitution.
// Properties: clean_quotes never grows a string and takes off exactly the enclosing quotes;
// double_quote_if_has_spaces adds a pair exactly when a blank or a tab is there; wildcard
// results agree with a plain recursive matcher (on inputs small enough for it) and come back
// quickly on any input; envvar_subst agrees with a reference that looks each name up itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "facetor/string.hpp"
#include "fuzz_support.hpp"

using namespace facetor;

namespace {

void check_quotes(std::string_view text) {
  std::string cleaned(text);
  clean_quotes(cleaned);
  std::string_view expected = text;
  if (!expected.empty() && (expected.front() == '"' || expected.front() == '\'')) {
    char quote = expected.front();
    expected.remove_prefix(1);
    if (!expected.empty() && expected.back() == quote) expected.remove_suffix(1);
  }
  fuzz::require(cleaned.size() <= text.size(), "clean_quotes never grows a string");
  fuzz::require(cleaned == expected, "clean_quotes takes off the enclosing quotes", expected,
                cleaned);

  std::string quoted(text);
  double_quote_if_has_spaces(quoted);
  std::string wanted(text);
  if (text.find_first_of(" \t") != std::string_view::npos) wanted = '"' + wanted + '"';
  fuzz::require(quoted == wanted, "double_quote_if_has_spaces", wanted, quoted);
}

// --- Wildcards
// -------------------------------------------------------------------------------------

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
constexpr char other_case(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : fold(c); }

// The matching rule word for word, by plain recursion: a '*' that is not the pattern's last
// character tries the rest of the pattern from each character of the text that is left, but
// never against the empty end of the text.
bool plain_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    if (pattern.size() == 1) return true;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (plain_match(pattern.substr(1), text.substr(i))) return true;
    return false;
  }
  if (text.empty()) return false;
  if (pattern.front() != '?' && fold(pattern.front()) != fold(text.front())) return false;
  return plain_match(pattern.substr(1), text.substr(1));
}

// Whether plain_match settles the pair in reasonable time: its work grows as the text's length
// raised to the number of stars.
bool small_enough(std::string_view pattern, std::string_view text) {
  double work = 1;
  for (char c : pattern)
    if (c == '*') work *= static_cast<double>(text.size() + 1);
  return work <= 1e5;
}

// A pattern that `text` matches whatever its length: each character kept (its case turned), or
// replaced by '?', or a run of one or more characters replaced by '*'. `choices` picks which.
std::string matching_pattern(std::string_view text, std::string_view choices) {
  std::string pattern;
  std::size_t c = 0;
  for (std::size_t i = 0; i < text.size();) {
    unsigned choice =
        choices.empty() ? 0 : static_cast<unsigned char>(choices[c++ % choices.size()]);
    if (choice % 4 == 0) {
      pattern += '*';
      i += 1 + choice / 4 % 8;  // a star that reaches the end is the pattern's last character
    } else {
      char t = text[i++];
      pattern += choice % 4 == 1 ? '?' : choice % 4 == 2 ? t : other_case(t);
    }
  }
  return pattern;
}

void check_wildcard(std::string_view pattern, std::string_view text) {
  bool matched = string_wild_match_ignore_case(pattern, text);
  if (small_enough(pattern, text)) {
    fuzz::require(matched == plain_match(pattern, text), "wildcard agrees with the plain matcher",
                  pattern, text);
  }
  std::string built = matching_pattern(text, pattern);
  fuzz::require(string_wild_match_ignore_case(built, text),
                "a pattern built from a text matches it", built, text);
}

// --- Environment ---------------------------------------------------------------------------------

// A few variables for the references to find, including the traps: an empty value, a value
// holding a reference, a value holding a '=', and a name with a '$' in it.
// Windows' C runtime has no setenv; its _putenv_s removes a variable given an empty value.
void set_variable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

bool set_environment() {
  set_variable("FZ", "/fz/home");
  set_variable("B", "bee");
  set_variable("E", "");
  set_variable("D", "$FZ");
  set_variable("A$B", "joined");
  set_variable("X.Y", "dotted");
  set_variable("Q", "x=y");
  return true;
}

constexpr bool ends_name(char c) { return c == ' ' || c == '/' || c == '\\' || c == ':'; }

// The value of the variable `name`; none for a name that no variable can have. getenv would
// find "A=b" in the entry "A=b=c" of the variable A: its answer only counts for real names.
const char* variable(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("\0=", 2)) != std::string_view::npos)
    return nullptr;
  return std::getenv(std::string(name).c_str());
}

std::string reference_subst(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$') {
      out += text[i++];
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && !ends_name(text[end])) ++end;
    if (const char* value = variable(text.substr(i + 1, end - i - 1))) {
      out += value;
      i = end;
    } else {
      out += '$';
      ++i;
    }
  }
  return out;
}

void check_envvar(std::string_view text) {
  std::string expected = reference_subst(text);
  std::string actual = envvar_subst(text);
  fuzz::require(actual == expected, "envvar_subst", expected, actual);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool environment_set = set_environment();
  (void)environment_set;

  std::string_view all(reinterpret_cast<const char*>(data), size);
  check_quotes(all);
  check_envvar(all);

  fuzz::reader in(data, size);
  std::string_view pattern = in.text(fuzz::text_separator);
  std::string_view text = in.rest();
  check_wildcard(pattern, text);
  return 0;
}
