// The pseudo-terminal runner on small shell programs whose behaviour is known,
// so that a fault of the runner is never taken for a fault of the program.
#include "harness/program_run.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "support/scratch_dir.h"

namespace {

// Hands the script to /bin/sh -c and leaves every other option at its default, so a test sets just
// the fields it is about. Unless a signal ends the shell, its status is the script's own exit
// code, or that of its last command. Arguments pushed after the script become its $0, $1 and so
// on.
RunOptions shell(const std::string& script) {
    RunOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    return options;
}

TEST(ProgramRun, ScreenExitStatusAndBytesOfAShellScript) {
    ProgramRun run;
    startProgram(run, shell("printf '\\033[2J\\033[5;10H\\033[0;92;40mhello\\033[0m'; exit 7"));
    EXPECT_EQ(waitForExit(run), 7);
    EXPECT_TRUE(hasText(run.screen, 5, 10, "hello")) << screenText(run.screen);
    // Colour 92 is bright green, 8 + 2 = 10 in the 16-colour palette, and 40 is black, 0. Five
    // letters from column 10 fill columns 10 to 14, which leaves the cursor at 15.
    EXPECT_EQ(foregroundOf(run.screen, 5, 10), 10);
    EXPECT_EQ(backgroundOf(run.screen, 5, 14), 0);
    EXPECT_EQ(cursorRow(run.screen), 5);
    EXPECT_EQ(cursorColumn(run.screen), 15);
    // 4 bytes to clear, 7 to move, 10 for the colours, 5 letters and 4 to reset: 30. There is no
    // newline, so the terminal adds no CR to the count.
    EXPECT_EQ(bytesFromProgram(run), 30u);
    EXPECT_EQ(run.screen.received, "\x1b[2J\x1b[5;10H\x1b[0;92;40mhello\x1b[0m");
}

TEST(ProgramRun, EveryByteArrivesBeforeTheEnd) {
    ProgramRun run;
    // Far more than a pseudo-terminal buffers: the writer blocks unless waitForExit keeps reading,
    // and the tail must still be collected after the program has exited.
    startProgram(run, shell("head -c 300000 /dev/zero | tr '\\000' x"));
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(bytesFromProgram(run), 300000u);
}

TEST(ProgramRun, ExitBySignalCountsAs128PlusTheSignal) {
    ProgramRun byItself;
    startProgram(byItself, shell("kill -TERM $$"));
    EXPECT_EQ(waitForExit(byItself), 128 + SIGTERM);

    ProgramRun byUs;
    // exec puts sleep in the shell's own process, so the signal goes straight to the process whose
    // status is collected and leaves no child behind holding the terminal open.
    startProgram(byUs, shell("printf ready; exec sleep 60"));
    ASSERT_TRUE(waitForText(byUs, 1, 1, "ready"));
    sendSignal(byUs, SIGTERM);
    EXPECT_EQ(waitForExit(byUs), 128 + SIGTERM);
}

TEST(ProgramRun, StandardInputAndOutputAreWhatWasAsked) {
    struct Case {
        Input input;
        Output output;
        const char* seen;
    };
    const Case cases[] = {
        {Input::terminal, Output::terminal, "in tty, out tty"},
        {Input::nullDevice, Output::terminal, "in file, out tty"},
        {Input::pipe, Output::terminal, "in file, out tty"},
        {Input::terminal, Output::file, "in tty, out file"},
    };
    for (const Case& c : cases) {
        // The answer goes to standard error, which stays on the terminal in all four cases, so it
        // can be read from the screen even when standard output is a file. "file" here means
        // merely "not a terminal", hence also the null device and the pipe. The e suffix appears
        // only if standard error was redirected by mistake, and then the comparison fails.
        RunOptions options = shell(
            "if [ -t 0 ]; then i=tty; else i=file; fi; if [ -t 1 ]; then o=tty; else o=file; fi;"
            "[ -t 2 ] || e=', err file'; printf 'in %s, out %s%s' $i $o \"$e\" >&2");
        options.input = c.input;
        options.output = c.output;
        ProgramRun run;
        startProgram(run, options);
        EXPECT_EQ(waitForExit(run), 0);
        // screenText ends each row with a newline, though the script printed none.
        EXPECT_EQ(screenText(run.screen), std::string(c.seen) + "\n");
    }
}

TEST(ProgramRun, RedirectedOutputIsKeptApartFromTheScreen) {
    RunOptions options = shell("printf 'to file\\n'; printf 'to terminal' >&2");
    options.output = Output::file;
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(redirectedOutput(run), "to file\n") << "no CR added: a file, not a terminal";
    EXPECT_EQ(screenText(run.screen), "to terminal\n");
}

TEST(ProgramRun, StandardErrorToAFileAndOutputIntoAPipeNobodyReads) {
    // With PIPE ignored, writing to the readerless pipe makes printf fail instead of killing the
    // shell, so the branch after || can report it.
    RunOptions options = shell("printf 'to errors\\n' >&2; trap '' PIPE; printf 'lost' || echo 'write failed' >&2");
    options.output = Output::closedPipe;
    options.errors = Output::file;
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(redirectedErrors(run).starts_with("to errors\n")) << redirectedErrors(run);
    // Searched for rather than compared whole, because the shell may put its own message about the
    // failed write in between, worded differently from shell to shell.
    EXPECT_NE(redirectedErrors(run).find("write failed"), std::string::npos) << redirectedErrors(run);
    EXPECT_EQ(screenText(run.screen), "") << "nothing on the terminal";
}

TEST(ProgramRun, KeysThroughTheTerminalAreCookedAndEchoed) {
    ProgramRun run;
    startProgram(run, shell("read -r line; printf 'got [%s]\\n' \"$line\"; printf 'two\\nlines'"));
    // No wait is needed before typing: the terminal keeps the line until the shell reads it. The
    // shell prints only after that read, so the echo always comes first on the screen.
    sendKeys(run, "hello\r");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(screenText(run.screen), "hello\ngot [hello]\ntwo\nlines\n") << "echo, CR read as NL, NL written as CR NL";
}

TEST(ProgramRun, KeysThroughAPipeAndItsEnd) {
    // read takes the first line and cat swallows the rest, returning only at end of input. " end"
    // therefore proves that closeInput reached the program; without it cat would block until the
    // wait ran out.
    RunOptions options = shell("read -r line; printf '[%s]' \"$line\"; cat >/dev/null; printf ' end'");
    options.input = Input::pipe;
    ProgramRun run;
    startProgram(run, options);
    sendKeys(run, "abc\nmore\n");
    ASSERT_TRUE(waitForText(run, 1, 1, "[abc]"));
    closeInput(run);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(screenText(run.screen), "[abc] end\n") << "nothing echoed from a pipe";

    options = shell("read -r line || printf 'end of input'");
    options.input = Input::nullDevice;
    ProgramRun empty;
    startProgram(empty, options);
    EXPECT_EQ(waitForExit(empty), 0);
    EXPECT_EQ(screenText(empty.screen), "end of input\n");
}

TEST(ProgramRun, KeysToAProgramThatClosedItsInputFailTheTestWithoutASigpipe) {
    // The shell closes the pipe's reading end before it prints, so once "closed" is seen the write
    // must fail. The sleep keeps the program alive, which shows that the closed input alone is
    // enough for the failure.
    RunOptions options = shell("exec 0<&-; printf closed; exec sleep 60");
    options.input = Input::pipe;
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 1, 1, "closed"));
    EXPECT_NONFATAL_FAILURE(sendKeys(run, "x"), "cannot send keys");
    struct sigaction pipeAction {};
    // A null new action only queries the current one and changes nothing.
    sigaction(SIGPIPE, nullptr, &pipeAction);
    EXPECT_EQ(pipeAction.sa_handler, SIG_DFL) << "a SIGPIPE of the test's own still ends it";
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "the write's own SIGPIPE is taken, not left pending";
}

