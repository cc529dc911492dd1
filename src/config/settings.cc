#include "config/settings.h"

namespace kudomatic {

namespace {

using Kind = SettingKind;
using Extra = QuestionExtra;

}  // namespace

const Setting settings[settingCount] = {
    {"The board's name", Kind::text, &SettingValues::bbsName, nullptr,  //
     "Enter the name of your Bulletin Board.", 22, 0, Extra::none, 7, 6},
    {"The SysOp's name", Kind::text, &SettingValues::sysopName, nullptr,  //
     "Enter the name of the SysOp of the Bulletin Board.", 16, 4, Extra::none, 7, 6},
    {"The user file's path", Kind::text, &SettingValues::userFilePath, nullptr,
     "Enter the path to USERS.DAT file.   (EX: C:\\TRIBBS\\MWORK\\USERS.DAT)", 7, 0, Extra::none, 7, 8},
    {"The MONO bulletin's path", Kind::text, &SettingValues::plainBulletinPath, nullptr,
     "Enter the path to MONO bulletin.  (EX: C:\\TRIBBS\\DISPLAY\\BULLET8.BBS)", 7, 0, Extra::none, 7, 8},
    {"The ANSI bulletin's path", Kind::text, &SettingValues::ansiBulletinPath, nullptr,
     "Enter the path to ANSI bulletin.  (EX: C:\\TRIBBS\\DISPLAY\\BULLET8.ANS)", 7, 0, Extra::none, 7, 8},
    {"The first header line", Kind::text, &SettingValues::headerLine1, nullptr,
     "Enter the first line of header.  Maximum of 65 characters and spaces.", 6, 0, Extra::firstRuler, 9, 8},
    {"The second header line", Kind::text, &SettingValues::headerLine2, nullptr,
     "Enter the second line of header.  Maximum of 65 characters and spaces.", 6, 0, Extra::secondRuler, 9, 9},
    {"The first security level", Kind::number, nullptr, &SettingValues::level1,  //
     "Enter the first Security Level to search for.", 18, 0, Extra::none, 7, 17},
    {"The second security level", Kind::number, nullptr, &SettingValues::level2,
     "Enter the second Security Level to search for.", 18, 0, Extra::noneHint, 8, 25},
    {"The third security level", Kind::number, nullptr, &SettingValues::level3,  //
     "Enter the third Security Level to search for.", 18, 0, Extra::noneHint, 8, 25},
};

int lineOf(std::string SettingValues::*text) {
    for (int line = 1; line <= settingCount; ++line)
        if (settings[line - 1].text == text) return line;
    return 0;
}

bool isPath(const Setting& setting) {
    return setting.text == &SettingValues::userFilePath || setting.text == &SettingValues::plainBulletinPath ||
           setting.text == &SettingValues::ansiBulletinPath;
}

}  // namespace kudomatic
