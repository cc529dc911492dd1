/*
 * Writes the uncoloured list line by line into a replacement file, which stands in for the target
 * only once commitReplacement has run. Header lines and user rows get one leading blank added; the
 * frame and title do not.
 */
#include "bulletin/plain_bulletin.h"

#include <string>

#include "base/end_signal.h"
#include "bulletin/bulletin_lines.h"
#include "text/replace_file.h"

void writePlainBulletin(const Config& config, const MatchList& list) {
    ReplacementFile file;
    beginReplacement(file, config.plainBulletinPath);
    TextFileWriter& out = file.writer;
    writeLine(out, " " + config.headerLine1.bytes);
    writeLine(out, " " + config.headerLine2.bytes);
    writeLine(out, ruleLine);
    writeLine(out, columnTitle);
    writeLine(out, ruleLine);
    for (int k = 0; k < matchListSlots; ++k) {
        // Unlisted slots leave no empty line: the rows close up.
        if (isListed(list.nameSlots[k].bytes))
            writeLine(out, " " + list.nameSlots[k].bytes + "   " + list.citySlots[k].bytes);
    }
    writeLine(out, ruleLine);
    writeLine(out, creditLine);
    writeLine(out, " ");
    writeLine(out, pauseCode);
    // A signal meanwhile ends the run with the old bulletin still in place.
    checkEndSignal();
    commitReplacement(file);
}
