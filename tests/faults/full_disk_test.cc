// A full disk while each bulletin is written, while the match lists are
// written and while setup writes kudomat.cfg: the run ends at the error
// screen with the system's reason, exit status 1, and the disk holds the
// old files exactly as they were and no temporary file. The disk is a small
// tmpfs mounted by the test, which needs root; elsewhere the cases skip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/other_user.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/small_disk.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const std::string oldPlain = "yesterday's MONO bulletin\r\n";
const std::string oldAnsi = "yesterday's ANSI bulletin\r\n";

std::vector<BoardUser> manyUsers() {
    std::vector<BoardUser> users;
    for (int n = 1; n <= 200; ++n) users.push_back({"USER " + std::to_string(n), "CITY " + std::to_string(n), 20});
    return users;
}

std::vector<BulletinRow> listedRows() {
    std::vector<BulletinRow> rows;
    for (int slot = 1; slot <= 150; ++slot)
        rows.push_back({slot, "USER " + std::to_string(slot), "CITY " + std::to_string(slot)});
    return rows;
}

// Runs the board in `directory` to its error screen; the cause must start
// with `causeStart` and end with the system's reason.
void runToFullDisk(const std::string& directory, const std::string& causeStart) {
    ProgramRun run;
    startProgram(run, kudomaticIn(directory));
    ASSERT_TRUE(waitForText(run, 0, 0, "No space left on device")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectTerminalGivenBack(run);
    expectErrorScreen(run, causeStart);
}

#define SKIP_WITHOUT(disk) \
    if (!(disk).mounted) GTEST_SKIP() << (disk).whyNot << "; the full disk is not tried"

TEST(FullDisk, WhileTheMonoBulletinIsWritten) {
    ScratchDir board;
    SmallDisk disk(board.file("disk"), 16 * 1024);
    SKIP_WITHOUT(disk);
    BoardConfig config;
    config.plainBulletinPath = "disk/BULLET8.BBS";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("USERS.DAT"), userFileBytes(manyUsers()));
    writeFile(board.file("disk/BULLET8.BBS"), oldPlain);
    writeFile(board.file("BULLET8.ANS"), oldAnsi);
    fillDisk(disk);
    runToFullDisk(board.path, "Cannot write disk/BULLET8.BBS.new-");
    EXPECT_EQ(readFile(board.file("disk/BULLET8.BBS")), oldPlain);
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), oldAnsi);
    EXPECT_EQ(fileNames(disk.path), (std::vector<std::string>{"BULLET8.BBS", "filler"}));
    EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
    EXPECT_EQ(readFile(board.file("kudomat.cfg")), configBytes(config));
}

TEST(FullDisk, WhileTheAnsiBulletinIsWritten) {
    ScratchDir board;
    SmallDisk disk(board.file("disk"), 16 * 1024);
    SKIP_WITHOUT(disk);
    BoardConfig config;
    config.ansiBulletinPath = "disk/BULLET8.ANS";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("USERS.DAT"), userFileBytes(manyUsers()));
    writeFile(board.file("BULLET8.BBS"), oldPlain);
    writeFile(board.file("disk/BULLET8.ANS"), oldAnsi);
    fillDisk(disk);
    runToFullDisk(board.path, "Cannot write disk/BULLET8.ANS.new-");
    // The MONO bulletin, written first, is complete; the ANSI one is as it was.
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(config, listedRows()));
    EXPECT_EQ(readFile(board.file("disk/BULLET8.ANS")), oldAnsi);
    EXPECT_EQ(fileNames(disk.path), (std::vector<std::string>{"BULLET8.ANS", "filler"}));
    EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
}

// The board's own directory is the full disk: the match lists cannot be written.
TEST(FullDisk, WhileTheMatchListsAreWritten) {
    ScratchDir scratch;
    SmallDisk disk(scratch.file("board"), 16 * 1024);
    SKIP_WITHOUT(disk);
    BoardConfig config;
    config.userFilePath = scratch.file("USERS.DAT");
    writeFile(disk.path + "/kudomat.cfg", configBytes(config));
    writeFile(scratch.file("USERS.DAT"), userFileBytes(manyUsers()));
    writeFile(disk.path + "/BULLET8.BBS", oldPlain);
    writeFile(disk.path + "/BULLET8.ANS", oldAnsi);
    fillDisk(disk);
    runToFullDisk(disk.path, "Cannot write kudomat1.dat");
    EXPECT_EQ(readFile(disk.path + "/BULLET8.BBS"), oldPlain);
    EXPECT_EQ(readFile(disk.path + "/BULLET8.ANS"), oldAnsi);
    EXPECT_EQ(readFile(disk.path + "/kudomat.cfg"), configBytes(config));
    EXPECT_EQ(temporaryFilesIn(disk.path), std::vector<std::string>{});
}

