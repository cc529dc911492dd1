// Paths in kudomat.cfg are held in CP437, as setup stores what was typed on a
// UTF-8 terminal; the files they name are the ones a SysOp sees in the shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness/program_run.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

TEST(BulletinPaths, NonAsciiPathsNameTheFilesTheSysOpTyped) {
    ScratchDir board;
    ASSERT_EQ(::mkdir(board.file("caf\xC3\xA9 board").c_str(), 0755), 0);  // "café board" in UTF-8
    BoardConfig config;
    config.userFilePath = "caf\x82 board/USERS.DAT";  // the same name in CP437
    config.plainBulletinPath = "caf\x82 board/BULLET8.BBS";
    config.ansiBulletinPath = "caf\x82 board/BULLET8.ANS";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("caf\xC3\xA9 board/USERS.DAT"), userFileBytes({{"ANN", "ROME", 20}}));

    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(readFile(board.file("caf\xC3\xA9 board/BULLET8.BBS")),
              expectedPlainBulletin(config, {{1, "ANN", "ROME"}}));
    EXPECT_TRUE(fileExists(board.file("caf\xC3\xA9 board/BULLET8.ANS")));
}

TEST(BulletinPaths, TheCauseShowsAMissingPathInTheScreensCharacters) {
    ScratchDir board;
    BoardConfig config;
    config.userFilePath = "caf\x82/USERS.DAT";
    writeFile(board.file("kudomat.cfg"), configBytes(config));

    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, "x"), 1);
    EXPECT_NE(rowText(run.screen, 15).find("caf\xC3\xA9/USERS.DAT"), std::string::npos) << rowText(run.screen, 15);
}

}  // namespace
