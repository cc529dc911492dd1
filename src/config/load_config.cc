#include <fcntl.h>

#include <string>

#include "base/run_failure.h"
#include "config/config.h"
#include "files/path_walk.h"
#include "files/trusted_files.h"
#include "text/cp437.h"
#include "text/field_line_reader.h"

namespace {

constexpr int valueCount = 10;
constexpr int textValueCount = 7;  // then the three levels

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
    std::string needs = "; it needs " + std::to_string(valueCount) + " lines";
    if (file.endMarkFound)
        fail("kudomat.cfg ends at a Ctrl+Z (byte 26) on line " + std::to_string(currentLine(file)) + needs);
    int lines = linesRead(file);
    if (lines == 0) fail("kudomat.cfg is empty" + needs);
    if (value == 1) fail("kudomat.cfg holds only blanks" + needs);
    // The last line begun holds only blanks, and no line end closes it.
    if (place.midLine && lines == value)
        fail("Line " + std::to_string(lines) + " of kudomat.cfg holds no " + (value > textValueCount ? "number" : "text"));
    if (lines < value || place.firstRunOnQuote == 0)
        fail("kudomat.cfg ends after line " + std::to_string(lines) + needs);
    // More lines than values read: a text ran on over a line end.
    fail("kudomat.cfg ends after line " + std::to_string(lines) + " with only " + std::to_string(value - 1) +
         " values; it needs " + std::to_string(valueCount) +
         " (a text with an unpaired double quote runs on from line " + std::to_string(place.firstRunOnQuote) + ")");
}

// Value number `value` must be there to be read.
void nextValue(FieldLineReader& file, int value) {
    if (!fieldLeft(file)) failEndedBefore(file, value);
}

// An empty path would fail only where its file is opened, naming no file.
void checkPath(const std::string& path, const char* whose, int line) {
    if (path.empty())
        fail(std::string(whose) + " path, line " + std::to_string(line) + " of kudomat.cfg, is empty");
}

}  // namespace

Config loadConfig() {
    Config config;
    FieldLineReader file;
    const std::string cause = std::string("Cannot open ") + configFileName + " for reading";
    // Looked at before it is opened, and obeyed only from those the run answers to.
    WalkedPath walk = walkPath(configFileName, cause);
    refuseUntrustedOrders(walk);
    readFrom(file, openWalkedFile(walk, O_RDONLY, cause), configFileName);
    int value = 0;
    nextValue(file, ++value);
    config.bbsName = readText(file);
    nextValue(file, ++value);
    config.sysopName = readText(file);
    nextValue(file, ++value);
    config.userFilePath = systemPath(readText(file));
    nextValue(file, ++value);
    config.plainBulletinPath = systemPath(readText(file));
    nextValue(file, ++value);
    config.ansiBulletinPath = systemPath(readText(file));
    nextValue(file, ++value);
    assignText(config.headerLine1, readText(file));
    nextValue(file, ++value);
    assignText(config.headerLine2, readText(file));
    nextValue(file, ++value);
    config.level1 = readIntegerField(file);
    nextValue(file, ++value);
    config.level2 = readIntegerField(file);
    nextValue(file, ++value);
    config.level3 = readIntegerField(file);
    closeReader(file);
    return config;
}

void checkConfigPaths(const Config& config) {
    checkPath(config.userFilePath, "The user file's", 3);
    checkPath(config.plainBulletinPath, "The MONO bulletin's", 4);
    checkPath(config.ansiBulletinPath, "The ANSI bulletin's", 5);
}
