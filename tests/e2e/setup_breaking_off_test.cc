// Setup broken off, or unable to start: a working kudomat.cfg survives byte
// for byte, and nothing is left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/scratch_dir.h"

namespace {

// Ten lines for setup's ten questions: seven quoted texts, then three bare numbers, each line
// ended by CR LF. The tests compare it byte for byte, so a kudomat.cfg rewritten with even one
// different line end would fail.
const std::string oldConfig =
    "\"Old BBS\"\r\n\"Old Sysop\"\r\n\"/bbs/USERS.DAT\"\r\n\"/bbs/B.BBS\"\r\n\"/bbs/B.ANS\"\r\n"
    "\"Head 1\"\r\n\"Head 2\"\r\n20\r\n30\r\n0\r\n";

// The 17 blanks put "ERROR:" in column 18, the column where endErrorScreenPause waits for it.
const std::string errorLine = std::string(17, ' ') + "ERROR: Please check KUDOMAT.CFG file for errors.";

// The error screen with its cause, and nothing else.
void expectErrorScreenAlone(const ProgramRun& run, const std::string& cause) {
    const std::string top = std::string(12, '\n') + errorLine + "\n\n";
    if (cause.size() <= 63) {
        EXPECT_EQ(screenText(run.screen), top + std::string(17, ' ') + cause + "\n");
        return;
    }
    EXPECT_EQ(screenText(run.screen).substr(0, top.size()), top);
    EXPECT_EQ(causeOnScreen(run), cause);
}

// A key ends the error screen's pause early: typed once the pause waits,
// where that can be seen (one typed before it began would be a key already
// waiting, which does not end it).
void endErrorScreenPause(ProgramRun& run) {
    if (!waitForText(run, 13, 18, "ERROR:")) return;
    if (tracingAllowed()) waitForTimedKeyWait(run, run.pid);
    sendKeys(run, " ");
}

// Content alone is not enough: the directory listing also catches a temporary file left beside
// kudomat.cfg.
void expectOldConfigAlone(const ScratchDir& scratch) {
    EXPECT_EQ(readFile(scratch.file("kudomat.cfg")), oldConfig);
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{"kudomat.cfg"});
}

TEST(SetupBreakingOff, CtrlCAtAnyQuestionLeavesTheOldFile) {
    // The breaks fall at the first question, among the texts, at the first number and at the last
    // question, when nine answers have already been given.
    for (int breakAt : {1, 5, 8, 10}) {
        SCOPED_TRACE("Ctrl+C at question " + std::to_string(breakAt));
        ScratchDir scratch;
        writeFile(scratch.file("kudomat.cfg"), oldConfig);
        ProgramRun run;
        startSetup(run, scratch.path);
        // Questions 1 to 7 take texts, 8 to 10 numbers. "new" at question 8 would be refused and
        // asked again, and question 9 would not come.
        for (int n = 1; n < breakAt; ++n) answer(run, n, n < 8 ? "new" : "1");
        ASSERT_TRUE(waitForQuestion(run, breakAt));
        // No Enter follows the 12, so the break meets a half-typed answer, and *Break* has to
        // appear straight after it.
        sendKeys(run, "12\x03");
        ASSERT_TRUE(waitForText(run, 0, 0, "Hit any key to return to system")) << screenText(run.screen);
        int row = answerRowOf(breakAt);
        EXPECT_TRUE(hasText(run.screen, row, answerColumnOf(breakAt), "12*Break*")) << "written at the cursor";
        // 130 is 128 + 2, the shell's status for a program ended by SIGINT.
        EXPECT_EQ(hitAnyKeyAfterBreak(run), 130);
        EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore));
        expectOldConfigAlone(scratch);
    }
}

// The key that ends the break is taken whole: an arrow key's three bytes,
// typed at once, leave none behind for the shell that started setup.
TEST(SetupBreakingOff, AnArrowKeyThatEndsTheBreakIsTakenWhole) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the wait for the key cannot be seen";
    ScratchDir scratch;
    writeFile(scratch.file("kudomat.cfg"), oldConfig);
    RunOptions options = kudomaticIn(scratch.path, {"setup"});
    // What setup leaves unread, the shell after it reads at once and shows between < and >.
    options.args = {"-c", "\"$0\" setup; stty -icanon min 0 time 0; printf '<'; cat -v; printf '>'", options.program};
    options.program = "/bin/sh";
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForQuestion(run, 1)) << screenText(run.screen);
    sendKeys(run, "\x03");
    ASSERT_TRUE(waitForText(run, 0, 0, "Hit any key to return to system")) << screenText(run.screen);
    run.heldPid = onlyChildOf(run.pid);  // setup, not its shell
    ASSERT_GT(run.heldPid, 0);
    ASSERT_TRUE(waitForKeyWait(run)) << "setup does not wait for the key";
    sendKeys(run, "\x1b[A");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_NE(run.screen.received.find("<>"), std::string::npos) << run.screen.received;
    expectOldConfigAlone(scratch);
}

