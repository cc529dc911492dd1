#pragma once
// The ordering of texts: byte by byte as unsigned values 0 to 255, and where
// one text is the start of the other, the shorter first. No case folding, no
// locale.
#include <string_view>

namespace kudomatic {

// The standard ordering of byte strings is this one: char_traits<char>
// compares bytes as unsigned char.
inline bool textLess(std::string_view a, std::string_view b) { return a < b; }

}  // namespace kudomatic
