// Matching texts against patterns with the wildcards '*' and '?', letter case ignored.
#include <algorithm>
#include <vector>

#include "facetor/string.hpp"
#include "string/scan.hpp"

namespace facetor {

// The definition is recursive: a '*' that is not the pattern's last character tries the rest
// of the pattern against every non-empty tail of the text. Followed literally that takes time
// exponential in the number of stars, so the same answers are computed here by dynamic
// programming over (pattern position, text position), one pattern character at a time from
// the pattern's end: O(pattern x text) time, one row of text.size() + 1 flags.
bool string_wild_match_ignore_case(std::string_view pattern, std::string_view text) {
  const std::size_t n = text.size();
  // matches[j]: the pattern's rest, from the character in hand on, matches text from j on.
  // Past the pattern's end only the empty rest of the text matches.
  std::vector<unsigned char> matches(n + 1, 0);
  matches[n] = 1;
  for (std::size_t i = pattern.size(); i-- > 0;) {
    const char p = pattern[i];
    if (p == '*' && i + 1 == pattern.size()) {
      std::fill(matches.begin(), matches.end(), 1);  // a final '*' takes any rest, even none
    } else if (p == '*') {
      // Matches at j < n when the rest matches at some k in [j, n); never at the text's end.
      unsigned char any = 0;
      for (std::size_t j = n; j-- > 0;) {
        any |= matches[j];
        matches[j] = any;
      }
      matches[n] = 0;
    } else {
      // Ascending j reads matches[j + 1] before it is overwritten.
      for (std::size_t j = 0; j < n; ++j)
        matches[j] = matches[j + 1] && (p == '?' || scan::fold_case(p) == scan::fold_case(text[j]));
      matches[n] = 0;
    }
  }
  return matches[0] != 0;
}

}  // namespace facetor
