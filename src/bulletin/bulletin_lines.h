#pragma once
// The texts both bulletins share.
#include <string>
#include <string_view>

inline const std::string ruleLine(67, '=');
inline constexpr std::string_view columnTitle =
    "          USER'S NAME                       CALLING FROM";
inline constexpr std::string_view creditLine = "    Created by Kudomatic from QZ Software   ";
inline constexpr std::string_view pauseCode = "@PAUSE@";
