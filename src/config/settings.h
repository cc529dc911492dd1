#pragma once
// The ten settings of kudomat.cfg, one a line in the order of this table:
// what a cause calls each, whether its line holds a text or a number, and
// setup's question for it. Loading, saving and setup all go by it.
#include <cstdint>
#include <string>

namespace kudomatic {

// The ten values as kudomat.cfg carries them, in CP437: the texts as typed
// (header lines whole, paths as written), the three levels.
struct SettingValues {
    std::string bbsName;
    std::string sysopName;
    std::string userFilePath;
    std::string plainBulletinPath;
    std::string ansiBulletinPath;
    std::string headerLine1;
    std::string headerLine2;
    int16_t level1 = 0;
    int16_t level2 = 0;  // 0 or less: none
    int16_t level3 = 0;  // 0 or less: none
};

enum class SettingKind { text, number };

// What setup's screen shows below a question, besides the question itself.
enum class QuestionExtra { none, firstRuler, secondRuler, noneHint };

struct Setting {
    const char* name;  // as a cause names the value: "The user file's path"
    SettingKind kind;
    std::string SettingValues::*text;  // for a text
    int16_t SettingValues::*number;    // for a number
    // Setup's question and where its screen shows it.
    const char* question;
    int indent, trailing;  // blanks before and after the question
    QuestionExtra extra;
    int answerRow, answerColumn;
};

inline constexpr int settingCount = 10;

// In the order of kudomat.cfg's lines and of setup's questions.
extern const Setting settings[settingCount];

// The line of kudomat.cfg (1 to 10) that holds a value of SettingValues.
int lineOf(std::string SettingValues::*text);

// Whether the setting is the path of a file (lines 3 to 5), which must be a
// Linux path, not one written the DOS way.
bool isPath(const Setting& setting);

}  // namespace kudomatic
