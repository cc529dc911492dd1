/*
 * Fills the table that ties each line of kudomat.cfg to its value and its question. Row n stands
 * for line n and question n, so moving a row changes the file's format.
 */
#include "config/settings.h"

namespace kudomatic {

namespace {

using Kind = SettingKind;
using Extra = QuestionExtra;

}  // namespace

// The index starts again at 0 for the levels, while texts and paths share 0 to 6. configOf and
// checkConfigPaths use fixed positions and must follow any move. The header answers start under
// the ruler's first bar: 7 blanks put it in column 8, and the second ruler's extra blank in column
// 9.
const Setting settings[settingCount] = {
    {"The board's name", Kind::text, 0,  //
     "Enter the name of your Bulletin Board.", 22, 0, Extra::none, 7, 6},
    {"The SysOp's name", Kind::text, 1,  //
     "Enter the name of the SysOp of the Bulletin Board.", 16, 4, Extra::none, 7, 6},
    {"The user file's path", Kind::path, 2,  //
     "Enter the path to USERS.DAT file.   (EX: C:\\TRIBBS\\MWORK\\USERS.DAT)", 7, 0, Extra::none, 7, 8},
    {"The MONO bulletin's path", Kind::path, 3,  //
     "Enter the path to MONO bulletin.  (EX: C:\\TRIBBS\\DISPLAY\\BULLET8.BBS)", 7, 0, Extra::none, 7, 8},
    {"The ANSI bulletin's path", Kind::path, 4,  //
     "Enter the path to ANSI bulletin.  (EX: C:\\TRIBBS\\DISPLAY\\BULLET8.ANS)", 7, 0, Extra::none, 7, 8},
    {"The first header line", Kind::text, 5,  //
     "Enter the first line of header.  Maximum of 65 characters and spaces.", 6, 0, Extra::firstRuler, 9, 8},
    {"The second header line", Kind::text, 6,  //
     "Enter the second line of header.  Maximum of 65 characters and spaces.", 6, 0, Extra::secondRuler, 9, 9},
    {"The first security level", Kind::number, 0,  //
     "Enter the first Security Level to search for.", 18, 0, Extra::none, 7, 17},
    {"The second security level", Kind::number, 1,  //
     "Enter the second Security Level to search for.", 18, 0, Extra::noneHint, 8, 25},
    {"The third security level", Kind::number, 2,  //
     "Enter the third Security Level to search for.", 18, 0, Extra::noneHint, 8, 25},
};

}  // namespace kudomatic
