// Terminals other than 80 x 25, and one resized during a run. The screens
// never use row 25, so a smaller terminal must not stop a board's nightly
// run: the part of the screen that fits is shown, the terminal never wraps
// or scrolls by itself, a resize redraws in full, and the files come out
// exactly as on a full-size terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20},
                                      {"BOB", "OSLO", 30},
                                      {"CY", "LIMA", 5},
                                      {"DEE", "\x82VORA", 20}};

void makeBoard(const ScratchDir& board) {
    writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
}

// The rows and columns of a screen, each row with its trailing blanks.
std::vector<std::string> rowsOf(const TerminalScreen& screen) {
    std::vector<std::string> rows;
    for (int row = 1; row <= rowCount(screen); ++row) rows.push_back(rowText(screen, row));
    return rows;
}

// Until the terminal shows these rows with the cursor at (row, column): a
// redraw arrives in pieces, and only its last one puts the cursor back.
bool waitForWholeScreen(ProgramRun& run, const std::vector<std::string>& rows, int row, int column) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patientMs);
    while (rowsOf(run.screen) != rows || cursorRow(run.screen) != row || cursorColumn(run.screen) != column) {
        if (!stillRunning(run) || std::chrono::steady_clock::now() > deadline) return false;
        readOutputFor(run, 10);
    }
    return true;
}

// The first `columns` characters (UTF-8) of a row.
std::string leftPart(const std::string& row, int columns) {
    size_t at = 0;
    for (int c = 0; c < columns && at < row.size(); ++c) do
            ++at;
        while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80);
    return row.substr(0, at);
}

// A terminal of `columns` shows the top-left part of the full screen, and
// blanks beyond it.
void expectTopLeftOf(const std::vector<std::string>& sized, int columns, const std::vector<std::string>& full) {
    for (size_t row = 1; row <= sized.size(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const std::string& shown = sized[row - 1];
        if (row > full.size()) {
            EXPECT_EQ(shown, std::string(size_t(columns), ' '));
        } else if (columns <= 80) {
            EXPECT_EQ(shown, leftPart(full[row - 1], columns));
        } else {
            EXPECT_EQ(shown, full[row - 1] + std::string(size_t(columns - 80), ' '));
        }
    }
}

struct Outcome {
    int status = -1;
    std::vector<std::string> rows;
    std::string plain, ansi;
};

Outcome bulletinRunOn(int rows, int columns) {
    ScratchDir board;
    makeBoard(board);
    ProgramRun run;
    RunOptions options = kudomaticIn(board.path);
    options.rows = rows;
    options.columns = columns;
    startProgram(run, options);
    Outcome outcome;
    outcome.status = waitForExit(run);
    expectTerminalGivenBack(run);
    outcome.rows = rowsOf(run.screen);
    outcome.plain = readFile(board.file("BULLET8.BBS"));
    outcome.ansi = readFile(board.file("BULLET8.ANS"));
    EXPECT_EQ(cursorRow(run.screen), std::min(20, rows)) << "below the last line, or as far as the terminal goes";
    return outcome;
}

TEST(TerminalSize, TheBulletinRunOnSmallerAndLargerTerminals) {
    Outcome full = bulletinRunOn(25, 80);
    ASSERT_EQ(full.status, 0);
    ASSERT_TRUE(full.rows[0].find("Kudomatic 1.0") != std::string::npos);
    struct Size {
        int rows, columns;
    };
    for (Size size : {Size{24, 80}, Size{20, 60}, Size{12, 40}, Size{5, 20}, Size{43, 132}}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        Outcome sized = bulletinRunOn(size.rows, size.columns);
        EXPECT_EQ(sized.status, 0);
        EXPECT_EQ(sized.plain, full.plain);
        EXPECT_EQ(sized.ansi, full.ansi);
        ASSERT_EQ(int(sized.rows.size()), size.rows);
        expectTopLeftOf(sized.rows, size.columns, full.rows);
    }
}

TEST(TerminalSize, TheErrorScreenOn80x24) {
    ScratchDir board;
    ProgramRun run;
    RunOptions options = kudomaticIn(board.path);
    options.rows = 24;
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 15, 18, "Cannot open kudomat.cfg for reading")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectTerminalGivenBack(run);
    expectErrorScreen(run, "Cannot open kudomat.cfg for reading: No such file or directory");
    EXPECT_TRUE(hasText(run.screen, 1, 1, std::string(80, ' '))) << "nothing scrolled";
}

