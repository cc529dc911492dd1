// What a user at a terminal sees of the program's start, its error screen and
// its every end: read through a terminal emulator, never through the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "harness/held_program.h"
#include "harness/program_run.h"
#include "support/scratch_dir.h"

namespace {

const std::string errorLine = std::string(17, ' ') + "ERROR: Please check KUDOMAT.CFG file for errors.";
const std::string missingConfig = "Cannot open kudomat.cfg for reading: No such file or directory";
// The final screen of a run without kudomat.cfg, as plain text.
const std::string errorScreenText =
    std::string(12, '\n') + errorLine + "\n\n" + std::string(17, ' ') + missingConfig + "\n";

// A terminal full of blue "#": whatever the program leaves of it was never cleared.
std::string fullTerminal() {
    // Each row is placed by its own cursor command, so filling column 80 needs no line feed and
    // nothing scrolls. The colours are reset at the end, but the blue cells stay.
    std::string bytes = "\x1b[0;37;44m";
    for (int row = 1; row <= 25; ++row) bytes += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, '#');
    return bytes + "\x1b[0m\x1b[25;1H";
}

// PC colours: foreground on black.
void expectColours(const TerminalScreen& screen, int row, int column, int length, int foreground) {
    // Covers length cells from column on: column 18 with length 6 checks 18 to 23.
    for (int c = column; c < column + length; ++c) {
        EXPECT_EQ(pcColorOf(foregroundOf(screen, row, c)), foreground) << "row " << row << " column " << c;
        EXPECT_EQ(pcColorOf(backgroundOf(screen, row, c)), 0) << "row " << row << " column " << c;
    }
}

// Every cell black, bright colours sent as colours and never as bold.
void expectBlackScreenWithoutBold(const TerminalScreen& screen) {
    // Counting the cells gives one failure with a total instead of up to 2000 separate ones.
    int blackCells = 0, boldCells = 0;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            blackCells += backgroundOf(screen, row, column) == 0;
            boldCells += boldOf(screen, row, column);
        }
    EXPECT_EQ(blackCells, 25 * 80);
    EXPECT_EQ(boldCells, 0);
}

void expectErrorScreen(const TerminalScreen& screen) {
    EXPECT_EQ(screenText(screen), errorScreenText);
    // "ERROR:" takes columns 18 to 23 in light red, 12, and the 41 characters after the space
    // start at column 25 in bright white, 15. The space itself shows no foreground, so column 24
    // is left out.
    expectColours(screen, 13, 18, 6, 12);
    expectColours(screen, 13, 25, 41, 15);
    expectColours(screen, 15, 18, int(missingConfig.size()), 7);
    expectBlackScreenWithoutBold(screen);
    EXPECT_FALSE(screen.altScreenUsed) << "the last screen stays in view";
}

// A key for the error screen's pause, typed once the pause waits where that
// can be seen: one typed before it began would be a key already waiting,
// which does not end it.
void typeForThePause(ProgramRun& run, std::string_view key) {
    if (tracingAllowed()) waitForTimedKeyWait(run, run.pid);
    sendKeys(run, key);
}

// The cursor where the last line written left it, visible again, the modes as found.
void expectCleanEnd(const ProgramRun& run, int row) {
    // The row depends on how much the run wrote last: 16 after the cause on row 15, 18 when the
    // two break lines follow it.
    EXPECT_EQ(cursorRow(run.screen), row);
    EXPECT_EQ(cursorColumn(run.screen), 1);
    EXPECT_TRUE(run.screen.cursorVisible);
    EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore));
}

// True only when the title lines and all three search labels are on the screen at the same moment,
// which makes it usable as a test on each step of a replay.
bool bannerShown(const TerminalScreen& screen) {
    return hasText(screen, 1, 18, "Kudomatic 1.0 - TriBBS User Bulletin Generator") &&
           hasText(screen, 2, 33, "By: QZ Software") &&
           hasText(screen, 4, 21, "Released as free software (MIT License).") &&
           hasText(screen, 9, 26, "Searching for Security Level:") &&
           hasText(screen, 12, 26, "Searching for Security Level:") &&
           hasText(screen, 15, 26, "Searching for Security Level:");
}

