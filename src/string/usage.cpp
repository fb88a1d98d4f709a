// The short usage message built from an option help text.
#include <cstdio>
#include <string>

#include "facetor/string.hpp"

namespace facetor {

namespace {

constexpr std::size_t line_limit = 78;
// Characters of an option line taken into one item at most.
constexpr std::size_t item_limit = 80;

// The option at the start of `line`: up to its first blank that is not directly followed by
// '<' or '[' (so argument placeholders stay), cut to item_limit characters.
std::string_view option_item(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && end < item_limit) {
    if (line[end] == ' ' &&
        (end + 1 == line.size() || (line[end + 1] != '<' && line[end + 1] != '[')))
      break;
    ++end;
  }
  return line.substr(0, end);
}

}  // namespace

std::string short_usage(std::string_view program_name, std::string_view option_text) {
  std::string prefix(usage_prefix);
  prefix += program_name;
  std::string out;
  std::string line = prefix;
  while (!option_text.empty()) {
    const std::size_t line_end = option_text.find('\n');
    const std::string_view option_line = option_text.substr(0, line_end);
    option_text.remove_prefix(line_end == std::string_view::npos ? option_text.size()
                                                                 : line_end + 1);
    if (option_line.empty() || option_line.front() != '-') continue;

    const std::string_view option = option_item(option_line);
    // An item is not measured again on the new line: one too long for it makes that line
    // longer than the limit.
    if (line.size() + option.size() + 3 > line_limit) {  // " [", the option, "]"
      out += line;
      out += '\n';
      line.assign(prefix.size(), ' ');
    }
    line += " [";
    line += option;
    line += ']';
  }
  out += line;
  out += '\n';
  return out;
}

void pr_short_usage(std::string_view program_name, std::string_view option_text) {
  const std::string text = short_usage(program_name, option_text);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace facetor