TEST(ProgramRun, AStartThatFailsHalfwayLeavesNoDescriptorOpen) {
    // The inner block destroys the run before the second count, so descriptors it still owns are
    // closed by then. Whatever the listing itself opens is in both counts.
    size_t before = fileNames("/proc/self/fd").size();
    {
        RunOptions options = shell("true");
        options.input = Input::pipe;
        options.output = Output::file;
        options.outputPath = "/nonexistent/directory/out";
        ProgramRun run;
        EXPECT_NONFATAL_FAILURE(startProgram(run, options), "open the output file");
    }
    EXPECT_EQ(fileNames("/proc/self/fd").size(), before);
}

TEST(ProgramRun, CtrlCOnTheTerminalInterruptsTheProgram) {
    ProgramRun run;
    startProgram(run, shell("printf ready; exec sleep 60"));
    ASSERT_TRUE(waitForText(run, 1, 1, "ready"));
    // Byte 3 is Ctrl-C. The terminal turns it into SIGINT for its foreground process group, giving
    // 128 + 2 = 130.
    sendKeys(run, "\x03");
    EXPECT_EQ(waitForExit(run), 128 + SIGINT) << "the terminal is the controlling terminal";
}

TEST(ProgramRun, TerminalStartsInFreshModesAndModesAreReadAfterTheEnd) {
    ProgramRun restored;
    startProgram(restored, shell("saved=$(stty -g); stty raw -echo; stty \"$saved\""));
    EXPECT_EQ(modesText(restored.modesBefore), modesText(freshTerminalModes()));
    EXPECT_EQ(waitForExit(restored), 0);
    EXPECT_EQ(modesText(restored.modesAfter), modesText(restored.modesBefore));

    ProgramRun leftRaw;
    startProgram(leftRaw, shell("stty raw -echo"));
    EXPECT_EQ(waitForExit(leftRaw), 0);
    EXPECT_NE(modesText(leftRaw.modesAfter), modesText(leftRaw.modesBefore));
    EXPECT_EQ(leftRaw.modesAfter.c_lflag & (ICANON | ECHO), 0u) << "the slave's modes, read through the master";
}

