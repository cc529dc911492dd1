// What a cron job, a log or a script gets from every end of a run: the
// cause once and whole on standard error when that is not the terminal (the
// final screen cuts a long cause over two rows), how a run was broken off,
// and a final screen that cannot be written said on standard error with
// exit status 1.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/small_disk.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const std::string missingConfig = "Cannot open kudomat.cfg for reading: No such file or directory";

// A user file path well beyond one row of the screen.
const std::string longPath =
    "a-directory-whose-name-alone-is-longer-than-half-of-a-screen-row/"
    "and-a-second-one-as-long-as-that/USERS.DAT";

std::vector<BoardUser> someUsers() { return {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}}; }

void makeGoodBoard(const ScratchDir& board) {
    writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
    writeFile(board.file("USERS.DAT"), userFileBytes(someUsers()));
}

std::vector<BulletinRow> someRows() { return {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}}; }

TEST(RunEndReport, TheCauseWholeOnStandardErrorWhenThatIsNotTheTerminal) {
    ScratchDir board;
    BoardConfig config;
    config.userFilePath = longPath;
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    RunOptions options = kudomaticIn(board.path);
    options.output = Output::file;
    options.errors = Output::file;
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForModesChanged(run)) << "the program takes over the keyboard";
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    std::string cause = "Cannot open user file " + longPath + ": No such file or directory";
    ASSERT_GT(cause.size(), 80u);
    EXPECT_EQ(redirectedErrors(run), "kudomatic: " + cause + "\n") << "once, whole, as Unix tools say it";
    std::string screen = redirectedOutput(run);
    EXPECT_EQ(screen.find(cause), std::string::npos) << "the final screen cuts it over two rows:\n" << screen;
    EXPECT_NE(screen.find("ERROR: Please check KUDOMAT.CFG file for errors."), std::string::npos) << screen;
    EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore));
}

// A cause longer than a row is broken between words, the last column of a
// row so broken left empty; a word longer than a row (a path) is cut where
// the row ends.
TEST(RunEndReport, ALongCauseWrapsBetweenWordsOnTheErrorScreen) {
    struct Case {
        std::string config;
        std::vector<std::string> rows;  // from row 15 on
    };
    BoardConfig longUserFilePath;
    longUserFilePath.userFilePath = longPath;
    std::string lineFeedsOnly;
    for (char c : configBytes(BoardConfig{}))
        if (c != '\r') lineFeedsOnly += c;
    const Case cases[] = {
        {lineFeedsOnly,
         {"kudomat.cfg's lines end with LF alone; they must end with CR LF (kudomatic", "setup writes them so)"}},
        {configBytes(longUserFilePath),
         {"Cannot open user file", "a-directory-whose-name-alone-is-longer-than-half-of-a-screen-row/and-a-second-on",
          "e-as-long-as-that/USERS.DAT: No such file or directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[0]);
        ScratchDir board;
        writeFile(board.file("kudomat.cfg"), c.config);
        ProgramRun run;
        startProgram(run, kudomaticIn(board.path));
        ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
        for (size_t i = 0; i <= c.rows.size(); ++i) {
            std::string row = rowText(run.screen, 15 + int(i));
            row.erase(row.find_last_not_of(' ') + 1);
            EXPECT_EQ(row, i < c.rows.size() ? c.rows[i] : "") << "row " << 15 + i << "\n" << screenText(run.screen);
        }
        EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    }
}

TEST(RunEndReport, EveryEndSaysOnStandardErrorHowItEnded) {
    struct Case {
        const char* what;
        bool board;        // a good board, else a directory without kudomat.cfg
        bool setup;        // kudomatic SETUP, broken off at its first question
        const char* keys;  // typed on the error screen or at the question
        int signal;        // sent there
        int status;
        std::string errors;
    };
    const Case cases[] = {
        {"a good run", true, false, "", 0, 0, ""},
        {"a failed run ended by a key", false, false, " ", 0, 1, "kudomatic: " + missingConfig + "\n"},
        {"a failed run broken off with Ctrl+C", false, false, "\x03", 0, 130,
         "kudomatic: " + missingConfig + "\nkudomatic: Broken off by a keyboard break (Ctrl+C)\n"},
        {"a failed run ended by SIGTERM", false, false, "", SIGTERM, 128 + SIGTERM,
         "kudomatic: " + missingConfig + "\nkudomatic: Ended by SIGTERM\n"},
        {"a failed run ended by SIGHUP", false, false, "", SIGHUP, 128 + SIGHUP,
         "kudomatic: " + missingConfig + "\nkudomatic: Ended by SIGHUP\n"},
        {"setup broken off with Ctrl+C", false, true, "\x03", 0, 130,
         "kudomatic: Broken off by a keyboard break (Ctrl+C)\n"},
        {"setup ended by SIGTERM", false, true, "", SIGTERM, 128 + SIGTERM, "kudomatic: Ended by SIGTERM\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir board;
        if (c.board) makeGoodBoard(board);
        RunOptions options =
            kudomaticIn(board.path, c.setup ? std::vector<std::string>{"setup"} : std::vector<std::string>{});
        options.errors = Output::file;
        ProgramRun run;
        startProgram(run, options);
        if (c.board) {
            EXPECT_EQ(waitForExit(run), c.status);
        } else {
            ASSERT_TRUE(c.setup ? waitForQuestion(run, 1) : waitForText(run, 15, 18, missingConfig))
                << screenText(run.screen);
            if (c.signal) sendSignal(run, c.signal);
            if (*c.keys) sendKeys(run, c.keys);
            int status = c.signal          ? waitForExit(run)
                         : c.status == 130 ? hitAnyKeyAfterBreak(run)
                                           : pressKeyUntilExit(run, " ");
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(redirectedErrors(run), c.errors);
        expectTerminalGivenBack(run);
    }
}

// A good run whose final screen cannot be written: said on standard error,
// exit status 1, and the bulletins stay written.
void expectUnwrittenScreenSaid(const ScratchDir& board, RunOptions options, const std::string& reason) {
    options.errors = Output::file;
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 1);
    EXPECT_EQ(redirectedErrors(run), "kudomatic: Cannot write the final screen to standard output: " + reason + "\n");
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(BoardConfig{}, someRows()));
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(BoardConfig{}, someRows()));
    EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore));
}

