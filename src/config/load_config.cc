#include "config/load_config.h"

#include <fcntl.h>

#include <string>
#include <utility>

#include "base/run_failure.h"
#include "config/settings.h"
#include "files/missing_file.h"
#include "files/path_walk.h"
#include "files/trusted_files.h"
#include "text/cp437.h"
#include "text/field_line_reader.h"

namespace kudomatic {

namespace {

const char* const rewriteHint = " (kudomatic setup writes them so)";

// Why kudomat.cfg ended before its value number `value`, said in its lines.
[[noreturn]] void failEndedBefore(const FieldLineReader& file, int value) {
    const FieldLinePlace& place = file.place;
    // Read by the rules of CR LF lines, a file of LF lines runs together.
    if (place.firstLoneLineFeed > 0 && !place.sawCarriageReturn)
        fail(std::string("kudomat.cfg's lines end with LF alone; they must end with CR LF") + rewriteHint);
    if (place.firstLoneLineFeed > 0)
        fail("Line " + std::to_string(place.firstLoneLineFeed) +
             " of kudomat.cfg ends with LF alone; its lines must end with CR LF" + rewriteHint);
    std::string needs = "; it needs " + std::to_string(settingCount) + " lines";
    if (file.endMarkFound)
        fail("kudomat.cfg ends at a Ctrl+Z (byte 26) on line " + std::to_string(currentLine(file)) + needs);
    int lines = linesRead(file);
    if (lines == 0) fail("kudomat.cfg is empty" + needs);
    if (value == 1) fail("kudomat.cfg holds only blanks" + needs);
    // The last line begun holds only blanks, and no line end closes it.
    if (place.midLine && lines == value)
        fail("Line " + std::to_string(lines) + " of kudomat.cfg holds no " +
             (settings[value - 1].kind == SettingKind::number ? "number" : "text"));
    if (lines < value || place.firstRunOnQuote == 0)
        fail("kudomat.cfg ends after line " + std::to_string(lines) + needs);
    // More lines than values read: a text ran on over a line end.
    fail("kudomat.cfg ends after line " + std::to_string(lines) + " with only " + std::to_string(value - 1) +
         " values; it needs " + std::to_string(settingCount) +
         " (a text with an unpaired double quote runs on from line " + std::to_string(place.firstRunOnQuote) + ")");
}

// What the run makes of the values, in the order of kudomat.cfg's lines: the
// paths as the system names the files, the header lines cut or padded to
// their width.
Config configOf(const SettingValues& values) {
    const std::string* text = values.texts;
    Config config;
    config.bbsName = text[0];
    config.sysopName = text[1];
    config.userFilePath = systemPath(text[2]);
    config.plainBulletinPath = systemPath(text[3]);
    config.ansiBulletinPath = systemPath(text[4]);
    assignText(config.headerLine1, text[5]);
    assignText(config.headerLine2, text[6]);
    config.level1 = values.levels[0];
    config.level2 = values.levels[1];
    config.level3 = values.levels[2];
    return config;
}

// An empty path would fail only where its file is opened, naming no file; a
// DOS path would be read as one name in the working directory, where a
// bulletin would be written that the board never shows.
void checkPath(const std::string& path, int line) {
    std::string named = std::string(settings[line - 1].name) + ", line " + std::to_string(line) + " of kudomat.cfg, ";
    if (path.empty()) fail(named + "is empty");
    if (isDosPath(path)) fail(named + "is " + path + " (" + dosPathText + ")");
}

}  // namespace

Config loadConfig() {
    FieldLineReader file;
    const std::string cause = std::string("Cannot open ") + configFileName + " for reading";
    // Looked at before it is opened, and obeyed only from those the run answers to.
    WalkedPath walked = walkPath(configFileName, cause);
    refuseUntrustedOrders(walked);
    Descriptor opened = openWalkedFile(walked, O_RDONLY, cause);
    refuseOrdersOpenForWriting(walked, opened);
    readFrom(file, std::move(opened), configFileName);
    SettingValues values;
    for (int line = 1; line <= settingCount; ++line) {
        const Setting& setting = settings[line - 1];
        if (!fieldLeft(file)) failEndedBefore(file, line);
        if (setting.kind == SettingKind::number) values.levels[setting.index] = readIntegerField(file);
        else values.texts[setting.index] = readText(file);
    }
    closeReader(file);
    return configOf(values);
}

void checkConfigPaths(const Config& config) {
    // Lines 3 to 5 of kudomat.cfg.
    checkPath(config.userFilePath, 3);
    checkPath(config.plainBulletinPath, 4);
    checkPath(config.ansiBulletinPath, 5);
}

}  // namespace kudomatic