TEST(ProgramRun, ChangedModesAreSeenWhileTheProgramRuns) {
    ProgramRun run;
    // The sleep holds the program open after stty, so the change is seen during the run and not
    // through modesAfter.
    startProgram(run, shell("stty -icanon; exec sleep 60"));
    EXPECT_TRUE(waitForModesChanged(run));
    EXPECT_EQ(currentModes(run).c_lflag & ICANON, 0u);
    sendSignal(run, SIGTERM);
    EXPECT_EQ(waitForExit(run), 128 + SIGTERM);
}

TEST(ProgramRun, ResizeReachesTheProgramAndTheEmulator) {
    ProgramRun run;
    // The trap is set before the first size is printed, so seeing "25 80" means a resize will be
    // caught. A shell runs a trap only after its foreground command returns, hence the short
    // sleeps.
    startProgram(run, shell("trap 'stty size; exit 0' WINCH; stty size; while :; do sleep 0.02; done"));
    ASSERT_TRUE(waitForText(run, 1, 1, "25 80"));
    resize(run, 30, 100);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(screenText(run.screen), "25 80\n30 100\n");
    EXPECT_EQ(rowCount(run.screen), 30);
    EXPECT_EQ(columnCount(run.screen), 100);
}

TEST(ProgramRun, DirectoryArgumentsAndEnvironment) {
    ScratchDir scratch;
    RunOptions options = shell("pwd; printf '%s|%s|%s|%s|%s\\n' \"$0\" \"$1\" \"$TERM\" \"$LANG\" \"$EXTRA\"");
    options.args.push_back("first");
    options.args.push_back("second word");
    options.directory = scratch.path;
    // EXTRA is new, while LANG replaces the default C.UTF-8, which shows that these entries win
    // over the harness's own.
    options.extraEnvironment = {"EXTRA=yes", "LANG=C"};
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(screenText(run.screen), scratch.path + "\nfirst|second word|xterm-256color|C|yes\n");
}

