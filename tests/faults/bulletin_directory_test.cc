// The bulletins' directory disappears or becomes unwritable between the scan
// and the writing (the program is held right after its scan while the
// directory changes): the run ends at the error screen with the cause, exit
// status 1, and the old bulletins, wherever they went, are as they were. A
// directory that only refuses new files, while the bulletins themselves may
// be written, gets them written in place. What killed runs leave there is
// removed by the next run; a read-only working directory is named as such.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/program_run.h"
#include "harness/small_disk.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const std::string oldPlain = "yesterday's MONO bulletin\r\n";
const std::string oldAnsi = "yesterday's ANSI bulletin\r\n";
const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};

BoardConfig makeBoardConfig() {
    BoardConfig config;
    config.plainBulletinPath = "display/BULLET8.BBS";
    config.ansiBulletinPath = "display/BULLET8.ANS";
    return config;
}

// A board whose bulletins live in `directory` (a path below the board).
BoardConfig makeBoard(const ScratchDir& board, const std::string& directory) {
    BoardConfig config;
    config.plainBulletinPath = directory + "/BULLET8.BBS";
    config.ansiBulletinPath = directory + "/BULLET8.ANS";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    ::mkdir(board.file(directory).c_str(), 0755);
    writeFile(board.file(config.plainBulletinPath), oldPlain);
    writeFile(board.file(config.ansiBulletinPath), oldAnsi);
    return config;
}

// Held once the match lists are written whole: the scan is over.
bool holdAfterTheScan(ProgramRun& run, const ScratchDir& board) {
    return startHeld(run, kudomaticIn(board.path)) && holdAt(run, {CallKind::writing, "/kudomat2.dat"});
}

void expectEndAtTheErrorScreen(ProgramRun& run, const std::string& cause) {
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectTerminalGivenBack(run);
    expectErrorScreen(run, cause);
}

void expectOldBulletinsIn(const std::string& directory) {
    EXPECT_EQ(readFile(directory + "/BULLET8.BBS"), oldPlain);
    EXPECT_EQ(readFile(directory + "/BULLET8.ANS"), oldAnsi);
    EXPECT_EQ(fileNames(directory), (std::vector<std::string>{"BULLET8.ANS", "BULLET8.BBS"}));
}

TEST(BulletinDirectory, MovedAwayAfterTheScan) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the change cannot be placed";
    ScratchDir board;
    makeBoard(board, "display");
    ProgramRun run;
    ASSERT_TRUE(holdAfterTheScan(run, board));
    ASSERT_EQ(::rename(board.file("display").c_str(), board.file("moved").c_str()), 0);
    releaseProgram(run);
    expectEndAtTheErrorScreen(run, "Cannot create display/BULLET8.BBS: No such file or directory");
    expectOldBulletinsIn(board.file("moved"));
    EXPECT_FALSE(fileExists(board.file("display")));
}

TEST(BulletinDirectory, RemovedAfterTheScan) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the change cannot be placed";
    ScratchDir board;
    makeBoard(board, "display");
    ProgramRun run;
    ASSERT_TRUE(holdAfterTheScan(run, board));
    std::filesystem::remove_all(board.file("display"));
    releaseProgram(run);
    expectEndAtTheErrorScreen(run, "Cannot create display/BULLET8.BBS: No such file or directory");
    EXPECT_FALSE(fileExists(board.file("display"))) << "nothing made anew";
    EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
}

// Root may write anywhere its permission bits say no; a disk remounted
// read-only stops it too.
TEST(BulletinDirectory, UnwritableAfterTheScan) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the change cannot be placed";
    ScratchDir board;
    SmallDisk disk(board.file("display"), 64 * 1024);
    makeBoard(board, "display");
    ProgramRun run;
    ASSERT_TRUE(holdAfterTheScan(run, board));
    if (disk.mounted) {
        ASSERT_TRUE(makeReadOnly(disk));
    } else {
        ASSERT_EQ(::chmod(board.file("display").c_str(), 0555), 0);
    }
    releaseProgram(run);
    if (!disk.mounted) {
        // The bulletins themselves can still be written: they are, in place.
        EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
        ::chmod(board.file("display").c_str(), 0755);
        BoardConfig config = makeBoardConfig();
        EXPECT_EQ(readFile(board.file("display/BULLET8.BBS")),
                  expectedPlainBulletin(config, {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}}));
        EXPECT_EQ(fileNames(board.file("display")), (std::vector<std::string>{"BULLET8.ANS", "BULLET8.BBS"}));
        return;
    }
    expectEndAtTheErrorScreen(run, "Cannot replace display/BULLET8.BBS: Read-only file system");
    expectOldBulletinsIn(board.file("display"));
}