int msSince(std::chrono::steady_clock::time_point start) {
    // The steady clock is not moved by changes to the system time, which could otherwise stretch
    // or shrink a measured pause.
    auto elapsed = std::chrono::steady_clock::now() - start;
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

TEST(Foundation, WithoutConfigTheBannerGivesWayToTheErrorScreenForFourSeconds) {
    ScratchDir scratch;
    RunOptions options = kudomaticIn(scratch.path);
    options.earlierOutput = fullTerminal();
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 15, 18, missingConfig)) << screenText(run.screen);
    auto shown = std::chrono::steady_clock::now();
    EXPECT_FALSE(run.screen.cursorVisible) << "hidden while nothing is typed";
    EXPECT_TRUE(stillRunning(run)) << "the error screen pauses";
    EXPECT_EQ(waitForExit(run), 1);
    EXPECT_GE(msSince(shown), 3500) << "73 ticks of the PC clock, a little over 4 s";
    expectErrorScreen(run.screen);
    expectCleanEnd(run, 16);

    // Frame by frame: the cleared screen with the banner and the search labels came first.
    TerminalScreen replay;
    openScreen(replay, 25, 80);
    feedScreen(replay, fullTerminal());
    bool seen = false;
    for (std::string_view piece : piecesAtEscapes(run.screen.received)) {
        feedScreen(replay, piece);
        if (seen || !bannerShown(replay)) continue;
        seen = true;
        EXPECT_EQ(screenText(replay),
                  std::string(17, ' ') + "Kudomatic 1.0 - TriBBS User Bulletin Generator\n" + std::string(32, ' ') +
                      "By: QZ Software\n\n" + std::string(20, ' ') + "Released as free software (MIT License).\n" +
                      "\n\n\n\n" + std::string(25, ' ') + "Searching for Security Level:\n\n\n" + std::string(25, ' ') +
                      "Searching for Security Level:\n\n\n" + std::string(25, ' ') + "Searching for Security Level:\n");
        expectColours(replay, 1, 18, 46, 15);
        expectColours(replay, 2, 33, 15, 12);
        expectColours(replay, 4, 21, 40, 10);
        for (int row : {9, 12, 15}) expectColours(replay, row, 26, 29, 12);
        expectBlackScreenWithoutBold(replay);
    }
    EXPECT_TRUE(seen) << "the banner and the three labels were never on the screen together";
}

TEST(Foundation, AnyCommandTailButSetupIsABulletinRun) {
    const std::vector<std::vector<std::string>> tails = {
        {},         {"setup", "now"}, {"setup "},       {"setup."}, {"/setup"},     {"-setup"}, {"\tsetup"},
        {"SETUPS"}, {"bulletin"},     {"--help", "me"}, {"--HELP"}, {" --version"}, {"-v"},
    };
    for (const auto& tail : tails) {
        std::string shown;
        for (const std::string& arg : tail) shown += "[" + arg + "]";
        SCOPED_TRACE("command tail " + shown);
        ScratchDir scratch;
        ProgramRun run;
        startProgram(run, kudomaticIn(scratch.path, tail));
        ASSERT_TRUE(waitForText(run, 15, 18, missingConfig)) << screenText(run.screen);
        typeForThePause(run, " ");
        EXPECT_EQ(waitForExit(run), 1);
        expectErrorScreen(run.screen);
        expectCleanEnd(run, 16);
        EXPECT_TRUE(fileNames(scratch.path).empty()) << "a failed run that found no configuration writes nothing";
    }
}

