/*
 * Writes kudomat.cfg byte by byte into a scratch working directory and checks what loadConfig
 * makes of it: the values of a good file, or the exact cause raised for a bad one. causeOfLoading
 * turns both outcomes into a string, so that a table of cases can be compared in one loop. The
 * last test needs no file: it hands checkConfigPaths a Config built in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/run_failure.h"
#include "config/load_config.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

const std::string sevenTexts =
    "\"THE BOARD\"\r\n\"THE SYSOP\"\r\n\"C:\\TRIBBS\\MWORK\\USERS.DAT\"\r\n\"BULLET8.BBS\"\r\n"
    "\"BULLET8.ANS\"\r\n\"HEADER, ONE\"\r\n\"HEADER TWO\"\r\n";

// "(loaded)" stands for success, so a bad file that loads by mistake shows up as a wrong cause. An
// exception other than RunFailure is not caught here and fails the test by itself.
std::string causeOfLoading(const std::string& bytes) {
    writeFile(configFileName, bytes);
    try {
        loadConfig();
    } catch (const RunFailure& failure) {
        return failure.cause;
    }
    return "(loaded)";
}

// The comma in the first header must not split it, since it stands inside quotes. -32768 is the
// lowest value an int16_t level can hold. The eleventh line is left unread, because loading stops
// after settingCount values.
TEST(LoadConfig, ReadsTheTenValuesInFileOrder) {
    ScratchWorkingDirectory directory;
    writeFile(configFileName, sevenTexts + "20\r\n-1\r\n-32768\r\n\"AN ELEVENTH LINE\"\r\n");
    Config config = loadConfig();
    EXPECT_EQ(config.bbsName, "THE BOARD");
    EXPECT_EQ(config.sysopName, "THE SYSOP");
    EXPECT_EQ(config.userFilePath, "C:\\TRIBBS\\MWORK\\USERS.DAT");
    EXPECT_EQ(config.plainBulletinPath, "BULLET8.BBS");
    EXPECT_EQ(config.ansiBulletinPath, "BULLET8.ANS");
    // Padded to headerWidth: 11 characters and 54 spaces make 65, and below it 10 and 55.
    EXPECT_EQ(config.headerLine1.bytes, "HEADER, ONE" + std::string(54, ' '));
    EXPECT_EQ(config.headerLine2.bytes, "HEADER TWO" + std::string(55, ' '));
    EXPECT_EQ(config.level1, 20);
    EXPECT_EQ(config.level2, -1);
    EXPECT_EQ(config.level3, -32768);
}

// Covers both ends of the width rule: 70 characters lose their last 5, and an empty text becomes
// 65 spaces, not an empty string.
TEST(LoadConfig, HeaderLinesAreCutTo65) {
    ScratchWorkingDirectory directory;
    std::string seventy(70, 'H');
    writeFile(configFileName,
              "\"B\"\r\n\"S\"\r\n\"U\"\r\n\"P\"\r\n\"A\"\r\n\"" + seventy + "\"\r\n\"\"\r\n1\r\n0\r\n0\r\n");
    Config config = loadConfig();
    EXPECT_EQ(config.headerLine1.bytes, std::string(65, 'H'));
    EXPECT_EQ(config.headerLine2.bytes, std::string(65, ' '));
}

TEST(LoadConfig, FilesThatCannotBeLoaded) {
    ScratchWorkingDirectory directory;
    struct Case {
        std::string bytes, cause;
    } cases[] = {
        {sevenTexts + "20\r\n30\r\n", "kudomat.cfg ends after line 9; it needs 10 lines"},
        {sevenTexts + "20\r\n30", "kudomat.cfg ends after line 9; it needs 10 lines"},
        {sevenTexts + "40000\r\n0\r\n0\r\n", "Line 8 of kudomat.cfg: 40000 is out of range (-32768 to 32767)"},
        // A field of 40 bytes is shown whole; only a longer one is cut.
        {sevenTexts + std::string(40, '9') + "\r\n0\r\n0\r\n",
         "Line 8 of kudomat.cfg: " + std::string(40, '9') + " is out of range (-32768 to 32767)"},
        {sevenTexts + "20\r\n2.5%\r\n0\r\n", "Line 9 of kudomat.cfg: 2.5% is not a whole number"},
        // "&" asks for a 32-bit number, which these are not: no range helps them.
        {sevenTexts + "5000000000&\r\n0\r\n0\r\n", "Line 8 of kudomat.cfg: 5000000000& is not a whole number"},
        {sevenTexts + "20\r\n4294967296&\r\n0\r\n", "Line 9 of kudomat.cfg: 4294967296& is not a whole number"},
        {sevenTexts + "20\r\n0\r\n-5000000000&\r\n", "Line 10 of kudomat.cfg: -5000000000& is not a whole number"},
        {sevenTexts + "20\r\n40000%\r\n0\r\n", "Line 9 of kudomat.cfg: 40000% is out of range (-32768 to 32767)"},
        // A last line of blanks that no line end closes holds no value at all.
        {sevenTexts + "20\r\n30\r\n   ", "Line 10 of kudomat.cfg holds no number"},
        {"\"B\"\r\n\"S\"\r\n\"U\"\r\n  ", "Line 4 of kudomat.cfg holds no text"},
        {sevenTexts + "20\r\n\x1a"
                      "30\r\n40\r\n",
         "kudomat.cfg ends at a Ctrl+Z (byte 26) on line 9; it needs 10 lines"},
        {"", "kudomat.cfg is empty; it needs 10 lines"},
        {"   ", "kudomat.cfg holds only blanks; it needs 10 lines"},
        // Lines ended as a Linux editor ends them run together.
        {"\"B\"\n\"S\"\n\"U\"\n\"P\"\n\"A\"\n\"H1\"\n\"H2\"\n20\n30\n0\n",
         "kudomat.cfg's lines end with LF alone; they must end with CR LF (kudomatic setup writes them so)"},
        {"\"B\"\r\n\"S\"\n\"U\"\n\"P\"\r\n\"A\"\r\n\"H1\"\r\n\"H2\"\r\n20\r\n30\r\n",
         "Line 2 of kudomat.cfg ends with LF alone; its lines must end with CR LF (kudomatic setup writes them so)"},
        // A text without its closing quote runs on over the lines after it.
        {"\"B\r\nS\r\n\"U\"\r\n\"P\"\r\n\"A\"\r\n\"H1\"\r\n\"H2\"\r\n20\r\n30\r\n0\r\n",
         "kudomat.cfg ends after line 10 with only 9 values; it needs 10 (a text with an unpaired double quote runs "
         "on from line 1)"},
    };
    // EXPECT_EQ does not stop the loop, so one run shows every case that differs.
    for (const Case& c : cases) EXPECT_EQ(causeOfLoading(c.bytes), c.cause);
    EXPECT_EQ(causeOfLoading(sevenTexts + "20\r\n30\r\n40\r\n\x1a"
                                          "garbage"),
              "(loaded)");
    // The reading rules stay: ten values on one line, ended by an LF, load.
    EXPECT_EQ(causeOfLoading("B,S,U,P,A,H1,H2,20,30,0\n"), "(loaded)");
    // The load just before left a good file behind, which would be read again if it stayed.
    std::remove(configFileName);
    try {
        loadConfig();
        // The handler holds the only expectation on the cause, so without this line a load that
        // raised nothing would pass unnoticed.
        ADD_FAILURE() << "loaded a missing file";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.cause, "Cannot open kudomat.cfg for reading: No such file or directory");
    }
}

// Each case names its path by a pointer to member, so one loop can empty a different field each
// time.
TEST(LoadConfig, AnEmptyPathIsNamedByItsLine) {
    struct Case {
        std::string Config::*path;
        const char* cause;
    } cases[] = {
        {&Config::userFilePath, "The user file's path, line 3 of kudomat.cfg, is empty"},
        {&Config::plainBulletinPath, "The MONO bulletin's path, line 4 of kudomat.cfg, is empty"},
        {&Config::ansiBulletinPath, "The ANSI bulletin's path, line 5 of kudomat.cfg, is empty"},
    };
    Config good;
    good.userFilePath = "U";
    good.plainBulletinPath = "P";
    good.ansiBulletinPath = "A";
    // The unchanged Config must pass first; only then can a failure below be put down to the one
    // path emptied.
    EXPECT_NO_THROW(checkConfigPaths(good));
    for (const Case& c : cases) {
        Config config = good;
        config.*c.path = "";
        try {
            checkConfigPaths(config);
            ADD_FAILURE() << "no failure for " << c.cause;
        } catch (const RunFailure& failure) {
            EXPECT_EQ(failure.cause, c.cause);
        }
    }
}

}  // namespace

}  // namespace kudomatic
