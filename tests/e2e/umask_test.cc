// The files the program makes under the widest and the narrowest umask:
// they keep what the umask allows, but never let others write and always let
// their owner read and write, so that setup, a run and the runs after it all
// accept what the one before made. kudomat.cfg never lets the group write
// either: no run would obey it then.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};
const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};

// The program started under `mask`, which the test's own files do not get.
void startUnder(ProgramRun& run, const RunOptions& options, mode_t mask) {
    mode_t before = ::umask(mask);
    startProgram(run, options);
    ::umask(before);
}

void runSetup(const ScratchDir& board, mode_t mask) {
    RunOptions options = kudomaticIn(board.path, {"setup"});
    options.input = Input::pipe;
    ProgramRun run;
    startUnder(run, options, mask);
    sendKeys(run, "Night Owl\nJane\nUSERS.DAT\nBULLET8.BBS\nBULLET8.ANS\nHEADER ONE\nHEADER TWO\n20\n30\n\n");
    closeInput(run);
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
}

void runBulletins(const ScratchDir& board, mode_t mask) {
    ProgramRun run;
    startUnder(run, kudomaticIn(board.path), mask);
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    BoardConfig config;
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(config, listed));
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(config, listed));
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(Umask, WhatOneStepMakesTheNextAccepts) {
    struct Case {
        mode_t mask;
        mode_t bulletins, config;
    } cases[] = {{0000, 0664, 0644}, {0777, 0600, 0600}, {0027, 0640, 0640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        ScratchDir board;
        writeFile(board.file("USERS.DAT"), userFileBytes(users));
        runSetup(board, c.mask);
        EXPECT_EQ(modeOf(board.file("kudomat.cfg")), c.config);
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            runBulletins(board, c.mask);
            EXPECT_EQ(modeOf(board.file("BULLET8.BBS")), c.bulletins);
            EXPECT_EQ(modeOf(board.file("BULLET8.ANS")), c.bulletins);
        }
        // Setup, too, takes the kudomat.cfg it made.
        runSetup(board, c.mask);
        EXPECT_EQ(modeOf(board.file("kudomat.cfg")), c.config);
        EXPECT_EQ(fileNames(board.path),
                  (std::vector<std::string>{"BULLET8.ANS", "BULLET8.BBS", "USERS.DAT", "kudomat.cfg"}));
    }
}

}  // namespace
