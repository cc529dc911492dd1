#pragma once
// The texts both bulletins share.
#include <string>
#include <string_view>

namespace kudomatic {

// A constant, not a std::string: nothing may need memory before the program starts.
inline constexpr char ruleLine[] = "===================================================================";
static_assert(sizeof ruleLine - 1 == 67);
inline constexpr std::string_view columnTitle = "          USER'S NAME                       CALLING FROM";
inline constexpr std::string_view creditLine = "    Created by Kudomatic from QZ Software   ";
inline constexpr std::string_view pauseCode = "@PAUSE@";

}  // namespace kudomatic
