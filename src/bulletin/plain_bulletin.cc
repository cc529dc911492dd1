#include "bulletin/plain_bulletin.h"

#include <string>

#include "bulletin/bulletin_lines.h"
#include "bulletin/bulletin_paths.h"
#include "files/replace_file.h"
#include "text/text_file_writer.h"

namespace kudomatic {

void writePlainBulletin(const Config& config, const MatchList& list, const KeptFiles& kept) {
    std::string out;  // built whole, so that its room is known before the old file goes
    appendLine(out, " " + config.headerLine1.bytes);
    appendLine(out, " " + config.headerLine2.bytes);
    appendLine(out, ruleLine);
    appendLine(out, columnTitle);
    appendLine(out, ruleLine);
    for (int k = 0; k < matchListSlots; ++k) {
        if (isListed(list.nameSlots[k].bytes))
            appendLine(out, " " + list.nameSlots[k].bytes + "   " + list.citySlots[k].bytes);
    }
    appendLine(out, ruleLine);
    appendLine(out, creditLine);
    appendLine(out, " ");
    appendLine(out, pauseCode);
    // Written through the walk that was checked: nothing swapped in meanwhile is written.
    replaceWalkedFile(walkBulletinPath("MONO", config.plainBulletinPath, kept), out);
}

}  // namespace kudomatic