TEST(RunEndReport, AFinalScreenIntoAPipeThatNobodyReads) {
    ScratchDir board;
    makeGoodBoard(board);
    RunOptions options = kudomaticIn(board.path);
    options.output = Output::closedPipe;
    expectUnwrittenScreenSaid(board, options, "Broken pipe");
}

TEST(RunEndReport, AFinalScreenOnAFullDisk) {
    ScratchDir board;
    SmallDisk disk(board.file("disk"), 16 * 1024);
    if (!disk.mounted) GTEST_SKIP() << disk.whyNot << "; the full disk is not tried";
    makeGoodBoard(board);
    fillDisk(disk);
    RunOptions options = kudomaticIn(board.path);
    options.output = Output::file;
    options.outputPath = board.file("disk/last-run.txt");
    expectUnwrittenScreenSaid(board, options, "No space left on device");
}

// A run broken off whose final screen goes to a full disk: the break is
// what ended it, and its status says so; the lost screen is said as well.
TEST(RunEndReport, ABreakWhoseFinalScreenFindsTheDiskFullEndsAsABreak) {
    ScratchDir board;
    RunOptions options = kudomaticIn(board.path);
    options.output = Output::file;
    options.outputPath = "/dev/full";
    options.errors = Output::file;
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForModesChanged(run)) << "the program takes over the keyboard";
    sendKeys(run, "\x03");
    EXPECT_EQ(waitForExit(run), 130);
    // Whether the break came before the error screen or at it is the machine's speed.
    const std::string errors = redirectedErrors(run);
    EXPECT_NE(errors.find("kudomatic: Broken off by a keyboard break (Ctrl+C)\n"), std::string::npos) << errors;
    EXPECT_TRUE(
        errors.ends_with("kudomatic: Cannot write the final screen to standard output: No space left on "
                         "device\n"))
        << errors;
    EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore));
}

}  // namespace
