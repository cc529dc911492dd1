#include "bulletin/ansi_bulletin.h"

#include <string>

#include "bulletin/bulletin_lines.h"
#include "bulletin/bulletin_paths.h"
#include "files/replace_file.h"
#include "text/text_file_writer.h"

namespace kudomatic {

namespace {

constexpr int firstSlotRow = 6;  // below the two header lines, the rules and the column titles

}  // namespace

void writeAnsiBulletin(const Config& config, const MatchList& list, const KeptFiles& kept) {
    // Made here, not at namespace scope: nothing may need memory before the program starts.
    const std::string esc = "\x1b";
    std::string out;  // built whole, so that its room is known before the old file goes
    appendLine(out, esc + "[40m" + esc + "[2J" + esc + "[1C" + esc + "[0;1;33m" + config.headerLine1.bytes);
    appendLine(out, esc + "[2H" + esc + "[1;33m " + config.headerLine2.bytes);
    appendLine(out, esc + "[3H" + esc + "[1;34m" + ruleLine);
    appendLine(out, esc + "[4H" + esc + "[0;30;47m" + std::string(columnTitle) + std::string(11, ' '));
    appendLine(out, esc + "[5H" + esc + "[0;1;34m" + ruleLine);
    std::string row;
    for (int k = 0; k < matchListSlots; ++k) {
        if (!isListed(list.nameSlots[k].bytes)) continue;
        // Each slot keeps its own row, whether the slots before it are listed
        // or not; the colours alternate by slot, red first.
        row = esc + "[" + std::to_string(firstSlotRow + k) + "H ";
        row += esc + (k % 2 == 0 ? "[1;31m" : "[1;37m");
        row += list.nameSlots[k].bytes;
        row += "   ";
        row += list.citySlots[k].bytes;
        appendLine(out, row);
    }
    appendLine(out, esc + "[1;34m" + ruleLine);
    appendLine(out, esc + "[0;37m" + std::string(creditLine));
    appendLine(out, " ");
    appendLine(out, esc + "[1;37m" + std::string(pauseCode));
    // Written through the walk that was checked: nothing swapped in meanwhile is written.
    replaceWalkedFile(walkBulletinPath("ANSI", config.ansiBulletinPath, kept), out);
}

}  // namespace kudomatic
