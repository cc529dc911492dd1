#pragma once
// The ten settings of a bulletin run, as kudomat.cfg carries them.
#include <cstdint>
#include <string>

#include "text/fixed_text.h"

inline constexpr const char* configFileName = "kudomat.cfg";

struct Config {
    std::string bbsName;
    std::string sysopName;
    std::string userFilePath;
    std::string plainBulletinPath;
    std::string ansiBulletinPath;
    FixedText headerLine1{65};
    FixedText headerLine2{65};
    int16_t level1 = 0;
    int16_t level2 = 0;  // 0 or less: none
    int16_t level3 = 0;  // 0 or less: none
};

// The setup questionnaire's answers in question order, header lines as typed.
struct SetupAnswers {
    std::string bbsName;
    std::string sysopName;
    std::string userFilePath;
    std::string plainBulletinPath;
    std::string ansiBulletinPath;
    std::string headerLine1;
    std::string headerLine2;
    int16_t level1 = 0;
    int16_t level2 = 0;
    int16_t level3 = 0;
};

// Reads kudomat.cfg in the current directory.
Config loadConfig();

// Writes the answers as a new kudomat.cfg in the current directory.
void saveConfig(const SetupAnswers& answers);
