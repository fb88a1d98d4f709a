// Taking enclosing quotes off a text and putting double quotes around one.
#include "facetor/string.hpp"

namespace facetor {

void clean_quotes(std::string& s) noexcept {
  if (s.empty() || (s.front() != '"' && s.front() != '\'')) return;
  char quote = s.front();
  s.erase(0, 1);
  if (!s.empty() && s.back() == quote) s.pop_back();
}

void double_quote_if_has_spaces(std::string& s) {
  if (s.find_first_of(" \t") == std::string::npos) return;
  s.insert(s.begin(), '"');
  s.push_back('"');
}

}  // namespace facetor
