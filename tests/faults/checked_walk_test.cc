// A bulletin's name made a hard link to a file the run must never write,
// while the scan runs: the user file, kudomat.cfg, a match list, the lock
// file. The bulletin is written through a walk on which every check was
// made, by device and inode, so the file the name now stands for stays as it
// was, byte for byte, even where the bulletin would be written in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/other_user.h"
#include "harness/program_run.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};
const std::string oldPlain = "yesterday's MONO bulletin\r\n";
const std::string oldAnsi = "yesterday's ANSI bulletin\r\n";
constexpr uid_t boardUser = 4242;  // need not exist in the password file
constexpr uid_t groupMember = 4343;

bool linkOver(const std::string& target, const std::string& name) {
    return ::unlink(name.c_str()) == 0 && ::link(target.c_str(), name.c_str()) == 0;
}

// Held in the middle of the scan (both match lists made), the name changed,
// then let go: the run ends at the error screen with `cause`.
void runChangedDuringTheScan(const RunOptions& options, const std::function<bool()>& change, const std::string& cause) {
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, options));
    ASSERT_TRUE(holdAt(run, {CallKind::opening, "kudomat2.dat"}));
    ASSERT_TRUE(change());
    releaseProgram(run);
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectErrorScreen(run, cause);
}

// As the issue was found: the board's user file belongs to root and the
// board's group may write it; the run is the board user's. A member of the
// group makes the MONO bulletin's name a hard link to the user file during
// the scan. The bulletin could not be replaced keeping root as its owner, so
// it would be written in place, over the user file.
TEST(CheckedWalk, AHardLinkToARootsUserFileMadeDuringTheScanLeavesItWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the user file must be root's and the run another user's";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux) to run as another user";
    SKIP_WITHOUT_TRACING_OTHERS();
    ScratchDir board;
    BoardConfig config;
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    const std::string userFile = userFileBytes(users);
    writeFile(board.file("USERS.DAT"), userFile);
    writeFile(board.file("BULLET8.BBS"), oldPlain);
    writeFile(board.file("BULLET8.ANS"), oldAnsi);
    ASSERT_EQ(::chown(board.path.c_str(), boardUser, boardUser), 0);
    ASSERT_EQ(::chmod(board.path.c_str(), 0775), 0);
    for (const char* name : {"kudomat.cfg", "BULLET8.BBS", "BULLET8.ANS"})
        ASSERT_EQ(::chown(board.file(name).c_str(), boardUser, boardUser), 0);
    ASSERT_EQ(::chown(board.file("USERS.DAT").c_str(), 0, boardUser), 0);
    ASSERT_EQ(::chmod(board.file("USERS.DAT").c_str(), 0664), 0);

    RunOptions options = runAs(kudomaticIn(board.path), boardUser, boardUser);
    runChangedDuringTheScan(
        options,
        [&] {
            return asUser(groupMember, boardUser,
                          [&] { return linkOver(board.file("USERS.DAT"), board.file("BULLET8.BBS")); });
        },
        "The MONO bulletin path BULLET8.BBS names the user file");
    EXPECT_EQ(readFile(board.file("USERS.DAT")), userFile);
    struct stat status {};
    ASSERT_EQ(::stat(board.file("USERS.DAT").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0664u);
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), oldAnsi);
    EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
}

// The bulletins in a directory that refuses new files, so that a normal user
// too would write them in place; the user file beside them. During the scan
// the MONO bulletin's name becomes a hard link to each file the run must not
// write (the directory opened for that moment only). Only the identity of
// what the writer's walk found stops the write.
TEST(CheckedWalk, AHardLinkMadeDuringTheScanToAFileTheRunKeepsIsRefused) {
    SKIP_WITHOUT_TRACING();
    struct Case {
        const char* linkedTo;  // below the board
        const char* cause;
        bool byteForByte;
    } cases[] = {
        {"display/USERS.DAT", "The MONO bulletin path display/BULLET8.BBS names the user file", true},
        {"kudomat.cfg", "The MONO bulletin path display/BULLET8.BBS names kudomat.cfg", true},
        {"kudomat1.dat", "The MONO bulletin path display/BULLET8.BBS names kudomat1.dat", false},
        {"kudomat.lck", "The MONO bulletin path display/BULLET8.BBS names kudomat.lck", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkedTo);
        ScratchDir board;
        BoardConfig config;
        config.userFilePath = "display/USERS.DAT";
        config.plainBulletinPath = "display/BULLET8.BBS";
        config.ansiBulletinPath = "display/BULLET8.ANS";
        writeFile(board.file("kudomat.cfg"), configBytes(config));
        ASSERT_EQ(::mkdir(board.file("display").c_str(), 0755), 0);
        const std::string userFile = userFileBytes(users);
        writeFile(board.file("display/USERS.DAT"), userFile);
        writeFile(board.file("display/BULLET8.BBS"), oldPlain);
        writeFile(board.file("display/BULLET8.ANS"), oldAnsi);
        ASSERT_EQ(::chmod(board.file("display").c_str(), 0555), 0);
        std::string linkedBefore;
        runChangedDuringTheScan(
            kudomaticIn(board.path),
            [&] {
                linkedBefore = readFile(board.file(c.linkedTo));
                bool done = ::chmod(board.file("display").c_str(), 0755) == 0 &&
                            linkOver(board.file(c.linkedTo), board.file("display/BULLET8.BBS"));
                return ::chmod(board.file("display").c_str(), 0555) == 0 && done;
            },
            c.cause);
        // The run's own match list and lock file change as the run goes on, but never into a bulletin.
        const std::vector<BulletinRow> rows = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
        if (c.byteForByte) {
            EXPECT_EQ(readFile(board.file("display/BULLET8.BBS")), linkedBefore);
        } else {
            EXPECT_NE(readFile(board.file("display/BULLET8.BBS")), expectedPlainBulletin(config, rows));
        }
        EXPECT_EQ(readFile(board.file("display/USERS.DAT")), userFile);
        EXPECT_EQ(readFile(board.file("kudomat.cfg")), configBytes(config));
        EXPECT_EQ(readFile(board.file("display/BULLET8.ANS")), oldAnsi);
        EXPECT_EQ(temporaryFilesIn(board.file("display")), std::vector<std::string>{});
        ASSERT_EQ(::chmod(board.file("display").c_str(), 0755), 0);
    }
}

}  // namespace
