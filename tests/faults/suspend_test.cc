// Ctrl+Z and resume, as a job of an interactive shell: while the program is
// stopped the terminal is the shell's, with its modes as they were and the
// cursor shown; after fg the program has its keyboard again, the screen is
// drawn anew over whatever the shell wrote, and the run ends as it would
// have without the stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/job_shell.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const BoardUser everywhere = {"ONE PER BLOCK", "EVERYWHERE", 20};

// What the shell writes on the terminal while the job is stopped.
bool shellTextShown(const ProgramRun& run) { return hasText(run.screen, 0, 0, "Stopped"); }

// Until the program has drawn its screen over the shell's text.
bool waitForShellTextGone(ProgramRun& run, int timeoutMs = patientMs) {
    for (int waited = 0; shellTextShown(run); waited += 10) {
        if (run.outputEnded || waited >= timeoutMs) return false;
        readOutputFor(run, 10);
    }
    return true;
}

void expectStoppedCleanly(ProgramRun& run) {
    EXPECT_EQ(modesText(currentModes(run)), modesText(run.modesBefore)) << "the shell's modes while stopped";
    EXPECT_TRUE(run.screen.cursorVisible) << "the cursor is shown while stopped";
}

TEST(Suspend, CtrlZDuringTheScan) {
    ScratchDir board;
    BoardConfig config;
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeSparseUserFile(board.file("USERS.DAT"), uint64_t(1) << 22, 4096, everywhere);
    ProgramRun run;
    Job job;
    startJob(run, job, kudomaticIn(board.path));
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the scan cannot be caught";
    ASSERT_TRUE(holdProcessAt(run, job.programPid, {CallKind::reading, "/USERS.DAT"}));  // the next block
    releaseProcess(job.programPid);
    sendKeys(run, "\x1a");
    ASSERT_TRUE(waitForJobStopped(run, job)) << screenText(run.screen);
    expectStoppedCleanly(run);
    EXPECT_TRUE(shellTextShown(run));

    continueJob(run, job);
    EXPECT_EQ(waitForExit(run), 0);
    expectTerminalGivenBack(run);
    EXPECT_FALSE(shellTextShown(run)) << "drawn anew after the stop:\n" << screenText(run.screen);
    EXPECT_TRUE(hasText(run.screen, 1, 18, "Kudomatic 1.0 - TriBBS User Bulletin Generator"));
    EXPECT_TRUE(hasText(run.screen, 7, 34, "Total Users: 4194304"));
    EXPECT_TRUE(hasText(run.screen, 10, 27, "# Found = 1024"));
    EXPECT_TRUE(hasText(run.screen, 19, 32, "Creating ANSI screen."));
    std::vector<BulletinRow> rows;
    for (int slot = 1; slot <= 150; ++slot) rows.push_back({slot, everywhere.name, everywhere.city});
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(config, rows));
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(config, rows));
}

// With the keys from elsewhere the program never changes the terminal's
// modes, but it does draw: a stop gives back the colours and the cursor.
TEST(Suspend, CtrlZWithStandardInputRedirected) {
    ScratchDir board;
    BoardConfig config;
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeSparseUserFile(board.file("USERS.DAT"), uint64_t(1) << 22, 4096, everywhere);
    RunOptions options = kudomaticIn(board.path);
    options.input = Input::nullDevice;
    ProgramRun run;
    Job job;
    startJob(run, job, options);
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the scan cannot be caught";
    ASSERT_TRUE(holdProcessAt(run, job.programPid, {CallKind::reading, "/USERS.DAT"}));
    releaseProcess(job.programPid, SIGTSTP);  // what Ctrl+Z sends, at this very moment
    ASSERT_TRUE(waitForJobStopped(run, job)) << screenText(run.screen);
    expectStoppedCleanly(run);
    int stoppedRow = 0;
    for (int row = 1; row <= 25 && !stoppedRow; ++row)
        if (hasText(run.screen, row, 0, "Stopped")) stoppedRow = row;
    ASSERT_NE(stoppedRow, 0) << screenText(run.screen);
    int column = findText(run.screen, stoppedRow, "Stopped");
    EXPECT_EQ(foregroundOf(run.screen, stoppedRow, column), -1) << "the shell writes in the terminal's own colours";
    EXPECT_EQ(backgroundOf(run.screen, stoppedRow, column), -1);

    continueJob(run, job);
    EXPECT_EQ(waitForExit(run), 0);
    expectTerminalGivenBack(run);
    EXPECT_FALSE(shellTextShown(run)) << "drawn anew after the stop:\n" << screenText(run.screen);
    EXPECT_TRUE(hasText(run.screen, 7, 34, "Total Users: 4194304"));
    EXPECT_TRUE(hasText(run.screen, 19, 32, "Creating ANSI screen."));
}

TEST(Suspend, CtrlZOnTheErrorScreen) {
    ScratchDir board;
    BoardConfig config;
    config.userFilePath = "GONE.DAT";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    ProgramRun run;
    Job job;
    startJob(run, job, kudomaticIn(board.path));
    ASSERT_TRUE(waitForText(run, 15, 18, "Cannot open user file GONE.DAT")) << screenText(run.screen);
    sendKeys(run, "\x1a");
    ASSERT_TRUE(waitForJobStopped(run, job)) << screenText(run.screen);
    expectStoppedCleanly(run);

    continueJob(run, job);
    EXPECT_TRUE(waitForShellTextGone(run)) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectTerminalGivenBack(run);
    expectErrorScreen(run, "Cannot open user file GONE.DAT: No such file or directory");
}

// Line input takes Ctrl+Z as a character; a stop from outside (kill -TSTP)
// still gives the terminal back and takes it again.
TEST(Suspend, StoppedAtASetupQuestion) {
    ScratchDir board;
    ProgramRun run;
    Job job;
    RunOptions options = kudomaticIn(board.path, {"setup"});
    startJob(run, job, options);
    answer(run, 1, "My BBS");
    ASSERT_TRUE(waitForQuestion(run, 2));
    sendKeys(run, "Jo");
    ASSERT_TRUE(waitForText(run, answerRowOf(2), answerColumnOf(2), "Jo"));
    kill(job.programPid, SIGTSTP);
    ASSERT_TRUE(waitForJobStopped(run, job)) << screenText(run.screen);
    expectStoppedCleanly(run);

    continueJob(run, job);
    ASSERT_TRUE(waitForModesChanged(run)) << "the keyboard is the program's again";
    EXPECT_TRUE(waitForShellTextGone(run)) << "drawn anew while the question waits:\n" << screenText(run.screen);
    // The frame may reach the terminal in pieces: its end shows the cursor again, after the answer.
    EXPECT_TRUE(waitForCursor(run, answerRowOf(2), answerColumnOf(2) + 2)) << screenText(run.screen);
    EXPECT_TRUE(waitForCursorVisible(run, true));
    EXPECT_TRUE(hasText(run.screen, answerRowOf(2), answerColumnOf(2), "Jo"));
    sendKeys(run, "e\r");
    answer(run, 3, "USERS.DAT");
    for (int n = 4; n <= 10; ++n) answer(run, n, n < 8 ? "x" : "1");
    EXPECT_EQ(waitForExit(run), 0);
    expectTerminalGivenBack(run);
    EXPECT_EQ(readFile(board.file("kudomat.cfg")),
              configBytes(ConfigAnswers{{"My BBS", "Joe", "USERS.DAT", "x", "x", "x", "x"}, {1, 1, 1}}));
}

}  // namespace
