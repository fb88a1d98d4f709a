// Replacing "$NAME" references in a text with the values of environment variables.
#include <cstdlib>

#include "string.hpp"

namespace {

constexpr bool ends_name(char c) { return c == ' ' || c == '/' || c == '\\' || c == ':'; }

// Appends `word` (a run of text without name-ending characters) with its first defined
// reference replaced. Every name in the word runs to the word's end, so each is a suffix of
// the NUL-terminated copy that getenv needs: the word is copied once, not once per '$'.
void append_substituted(std::string& out, const std::string& word) {
  // getenv cannot see past a NUL, so a name holding one counts as not defined.
  const std::size_t last_nul = word.rfind('\0');
  for (std::size_t i = 0; i < word.size(); ++i) {
    const std::size_t name = i + 1;
    if (word[i] == '$' && name < word.size() && (last_nul == std::string::npos || last_nul < name))
      if (const char* value = std::getenv(word.c_str() + name)) {
        out += value;  // a value is inserted as it is: a '$' in it starts no reference
        return;
      }
    out.push_back(word[i]);
  }
}

}  // namespace

std::string envvar_subst(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string word;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && !ends_name(text[end])) ++end;
    std::string_view run = text.substr(start, end - start);
    if (run.find('$') == std::string_view::npos) {
      out += run;
    } else {
      word.assign(run);
      append_substituted(out, word);
    }
    if (end < text.size()) out.push_back(text[end]);
    start = end + 1;
  }
  return out;
}