TEST(SetupBreakingOff, CtrlCWithoutAnOldFileLeavesNoFile) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    answer(run, 1, "a");
    ASSERT_TRUE(waitForQuestion(run, 2));
    sendKeys(run, "\x03");
    EXPECT_EQ(hitAnyKeyAfterBreak(run), 130);
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{});
}

struct EndedInput {
    const char* what;  // names the case
    std::string script;
    int question;  // whose answer was not finished
};

const EndedInput endedInputs[] = {
    {"after no answer", "", 1},
    {"after three answers", "a\nb\nc\n", 4},
    {"within the fourth answer", "a\nb\nc\nd", 4},  // a line without its end is not an answer
    {"after nine answers", "a\nb\nc\nd\ne\nf\ng\n1\n2\n", 10},
    {"after eight answers", "a\nb\nc\nd\ne\nf\ng\n1\n", 9},
};

// Every case waits out the error screen's pause, which no key can end where
// the input is a pipe: the cases run side by side, each in its own directory.
TEST(SetupBreakingOff, InputEndingBeforeTheLastAnswerLeavesTheOldFile) {
    std::vector<std::string> scripts;
    for (const auto& c : endedInputs) scripts.push_back(c.script);
    ScriptedSetups setups(scripts.size());
    runScriptedSetups(setups, oldConfig, scripts);
    for (size_t k = 0; k < scripts.size(); ++k) {
        const EndedInput& c = endedInputs[k];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(waitForExit(setups.runs[k]), 1);
        expectErrorScreenAlone(setups.runs[k],
                               "Input ended before the answer to question " + std::to_string(c.question));
        expectOldConfigAlone(setups.scratches[k]);
    }
}

// A kudomat.cfg that setup could not replace ends at the error screen before
// any question, for root too.
struct Unreplaceable {
    const char* what;
    mode_t fileMode;  // 0: no kudomat.cfg
    mode_t directoryMode;
    const char* cause;
};

TEST(SetupBreakingOff, AFileThatCannotBeReplacedStopsSetupBeforeTheFirstQuestion) {
    const Unreplaceable cases[] = {
        {"read-only file", 0444, 0755,
         "Cannot replace kudomat.cfg: the file is read-only; Kudomatic needs chmod u+w kudomat.cfg"},
        {"read-only file and directory", 0400, 0555,
         "Cannot replace kudomat.cfg: the file is read-only; Kudomatic needs chmod u+w kudomat.cfg"},
        {"read-only directory, no file", 0, 0555, "Cannot replace kudomat.cfg: its directory is read-only"},
    };
    for (const Unreplaceable& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        if (c.fileMode) {
            writeFile(scratch.file("kudomat.cfg"), oldConfig);
            chmod(scratch.file("kudomat.cfg").c_str(), c.fileMode);
        }
        chmod(scratch.path.c_str(), c.directoryMode);
        ProgramRun run;
        startSetup(run, scratch.path);
        endErrorScreenPause(run);
        EXPECT_EQ(waitForExit(run), 1);
        chmod(scratch.path.c_str(), 0755);
        expectErrorScreenAlone(run, c.cause);
        EXPECT_EQ(run.screen.received.find("Question"), std::string::npos) << "a question was asked";
        if (c.fileMode) expectOldConfigAlone(scratch);
        else EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{});
    }
}

TEST(SetupBreakingOff, ADirectoryNamedLikeTheFileStopsSetupBeforeTheFirstQuestion) {
    ScratchDir scratch;
    ASSERT_EQ(mkdir(scratch.file("kudomat.cfg").c_str(), 0755), 0);
    ProgramRun run;
    startSetup(run, scratch.path);
    endErrorScreenPause(run);
    EXPECT_EQ(waitForExit(run), 1);
    expectErrorScreenAlone(run, "Cannot replace kudomat.cfg: it is not a regular file");
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{"kudomat.cfg"});
}

}  // namespace
