// Names between Windows' UTF-16 and the program's UTF-8. Windows file names may hold a lone
// surrogate, which UTF-8 cannot carry; it travels as the 3-byte sequence that would encode
// its number (as WTF-8 does), so that every name read from the command line opens the file
// it named.
#pragma once

#include <string>
#include <string_view>

namespace facetor {

// `wide` in UTF-8, lone surrogates encoded as if they were characters.
std::string utf16_to_utf8(std::u16string_view wide);
// `text` in UTF-16: what utf16_to_utf8 made comes back unchanged; any other byte that is no
// part of a well-formed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace facetor