TEST(ProgramRun, WaitsReportWhatTheySaw) {
    ProgramRun run;
    startProgram(run, shell("printf 'abc\\033[?25l\\033[3;7H'"));
    EXPECT_TRUE(waitForCursor(run, 3, 7));
    EXPECT_TRUE(waitForCursorVisible(run, false));
    EXPECT_FALSE(waitForText(run, 0, 0, "xyz")) << "the output ended without it";
    EXPECT_FALSE(waitForCursorVisible(run, true));
    EXPECT_EQ(waitForExit(run), 0);
    // Row 1 with any column: "bc" is found from column 2 of "abc".
    EXPECT_TRUE(waitForText(run, 1, 0, "bc")) << "what is on the screen counts after the end too";
}

TEST(ProgramRun, EarlierOutputIsOnTheScreenButNotCounted) {
    RunOptions options = shell("printf '\\033[2;1Hnew'");
    // The program moves to row 2, column 1 and overwrites "old" with "new", leaving " line" from
    // the earlier text. Its own bytes are 6 for the move and 3 letters, 9 in all.
    options.earlierOutput = "old prompt $ \r\nold line";
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(screenText(run.screen), "old prompt $\nnew line\n");
    EXPECT_EQ(bytesFromProgram(run), 9u);
}

TEST(ProgramRun, StillRunningUntilTheProgramEnds) {
    ProgramRun run;
    startProgram(run, shell("read -r line"));
    EXPECT_TRUE(stillRunning(run));
    sendKeys(run, "\r");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_FALSE(stillRunning(run));
}

TEST(ProgramRun, PressingAKeyUntilTheProgramTakesOne) {
    // Like a program that throws away what was typed before it asks: only a later key counts.
    ProgramRun run;
    // With min 0 time 0 a read returns at once, empty if no key waits, so cat drains the keys
    // typed during the sleep and then sees end of file. min 1 makes head block for a fresh key, so
    // a single early press would be lost and the program would never end.
    startProgram(run, shell("stty -icanon -echo min 0 time 0; printf 'ready '; sleep 0.5; cat >/dev/null;"
                            " stty min 1; head -c 1 >/dev/null; stty icanon echo; printf taken"));
    ASSERT_TRUE(waitForText(run, 1, 1, "ready"));
    EXPECT_EQ(pressKeyUntilExit(run, "k"), 0);
    EXPECT_EQ(screenText(run.screen), "ready taken\n") << "no key was echoed";
}

TEST(ProgramRun, AProgramThatDoesNotEndFailsTheTestAndIsKilled) {
    ProgramRun run;
    startProgram(run, shell("printf 'still here'; exec sleep 60"));
    ASSERT_TRUE(waitForText(run, 1, 1, "still here"));
    // The short limit replaces patientMs. The failure message has to contain the screen's text,
    // which is why that text is awaited first. The status is then -1, not the 128 + 9 of a kill.
    EXPECT_NONFATAL_FAILURE(waitForExit(run, 100), "still here");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, -1);
}

TEST(ProgramRun, AProgramThatCannotStart) {
    RunOptions options;
    options.program = "/nonexistent/program";
    ProgramRun run;
    // A program that cannot be started is no harness failure here: it shows as an exit status, 127
    // as in a shell, with the reason on the terminal. A working directory that cannot be entered
    // gives 126 instead, so the two can be told apart.
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 127);
    EXPECT_TRUE(waitForText(run, 1, 1, "harness: cannot start the program"));

    options = shell("true");
    options.directory = "/nonexistent/directory";
    ProgramRun nowhere;
    startProgram(nowhere, options);
    EXPECT_EQ(waitForExit(nowhere), 126);
}

}  // namespace