TEST(TerminalSize, SetupOn80x24) {
    ScratchDir board;
    ProgramRun run;
    RunOptions options = kudomaticIn(board.path, {"setup"});
    options.rows = 24;
    startProgram(run, options);
    for (int n = 1; n <= 10; ++n) answer(run, n, n < 8 ? "text " + std::to_string(n) : std::to_string(n));
    ASSERT_TRUE(waitForText(run, 12, 25, "A KUDOMAT.CFG file has been created.")) << screenText(run.screen);
    EXPECT_EQ(waitForExit(run), 0);
    expectTerminalGivenBack(run);
    EXPECT_EQ(readFile(board.file("kudomat.cfg")),
              configBytes(
                  ConfigAnswers{{"text 1", "text 2", "text 3", "text 4", "text 5", "text 6", "text 7"}, {8, 9, 10}}));
}

// Resized twice while the scan runs: the end shows the whole status screen
// at the top left of the final size, and the bulletins are the same.
TEST(TerminalSize, ResizedDuringTheScan) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the resizes cannot be placed";
    ScratchDir board;
    writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
    writeSparseUserFile(board.file("USERS.DAT"), uint64_t(1) << 20, 1 << 20, users[0]);
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
    ASSERT_TRUE(holdAt(run, {CallKind::reading, "/USERS.DAT", 20}));
    resize(run, 20, 60);
    ASSERT_TRUE(holdAt(run, {CallKind::reading, "/USERS.DAT", 200}));
    resize(run, 30, 100);
    releaseProgram(run);
    EXPECT_EQ(waitForExit(run), 0);
    expectTerminalGivenBack(run);
    std::vector<std::string> rows = rowsOf(run.screen);
    EXPECT_TRUE(hasText(run.screen, 1, 18, "Kudomatic 1.0 - TriBBS User Bulletin Generator")) << screenText(run.screen);
    EXPECT_TRUE(hasText(run.screen, 9, 26, "Searching for Security Level: 20"));
    EXPECT_TRUE(hasText(run.screen, 7, 34, "Total Users: 1048576"));
    EXPECT_TRUE(hasText(run.screen, 10, 27, "# Found = 1"));
    EXPECT_TRUE(hasText(run.screen, 18, 32, "Creating MONO screen."));
    for (int row = 20; row <= 30; ++row) EXPECT_EQ(rows[size_t(row - 1)], std::string(100, ' ')) << row;
}

// A question waits for its answer as long as it takes: shrunk so far that
// the question is cut away, then grown again, the terminal shows it whole.
TEST(TerminalSize, ResizedAtASetupQuestion) {
    ScratchDir board;
    ProgramRun run;
    startSetup(run, board.path);
    answer(run, 1, "My BBS");
    ASSERT_TRUE(waitForQuestion(run, 2));
    sendKeys(run, "Jo");
    ASSERT_TRUE(waitForText(run, answerRowOf(2), answerColumnOf(2), "Jo"));
    std::vector<std::string> before = rowsOf(run.screen);
    resize(run, 4, 30);
    readOutputFor(run, 100);
    resize(run, 25, 80);
    EXPECT_TRUE(waitForWholeScreen(run, before, answerRowOf(2), answerColumnOf(2) + 2))
        << screenText(run.screen) << "cursor at " << cursorRow(run.screen) << ", " << cursorColumn(run.screen);
    sendKeys(run, "\x03");
    EXPECT_EQ(hitAnyKeyAfterBreak(run), 130);
}

}  // namespace
