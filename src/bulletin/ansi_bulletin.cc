/*
 * Writes the coloured list into a replacement file, which takes the target's place only at
 * commitReplacement. From the second header line to the last user row each line carries its own
 * cursor position; the closing lines have none and follow on.
 */
#include "bulletin/ansi_bulletin.h"

#include <string>

#include "base/end_signal.h"
#include "bulletin/bulletin_lines.h"
#include "text/replace_file.h"

namespace {

const std::string esc = "\x1b";

}  // namespace

void writeAnsiBulletin(const Config& config, const MatchList& list) {
    ReplacementFile file;
    beginReplacement(file, config.ansiBulletinPath);
    TextFileWriter& out = file.writer;
    writeLine(out, esc + "[40m" + esc + "[2J" + esc + "[1C" + esc + "[0;1;33m" + config.headerLine1.bytes);
    writeLine(out, esc + "[2H" + esc + "[1;33m " + config.headerLine2.bytes);
    writeLine(out, esc + "[3H" + esc + "[1;34m" + ruleLine);
    // 56 title characters and 11 blanks make 67, so the grey bar is as wide as the rules.
    writeLine(out, esc + "[4H" + esc + "[0;30;47m" + std::string(columnTitle) + std::string(11, ' '));
    writeLine(out, esc + "[5H" + esc + "[0;1;34m" + ruleLine);
    std::string row;
    for (int k = 1; k <= matchListSlots; ++k) {
        if (!isListed(list.nameSlots[k - 1].bytes)) continue;
        // Slot 5 goes to row 10 in red, slot 94 to row 99 in white; a skipped slot 2 leaves row 7
        // empty.
        row = esc + "[" + std::to_string(k + 5) + "H ";
        row += esc + (k % 2 == 1 ? "[1;31m" : "[1;37m");
        row += list.nameSlots[k - 1].bytes;
        row += "   ";
        row += list.citySlots[k - 1].bytes;
        writeLine(out, row);
    }
    writeLine(out, esc + "[1;34m" + ruleLine);
    writeLine(out, esc + "[0;37m" + std::string(creditLine));
    writeLine(out, " ");
    writeLine(out, esc + "[1;37m" + std::string(pauseCode));
    // A signal meanwhile ends the run with the old bulletin still in place.
    checkEndSignal();
    commitReplacement(file);
}