TEST(Foundation, ColoursAreCompleteSgrsAndBrightnessIsNeverBold) {
    ScratchDir scratch;
    ProgramRun run;
    startProgram(run, kudomaticIn(scratch.path));
    ASSERT_TRUE(waitForText(run, 15, 18, missingConfig)) << screenText(run.screen);
    typeForThePause(run, "q");
    EXPECT_EQ(waitForExit(run), 1);
    std::vector<std::string> sgrs = sgrParameters(run.screen.received);
    EXPECT_FALSE(sgrs.empty());
    for (const std::string& sgr : sgrs) {
        EXPECT_TRUE(sgr == "0" || sgr.starts_with("0;")) << "ESC [" << sgr << "m does not start from a reset";
        EXPECT_EQ((";" + sgr + ";").find(";1;"), std::string::npos) << "ESC [" << sgr << "m sends bold";
    }
    EXPECT_NE(run.screen.received.find("\x1b[0;91;40m"), std::string::npos) << "light red is SGR 91 on 40";
    EXPECT_NE(run.screen.received.find("\x1b[0;97;40m"), std::string::npos) << "bright white is SGR 97 on 40";
}

// The key that ends the pause is left for whatever reads the terminal next: here the shell.
TEST(Foundation, AKeyEndsThePauseAndIsLeftForTheShell) {
    ScratchDir scratch;
    RunOptions options = kudomaticIn(scratch.path);
    options.program = "/bin/sh";
    // With sh -c, the first argument after the command text becomes $0, so the shell runs the
    // program under test, then prints its status and reads one line from the same terminal.
    options.args = {"-c", "\"$0\"; echo \"status $?\"; read -r key; echo \"key [$key]\"", KUDOMATIC_BINARY};
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 15, 18, missingConfig)) << screenText(run.screen);
    // A key typed before the pause has begun is one already waiting, which does not end it.
    if (tracingAllowed()) {
        // The program is a child of the shell here, so it is the shell's only child that is
        // watched, not run.pid itself.
        ASSERT_TRUE(waitForTimedKeyWait(run, onlyChildOf(run.pid))) << "the pause has begun";
    }
    auto pressed = std::chrono::steady_clock::now();
    sendKeys(run, "x");
    ASSERT_TRUE(waitForText(run, 16, 1, "status 1")) << screenText(run.screen);
    // The limit lies well under the four seconds, so a pause that merely ran out cannot pass for
    // one ended by the key.
    EXPECT_LT(msSince(pressed), 3000) << "the key ended the pause well before its four seconds";
    // Ends the line that the shell is reading. If the program had consumed the x, the shell would
    // print "key []".
    sendKeys(run, "\r");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(hasText(run.screen, 18, 1, "key [x]")) << screenText(run.screen);
    EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore));
}

TEST(Foundation, RedirectedOutputGetsTheFinalScreenAsText) {
    struct Case {
        const char* name;
        Input input;
    };
    const Case cases[] = {{"keyboard on the terminal", Input::terminal}, {"no keyboard", Input::nullDevice}};
    // Both wait out the whole pause, so they run side by side.
    ScratchDir scratch[2];
    // Both runs are started before either is waited for, so the test takes about one pause and not
    // two.
    ProgramRun runs[2];
    for (int i = 0; i < 2; ++i) {
        RunOptions options = kudomaticIn(scratch[i].path);
        options.input = cases[i].input;
        options.output = Output::file;
        startProgram(runs[i], options);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(waitForExit(runs[i]), 1);
        EXPECT_EQ(redirectedOutput(runs[i]), errorScreenText);
        // Input may still come from the terminal in the first case, yet not one byte, not even a
        // cursor or colour command, may be sent to it.
        EXPECT_EQ(bytesFromProgram(runs[i]), 0u) << "nothing drawn on the terminal";
        EXPECT_EQ(modesText(runs[i].modesAfter), modesText(runs[i].modesBefore));
    }
}

TEST(Foundation, CtrlCOnTheErrorScreenIsAKeyboardBreak) {
    ScratchDir scratch;
    ProgramRun run;
    startProgram(run, kudomaticIn(scratch.path));
    ASSERT_TRUE(waitForText(run, 15, 18, missingConfig)) << screenText(run.screen);
    // Keys typed before the break is answered are thrown away, not taken as the answer.
    sendKeys(run,
             "\x03"
             "abc");
    ASSERT_TRUE(waitForText(run, 17, 1, "Hit any key to return to system")) << screenText(run.screen);
    EXPECT_TRUE(hasText(run.screen, 16, 1, "*Break*")) << "written where the cursor was";
    readOutputFor(run, 500);
    EXPECT_TRUE(stillRunning(run)) << "it waits for one key";
    EXPECT_EQ(pressKeyUntilExit(run, "\x1b[A"), 130);  // an arrow key: several bytes, one key
    EXPECT_EQ(screenText(run.screen), errorScreenText + "*Break*\nHit any key to return to system\n")
        << "the key is not echoed";
    expectCleanEnd(run, 18);
}