// Between the two bulletins: the MONO one is in place, the ANSI one's
// directory goes read-only before it is begun.
TEST(BulletinDirectory, TheAnsiDirectoryUnwritableAfterTheMonoBulletin) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the change cannot be placed";
    ScratchDir board;
    SmallDisk disk(board.file("ansi"), 64 * 1024);
    if (!disk.mounted && geteuid() == 0) GTEST_SKIP() << disk.whyNot << "; root writes past permission bits";
    BoardConfig config = makeBoard(board, "display");
    config.ansiBulletinPath = "ansi/BULLET8.ANS";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    ::mkdir(board.file("ansi").c_str(), 0755);  // there already when the small disk is mounted on it
    writeFile(board.file("ansi/BULLET8.ANS"), oldAnsi);
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
    ASSERT_TRUE(holdAt(run, {CallKind::renaming, "BULLET8.BBS.new-"}));
    if (disk.mounted) {
        ASSERT_TRUE(makeReadOnly(disk));
    } else {
        ASSERT_EQ(::chmod(board.file("ansi").c_str(), 0555), 0);
    }
    releaseProgram(run);
    EXPECT_EQ(readFile(board.file("display/BULLET8.BBS")),
              expectedPlainBulletin(config, {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}}));
    if (!disk.mounted) {
        // The ANSI bulletin itself can still be written: it is, in place.
        EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
        ::chmod(board.file("ansi").c_str(), 0755);
        EXPECT_EQ(readFile(board.file("ansi/BULLET8.ANS")),
                  expectedAnsiBulletin(config, {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}}));
        EXPECT_EQ(fileNames(board.file("ansi")), std::vector<std::string>{"BULLET8.ANS"});
        return;
    }
    expectEndAtTheErrorScreen(run, "Cannot replace ansi/BULLET8.ANS: Read-only file system");
    EXPECT_EQ(readFile(board.file("ansi/BULLET8.ANS")), oldAnsi);
    EXPECT_EQ(fileNames(board.file("ansi")), std::vector<std::string>{"BULLET8.ANS"});
    EXPECT_EQ(temporaryFilesIn(board.file("display")), std::vector<std::string>{});
}

// Runs killed with SIGKILL (no handler runs) once each bulletin's temporary
// is written leave them behind; the next run of the same board removes
// them, and leaves alone a temporary-like file of a run still going and one
// of another user.
TEST(BulletinDirectory, TemporariesOfKilledRunsAreRemovedByTheNextRun) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the kill cannot be placed";
    ScratchDir board;
    BoardConfig config = makeBoard(board, "display");
    // The ANSI one first: a run killed at the MONO one has not yet come to the ANSI one.
    for (const char* temporary : {"BULLET8.ANS.new-", "BULLET8.BBS.new-"}) {
        ProgramRun run;
        ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
        ASSERT_TRUE(holdAt(run, {CallKind::writing, temporary}));
        sendSignal(run, SIGKILL);  // ends it held as it is
        EXPECT_EQ(waitForExit(run), 128 + SIGKILL);
    }
    std::vector<std::string> left = temporaryFilesIn(board.file("display"));
    ASSERT_EQ(left.size(), 2u);
    const std::string ofALiveRun = "BULLET8.BBS.new-" + std::to_string(::getpid()) + "-0123456789ab";
    writeFile(board.file("display/" + ofALiveRun), "being written");
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string ofAnotherUser = "BULLET8.ANS.new-" + std::to_string(gone) + "-0123456789ab";
    writeFile(board.file("display/" + ofAnotherUser), "theirs");
    bool otherOwner = ::chown(board.file("display/" + ofAnotherUser).c_str(), 4343, 4343) == 0;
    if (!otherOwner) ::unlink(board.file("display/" + ofAnotherUser).c_str());

    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    const std::vector<BulletinRow> rows = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
    EXPECT_EQ(readFile(board.file(config.plainBulletinPath)), expectedPlainBulletin(config, rows));
    EXPECT_EQ(readFile(board.file(config.ansiBulletinPath)), expectedAnsiBulletin(config, rows));
    std::vector<std::string> kept = {ofALiveRun};
    if (otherOwner) kept.insert(kept.begin(), ofAnotherUser);
    EXPECT_EQ(temporaryFilesIn(board.file("display")), kept);
}

// The working directory is on a read-only file system: the first file the
// run makes there, the lock file, cannot be made, and the cause says so.
TEST(BulletinDirectory, AReadOnlyWorkingDirectoryIsNamedAsSuch) {
    ScratchDir scratch;
    SmallDisk disk(scratch.file("board"), 64 * 1024);
    if (!disk.mounted) GTEST_SKIP() << disk.whyNot << "; a read-only file system is not tried";
    BoardConfig config;
    config.userFilePath = scratch.file("USERS.DAT");
    writeFile(disk.path + "/kudomat.cfg", configBytes(config));
    writeFile(scratch.file("USERS.DAT"), userFileBytes(users));
    writeFile(disk.path + "/BULLET8.BBS", oldPlain);
    writeFile(disk.path + "/BULLET8.ANS", oldAnsi);
    ASSERT_TRUE(makeReadOnly(disk));
    ProgramRun run;
    startProgram(run, kudomaticIn(disk.path));
    expectEndAtTheErrorScreen(run, "Cannot create kudomat.lck in " + disk.path + ": Read-only file system");
    EXPECT_EQ(readFile(disk.path + "/BULLET8.BBS"), oldPlain);
    EXPECT_EQ(readFile(disk.path + "/BULLET8.ANS"), oldAnsi);
}

}  // namespace
