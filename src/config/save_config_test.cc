/*
 * Saves one set of sample answers and checks the bytes written, the mode kept from an old file and
 * the values loadConfig reads back. sampleAnswers and sampleBytes describe the same ten lines, so
 * a change to one needs the same change in the other.
 */
#include "config/save_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/load_config.h"
#include "support/failure_cause.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

SettingValues sampleAnswers() {
    return {
        {
            "The Dusty Modem, Est. 1994",  // a comma is carried by the quotes
            "  Jane  ",
            "C:\\TRIBBS\\MWORK\\USERS.DAT",
            "",
            "BULLET8.ANS",
            std::string(70, 'h'),  // written whole, cut only on loading
            "Caf\x82",
        },
        {0, -1, -32768},
    };
}

// Texts stand in quotes and numbers bare. The empty path still takes a line, as a pair of quotes,
// so the lines after it keep their places.
const std::string sampleBytes =
    "\"The Dusty Modem, Est. 1994\"\r\n\"  Jane  \"\r\n\"C:\\TRIBBS\\MWORK\\USERS.DAT\"\r\n\"\"\r\n"
    "\"BULLET8.ANS\"\r\n\"" +
    std::string(70, 'h') + "\"\r\n\"Caf\x82\"\r\n0\r\n-1\r\n-32768\r\n";

TEST(SaveConfig, WritesTheTenFieldLinesExactly) {
    ScratchWorkingDirectory here;
    saveConfig(sampleAnswers());
    EXPECT_EQ(readFile(here.file("kudomat.cfg")), sampleBytes);
    // The whole listing is compared, so that a working file left behind by the save would show as
    // a second name.
    EXPECT_EQ(fileNames(here.scratch.path), std::vector<std::string>{"kudomat.cfg"});
}

TEST(SaveConfig, ReplacesAnOldFileWholeAndKeepsItsPermissions) {
    ScratchWorkingDirectory here;
    std::string path = here.file("kudomat.cfg");
    writeFile(path, std::string(5000, 'o') + "\x1a" + "old");  // longer, with a byte 26 to append at
    // A file newly made under the common umask 022 would get 0644, so 0604 afterwards shows that
    // the old mode was carried over.
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    saveConfig(sampleAnswers());
    EXPECT_EQ(readFile(path), sampleBytes);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mask drops the file type, which st_mode carries too.
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(fileNames(here.scratch.path), std::vector<std::string>{"kudomat.cfg"});
}

TEST(SaveConfig, ABulletinRunLoadsWhatSetupSaved) {
    ScratchWorkingDirectory here;
    saveConfig(sampleAnswers());
    EXPECT_EQ(readFile(here.file("kudomat.cfg")), sampleBytes);
    Config config = loadConfig();
    EXPECT_EQ(config.bbsName, "The Dusty Modem, Est. 1994");
    EXPECT_EQ(config.sysopName, "  Jane  ");
    EXPECT_EQ(config.userFilePath, "C:\\TRIBBS\\MWORK\\USERS.DAT");
    EXPECT_EQ(config.plainBulletinPath, "");
    EXPECT_EQ(config.ansiBulletinPath, "BULLET8.ANS");
    EXPECT_EQ(config.headerLine1.bytes, std::string(65, 'h'));
    // Caf and the byte 0x82 make 4 characters, and 61 spaces fill the 65.
    EXPECT_EQ(config.headerLine2.bytes, "Caf\x82" + std::string(61, ' '));
    EXPECT_EQ(config.level1, 0);
    EXPECT_EQ(config.level2, -1);
    EXPECT_EQ(config.level3, -32768);
}

}  // namespace

}  // namespace kudomatic