// A bulletin that the run cannot give back its owner is written in place: the
// board's user runs the job on a group-writable bulletin of another user, in
// a directory of the board's user that only it may write. Its
// room is reserved before the old content goes: where the new one needs more
// than the full disk has, the old bulletin stays whole; where the old one's
// room suffices, the new one is written though the disk is full.
TEST(FullDisk, WhileABulletinIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the bulletin must belong to another user";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux) to run as another user";
    constexpr uid_t boardUser = 4242, otherUser = 4343;
    struct Case {
        std::string old;
        bool fits;
    } cases[] = {{"yesterday's bulletin", false}, {std::string(20000, 'o'), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old.size());
        ScratchDir board;
        SmallDisk disk(board.file("disk"), 64 * 1024);
        SKIP_WITHOUT(disk);
        ASSERT_EQ(::chmod(board.path.c_str(), 01777), 0);
        ASSERT_EQ(::chown(disk.path.c_str(), boardUser, boardUser), 0);
        ASSERT_EQ(::chmod(disk.path.c_str(), 0755), 0);
        BoardConfig config;
        config.plainBulletinPath = "disk/BULLET8.BBS";
        writeFile(board.file("kudomat.cfg"), configBytes(config));
        writeFile(board.file("USERS.DAT"), userFileBytes(manyUsers()));
        writeFile(board.file("BULLET8.ANS"), oldAnsi);
        ASSERT_EQ(::chown(board.file("BULLET8.ANS").c_str(), boardUser, boardUser), 0);
        writeFile(board.file("disk/BULLET8.BBS"), c.old);
        ASSERT_EQ(::chown(board.file("disk/BULLET8.BBS").c_str(), otherUser, boardUser), 0);
        ASSERT_EQ(::chmod(board.file("disk/BULLET8.BBS").c_str(), 0664), 0);
        fillDisk(disk);
        RunOptions options = runAs(kudomaticIn(board.path), boardUser, boardUser);
        ProgramRun run;
        startProgram(run, options);
        if (c.fits) {
            EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
            EXPECT_EQ(readFile(board.file("disk/BULLET8.BBS")), expectedPlainBulletin(config, listedRows()));
        } else {
            ASSERT_TRUE(waitForText(run, 0, 0, "No space left on device")) << screenText(run.screen);
            EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
            expectErrorScreen(run, "Cannot write disk/BULLET8.BBS: No space left on device");
            EXPECT_EQ(readFile(board.file("disk/BULLET8.BBS")), c.old);
            EXPECT_EQ(readFile(board.file("BULLET8.ANS")), oldAnsi);
        }
        struct stat status {};
        ASSERT_EQ(::stat(board.file("disk/BULLET8.BBS").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, otherUser) << "written in place, keeping its owner";
        EXPECT_EQ(fileNames(disk.path), (std::vector<std::string>{"BULLET8.BBS", "filler"}));
    }
}

TEST(FullDisk, WhileSetupWritesKudomatCfg) {
    ScratchDir scratch;
    SmallDisk disk(scratch.file("board"), 8 * 1024);
    SKIP_WITHOUT(disk);
    const std::string oldConfig = configBytes(BoardConfig{});
    writeFile(disk.path + "/kudomat.cfg", oldConfig);
    fillDisk(disk);
    ProgramRun run;
    startSetup(run, disk.path);
    for (int n = 1; n <= 10; ++n) answer(run, n, n < 8 ? "a longer answer than there is room for" : "1");
    ASSERT_TRUE(waitForText(run, 0, 0, "No space left on device")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectTerminalGivenBack(run);
    expectErrorScreen(run, "Cannot write kudomat.cfg.new-");
    EXPECT_EQ(readFile(disk.path + "/kudomat.cfg"), oldConfig);
    EXPECT_EQ(fileNames(disk.path), (std::vector<std::string>{"filler", "kudomat.cfg"}));
}

}  // namespace
