#pragma once
// The config/ folder: kudomat.cfg, the setup questionnaire and the wait for
// the directory lock. It may include base/, files/, text/ and console/.
//
// The ten settings of a bulletin run, as kudomat.cfg carries them.
#include <cstdint>
#include <string>

#include "text/fixed_text.h"

inline constexpr const char* configFileName = "kudomat.cfg";

struct Config {
    std::string bbsName;
    std::string sysopName;
    // The paths as the system names the files: kudomat.cfg keeps them as
    // typed, in CP437, and loadConfig turns them into UTF-8.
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

// Reads kudomat.cfg in the current directory. A file that cannot be read
// fails with a cause that names the line and what was found there.
Config loadConfig();

// Fails when a path the bulletin run needs is empty, naming its line.
void checkConfigPaths(const Config& config);

// Writes the answers as a new kudomat.cfg in the current directory.
void saveConfig(const SetupAnswers& answers);
