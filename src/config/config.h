#pragma once
// The ten settings of a bulletin run as the run uses them (the lines of
// kudomat.cfg are in config/settings.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/fixed_text.h"

namespace kudomatic {

inline constexpr const char* configFileName = "kudomat.cfg";

// A header line's width on both bulletins; a longer one is cut, a shorter one
// padded with spaces.
inline constexpr size_t headerWidth = 65;

struct Config {
    std::string bbsName;
    std::string sysopName;
    // The paths as the system names the files: kudomat.cfg keeps them as
    // typed, in CP437, and loadConfig turns them into UTF-8.
    std::string userFilePath;
    std::string plainBulletinPath;
    std::string ansiBulletinPath;
    FixedText headerLine1{headerWidth};
    FixedText headerLine2{headerWidth};
    int16_t level1 = 0;
    int16_t level2 = 0;  // 0 or less: none
    int16_t level3 = 0;  // 0 or less: none
};

}  // namespace kudomatic
