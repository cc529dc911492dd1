#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "scan/working_directory_for_tests.h"
#include "shell/run_failure.h"

namespace {

const std::string sevenTexts =
    "\"THE BOARD\"\r\n\"THE SYSOP\"\r\n\"C:\\TRIBBS\\MWORK\\USERS.DAT\"\r\n\"BULLET8.BBS\"\r\n"
    "\"BULLET8.ANS\"\r\n\"HEADER, ONE\"\r\n\"HEADER TWO\"\r\n";

std::string causeOfLoading(const std::string& bytes) {
    putFileBytes(configFileName, bytes);
    try {
        loadConfig();
    } catch (const RunFailure& failure) {
        return failure.cause;
    }
    return "(loaded)";
}

TEST(LoadConfig, ReadsTheTenValuesInFileOrder) {
    ScratchWorkingDirectory directory;
    putFileBytes(configFileName, sevenTexts + "20\r\n-1\r\n-32768\r\n\"AN ELEVENTH LINE\"\r\n");
    Config config = loadConfig();
    EXPECT_EQ(config.bbsName, "THE BOARD");
    EXPECT_EQ(config.sysopName, "THE SYSOP");
    EXPECT_EQ(config.userFilePath, "C:\\TRIBBS\\MWORK\\USERS.DAT");
    EXPECT_EQ(config.plainBulletinPath, "BULLET8.BBS");
    EXPECT_EQ(config.ansiBulletinPath, "BULLET8.ANS");
    EXPECT_EQ(config.headerLine1.bytes, "HEADER, ONE" + std::string(54, ' '));
    EXPECT_EQ(config.headerLine2.bytes, "HEADER TWO" + std::string(55, ' '));
    EXPECT_EQ(config.level1, 20);
    EXPECT_EQ(config.level2, -1);
    EXPECT_EQ(config.level3, -32768);
}

TEST(LoadConfig, HeaderLinesAreCutTo65) {
    ScratchWorkingDirectory directory;
    std::string seventy(70, 'H');
    putFileBytes(configFileName, "\"B\"\r\n\"S\"\r\n\"U\"\r\n\"P\"\r\n\"A\"\r\n\"" + seventy + "\"\r\n\"\"\r\n1\r\n0\r\n0\r\n");
    Config config = loadConfig();
    EXPECT_EQ(config.headerLine1.bytes, std::string(65, 'H'));
    EXPECT_EQ(config.headerLine2.bytes, std::string(65, ' '));
}

TEST(LoadConfig, FilesThatCannotBeLoaded) {
    ScratchWorkingDirectory directory;
    struct Case {
        std::string bytes, cause;
    } cases[] = {
        {sevenTexts + "20\r\n30\r\n", "No value left in kudomat.cfg"},
        {sevenTexts + "40000\r\n0\r\n0\r\n", "Number out of range in kudomat.cfg"},
        {sevenTexts + "20\r\n\x1a" "30\r\n40\r\n", "No value left in kudomat.cfg"},
        {"", "No value left in kudomat.cfg"},
    };
    for (const Case& c : cases) EXPECT_EQ(causeOfLoading(c.bytes), c.cause);
    EXPECT_EQ(causeOfLoading(sevenTexts + "20\r\n30\r\n40\r\n\x1a" "garbage"), "(loaded)");
    std::remove(configFileName);
    try {
        loadConfig();
        ADD_FAILURE() << "loaded a missing file";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.cause, "Cannot open kudomat.cfg for reading: No such file or directory");
    }
}

}  // namespace
