// Replacing "$NAME" references in a text with the values of environment variables.
#include <unistd.h>  // environ

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "facetor/string.hpp"

namespace facetor {

namespace {

constexpr bool ends_name(char c) { return c == ' ' || c == '/' || c == '\\' || c == ':'; }

// Length of the longest variable name in the environment. No longer name can be defined, so
// getenv is not asked about one: a word of n '$' would otherwise cost n calls of getenv on
// names up to n long, each measuring its name, time quadratic in the word.
std::size_t longest_defined_name() {
  std::size_t longest = 0;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    longest = std::max(longest, std::strcspn(*entry, "="));
  return longest;
}

// Appends `word` (a run of text without name-ending characters) with its first defined
// reference replaced. Every name in the word runs to the word's end, so each is a suffix of
// the NUL-terminated copy that getenv needs: the word is copied once, not once per '$'.
void append_substituted(std::string& out, const std::string& word, std::size_t longest) {
  // No variable's name holds a NUL (getenv cannot see past one) or a '=' (getenv would match
  // it against a name and the start of a value), so such names count as not defined.
  const std::size_t last_unnamable = word.find_last_of(std::string_view("\0=", 2));
  for (std::size_t i = 0; i < word.size(); ++i) {
    const std::size_t name = i + 1;
    if (word[i] == '$' && name < word.size() && word.size() - name <= longest &&
        (last_unnamable == std::string::npos || last_unnamable < name))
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
  const std::size_t longest = longest_defined_name();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && !ends_name(text[end])) ++end;
    std::string_view run = text.substr(start, end - start);
    if (run.find('$') == std::string_view::npos) {
      out += run;
    } else {
      word.assign(run);
      append_substituted(out, word, longest);
    }
    if (end < text.size()) out.push_back(text[end]);
    start = end + 1;
  }
  return out;
}

}  // namespace facetor
