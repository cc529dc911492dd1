#pragma once
// The ten settings of kudomat.cfg, one a line in the order of this table:
// what a cause calls each, what its line holds, and setup's question for it.
// Loading, saving and setup all go by it.
#include <cstdint>
#include <string>

namespace kudomatic {

// What a line of kudomat.cfg holds. A path is a text that names a file; it
// must be a Linux path, not one written the DOS way.
enum class SettingKind { text, path, number };

// What setup's screen shows below a question, besides the question itself.
enum class QuestionExtra { none, firstRuler, secondRuler, noneHint };

struct Setting {
    const char* name;  // as a cause names the value: "The user file's path"
    SettingKind kind;
    int index;  // of its value in SettingValues: in levels for a number, in texts otherwise
    // Setup's question and where its screen shows it.
    const char* question;
    int indent, trailing;  // blanks before and after the question
    QuestionExtra extra;
    int answerRow, answerColumn;
};

inline constexpr int settingCount = 10;
inline constexpr int textSettingCount = 7;  // lines 1 to 7
inline constexpr int levelCount = 3;        // lines 8 to 10
static_assert(textSettingCount + levelCount == settingCount);

// In the order of kudomat.cfg's lines and of setup's questions.
extern const Setting settings[settingCount];

// The ten values as kudomat.cfg carries them, in CP437, in the order of its
// lines: the texts as typed (header lines whole, paths as written), then the
// three levels. What a bulletin run makes of them is a Config (config/config.h).
struct SettingValues {
    std::string texts[textSettingCount];
    int16_t levels[levelCount] = {};
};

}  // namespace kudomatic