TEST(Foundation, BreakWithoutKeyboardOrScreenEndsAtOnce) {
    // Interrupted by a signal: with no keyboard on the terminal there is no one to hit a key.
    ScratchDir scratch;
    RunOptions options = kudomaticIn(scratch.path);
    // Input comes from a pipe, so a Ctrl+C typed at the terminal would not reach the program as a
    // key; the signal is sent directly instead.
    options.input = Input::pipe;
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 15, 18, missingConfig)) << screenText(run.screen);
    sendSignal(run, SIGINT);
    EXPECT_EQ(waitForExit(run), 130);
    EXPECT_EQ(screenText(run.screen), errorScreenText + "*Break*\n");
    EXPECT_FALSE(hasText(run.screen, 0, 0, "Hit any key"));
    EXPECT_TRUE(run.screen.cursorVisible);
    EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore));

    // Screen redirected: the break still ends the run, and the text of the last screen shows it.
    ScratchDir other;
    options = kudomaticIn(other.path);
    options.output = Output::file;
    ProgramRun redirected;
    startProgram(redirected, options);
    // With the output in a file there is no text on the terminal to wait for, so the change of its
    // modes is the sign that the program is ready. Ctrl+C sent sooner would meet the terminal's
    // ordinary modes.
    ASSERT_TRUE(waitForModesChanged(redirected)) << "the program takes over the keyboard";
    sendKeys(redirected, "\x03");
    EXPECT_EQ(waitForExit(redirected), 130);
    std::string text = redirectedOutput(redirected);
    EXPECT_NE(text.find("*Break*"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hit any key"), std::string::npos) << text;
    EXPECT_EQ(modesText(redirected.modesAfter), modesText(redirected.modesBefore));
}

TEST(Foundation, SetupInAnyLetterCaseReachesSetup) {
    // Letter case and leading spaces must make no difference.
    for (const char* tail : {"setup", " SETUP", "SeTuP", "   setup"}) {
        SCOPED_TRACE(std::string("command tail [") + tail + "]");
        ScratchDir scratch;
        ProgramRun run;
        startProgram(run, kudomaticIn(scratch.path, {tail}));
        if (waitForText(run, 4, 34, "Question 1 of 10")) {
            // The questionnaire waits for its first answer; Ctrl+C there is a keyboard break.
            EXPECT_TRUE(hasText(run.screen, 2, 6, "Enter required data when prompted below"));
            // The cursor standing visible at the answer field shows that the prompt is ready, so
            // the break is not sent while the screen is still being drawn.
            EXPECT_TRUE(waitForCursor(run, 7, 6) && waitForCursorVisible(run, true)) << screenText(run.screen);
            sendKeys(run, "\x03");
            ASSERT_TRUE(waitForText(run, 0, 1, "Hit any key to return to system")) << screenText(run.screen);
            EXPECT_EQ(pressKeyUntilExit(run, " "), 130);
        } else {
            EXPECT_EQ(waitForExit(run), 0) << "the questionnaire is not there yet: setup ends at once";
        }
        // Searches all the bytes received and not the final screen, so a banner or error that was
        // shown and then cleared is found too.
        EXPECT_EQ(run.screen.received.find("Kudomatic 1.0"), std::string::npos) << "no banner in setup";
        EXPECT_EQ(run.screen.received.find("ERROR:"), std::string::npos) << screenText(run.screen);
        EXPECT_FALSE(run.screen.altScreenUsed);
        EXPECT_TRUE(run.screen.cursorVisible);
        EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore));
    }
}

}  // namespace
