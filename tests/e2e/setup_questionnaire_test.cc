// The setup questionnaire as a SysOp at a terminal meets it: ten screens,
// the answers typed and re-asked, and the kudomat.cfg they leave.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/scratch_dir.h"

namespace {

// Screen columns count from 1, so text after blanks(n) starts in column n + 1.
std::string blanks(int n) { return std::string(n, ' '); }

const std::string title = blanks(5) + "Enter required data when prompted below to create your KUDOMAT.CFG file.";

// Question n is at index n - 1. The lines carry no trailing blanks because they are compared with
// trimmed rows.
const std::string questionLines[10] = {
    blanks(22) + "Enter the name of your Bulletin Board.",
    blanks(16) + "Enter the name of the SysOp of the Bulletin Board.",
    blanks(7) + "Enter the path to USERS.DAT file.   (EX: C:\\TRIBBS\\MWORK\\USERS.DAT)",
    blanks(7) + "Enter the path to MONO bulletin.  (EX: C:\\TRIBBS\\DISPLAY\\BULLET8.BBS)",
    blanks(7) + "Enter the path to ANSI bulletin.  (EX: C:\\TRIBBS\\DISPLAY\\BULLET8.ANS)",
    blanks(6) + "Enter the first line of header.  Maximum of 65 characters and spaces.",
    blanks(6) + "Enter the second line of header.  Maximum of 65 characters and spaces.",
    blanks(18) + "Enter the first Security Level to search for.",
    blanks(18) + "Enter the second Security Level to search for.",
    blanks(18) + "Enter the third Security Level to search for.",
};

// Each number starts ten characters after the one before, so its first digit, not its last, stands
// over the character it counts.
const std::string rulerNumbers = "5         15        25        35        45        55        65";
// 65 characters: a bar at the first, at the fifth and then at every fifth up to the 65th, the
// header's stated maximum.
const std::string rulerBars = "|---|----|----|----|----|----|----|----|----|----|----|----|----|";
const std::string hint = blanks(26) + "If none, <Enter> a blank line.";

// Every cell of the text's columns in the colour.
void expectColour(const ProgramRun& run, int row, int column, int length, int colour) {
    // The last column checked is column + length - 1: the title's 72 characters from column 6 end
    // in column 77.
    for (int c = column; c < column + length; ++c) {
        EXPECT_EQ(pcForegroundOf(run, row, c), colour) << "row " << row << " column " << c;
        EXPECT_EQ(backgroundOf(run.screen, row, c), 0) << "row " << row << " column " << c;
    }
}

// Question n's screen as it stands before anything is typed.
void expectQuestionScreen(const ProgramRun& run, int n) {
    SCOPED_TRACE("question " + std::to_string(n));
    EXPECT_EQ(trimmedRow(run, 1), "");
    EXPECT_EQ(trimmedRow(run, 2), title);
    expectColour(run, 2, 6, 72, 11);
    // A two-digit number gets one blank less in front, so both forms end in column 49: 33 + 16 and
    // 32 + 17.
    std::string counter = blanks(n < 10 ? 33 : 32) + "Question " + std::to_string(n) + " of 10";
    EXPECT_EQ(counter.size(), 49u);
    EXPECT_EQ(trimmedRow(run, 4), counter);
    expectColour(run, 4, n < 10 ? 34 : 33, n < 10 ? 16 : 17, 12);
    const std::string& line = questionLines[n - 1];
    EXPECT_EQ(trimmedRow(run, 6), line);
    // Turns the index into a column counted from 1. Question 1 has 22 blanks, so its first letter
    // is in column 23, and 60 - 23 + 1 gives its 38 characters.
    int firstLetter = static_cast<int>(line.find_first_not_of(' ')) + 1;
    expectColour(run, 6, firstLetter, static_cast<int>(line.size()) - firstLetter + 1, 14);
    // The text ends in column 66 (16 + 50). The trimmed row cannot show blanks after it; only the
    // colour of columns 67 to 70 can.
    if (n == 2) expectColour(run, 6, 67, 4, 14);  // its four trailing blanks are part of it
    if (n == 6 || n == 7) {
        // Question 7's ruler stands one column further right than question 6's, as its answer
        // does: column 9 instead of 8.
        int shift = n == 7 ? 1 : 0;
        EXPECT_EQ(trimmedRow(run, 7), blanks(11 + shift) + rulerNumbers);
        expectColour(run, 7, 12 + shift, 62, 10);
        EXPECT_EQ(trimmedRow(run, 8), blanks(7 + shift) + rulerBars);
        expectColour(run, 8, 8 + shift, 65, 12);
        // The first bar stands where typing begins, "5" and its bar over the fifth character.
        EXPECT_EQ(cellText(run.screen, 8, answerColumnOf(n)), "|");
        EXPECT_EQ(cellText(run.screen, 8, answerColumnOf(n) + 4), "|");
        EXPECT_EQ(cellText(run.screen, 7, answerColumnOf(n) + 4), "5");
        // At question 6 the answer's 65th character is in column 72 (8 + 64), and so is the "6" of
        // "65" (12 + 60).
        EXPECT_EQ(cellText(run.screen, 7, answerColumnOf(n) + 64), "6");
        EXPECT_EQ(trimmedRow(run, 9), "");
    } else if (n == 9 || n == 10) {
        EXPECT_EQ(trimmedRow(run, 7), hint);
        expectColour(run, 7, 27, 30, 14);
        // The blank after the "?" is trimmed from the row; typing starts behind it, in column 27.
        EXPECT_EQ(trimmedRow(run, 8), blanks(24) + "?");
    } else if (n == 8) {
        EXPECT_EQ(trimmedRow(run, 7), blanks(16) + "?");
    } else {
        EXPECT_EQ(trimmedRow(run, 7), "");
    }
    // Anything left over from the question before would show on these rows.
    for (int row = 10; row <= 25; ++row) EXPECT_EQ(trimmedRow(run, row), "") << "row " << row;
    EXPECT_EQ(cursorRow(run.screen), answerRowOf(n));
    EXPECT_EQ(cursorColumn(run.screen), answerColumnOf(n));
    EXPECT_TRUE(run.screen.cursorVisible);
    EXPECT_EQ(run.screen.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

TEST(SetupQuestionnaire, TenScreensAsDrawnAndTheFileTheyWrite) {
    ScratchDir scratch;
    const std::string header2 = "1234567890123456789012345678901234567890123456789012345678901234567890";
    const std::vector<std::string> typed = {
        "The Dusty Modem BBS",
        "Jane Q. Sysop",
        "/srv/bbs/MWORK/USERS.DAT",
        "/srv/bbs/DISPLAY/BULLET8.BBS",
        "/srv/bbs/DISPLAY/BULLET8.ANS",
        "  Members, one, two, three  ",
        header2,
        "20",
        "",
        "-1",
    };
    ProgramRun run;
    startSetup(run, scratch.path);
    for (int n = 1; n <= 10; ++n) {
        ASSERT_TRUE(waitForQuestion(run, n)) << screenText(run.screen);
        expectQuestionScreen(run, n);
        sendKeys(run, typed[n - 1]);
        std::string echo = typed[n - 1];
        if (!echo.empty()) {
            int row = answerRowOf(n), column = answerColumnOf(n);
            int shown = std::min<int>(static_cast<int>(echo.size()), 81 - column);
            ASSERT_TRUE(waitForText(run, row, column, echo.substr(0, shown))) << screenText(run.screen);
            expectColour(run, row, column, shown, 15);
        }
        sendKeys(run, "\r");
    }
    EXPECT_EQ(waitForExit(run), 0);

    // The confirmation stands alone on its screen.
    EXPECT_EQ(screenText(run.screen),
              std::string(11, '\n') + blanks(24) + "A KUDOMAT.CFG file has been created.\n\n" + blanks(5) +
                  "If Kudomatic does not run properly, check the KUDOMAT.CFG file for errors.\n");
    expectColour(run, 12, 25, 36, 10);
    expectColour(run, 14, 6, 74, 11);
    EXPECT_EQ(cursorRow(run.screen), 15);
    EXPECT_EQ(cursorColumn(run.screen), 1);
    EXPECT_TRUE(run.screen.cursorVisible);
    EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore));

    EXPECT_EQ(readFile(scratch.file("kudomat.cfg")), configBytes({{typed.begin(), typed.begin() + 7}, {20, 0, -1}}));
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{"kudomat.cfg"});
}

TEST(SetupQuestionnaire, AnExistingFileIsReplacedWholeAndKeepsItsPermissions) {
    ScratchDir scratch;
    std::string old;
    // Much longer than the new file, so that writing over its start without cutting off the rest
    // would leave old lines behind.
    for (int i = 0; i < 40; ++i) old += "\"an older and much longer configuration line\"\r\n";
    writeFile(scratch.file("kudomat.cfg"), old);
    // 0640 differs from the 0644 that a newly made file gets under the common umask 022, so
    // permissions not carried over would show.
    chmod(scratch.file("kudomat.cfg").c_str(), 0640);
    ProgramRun run;
    startSetup(run, scratch.path);
    const char* answers[10] = {"a", "b", "c", "d", "e", "f", "g", "1", "2", "3"};
    for (int n = 1; n <= 10; ++n) answer(run, n, answers[n - 1]);
    EXPECT_EQ(waitForExit(run), 0);
    // The bytes are spelled out here instead of built with configBytes, so the format is also
    // checked without that helper.
    EXPECT_EQ(readFile(scratch.file("kudomat.cfg")),
              "\"a\"\r\n\"b\"\r\n\"c\"\r\n\"d\"\r\n\"e\"\r\n\"f\"\r\n\"g\"\r\n1\r\n2\r\n3\r\n");
    struct stat status;
    ASSERT_EQ(stat(scratch.file("kudomat.cfg").c_str(), &status), 0);
    // The mask drops the file type from st_mode and keeps the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{"kudomat.cfg"});
}

TEST(SetupQuestionnaire, EnterAloneStoresEmptyTextsAndZeroLevels) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    for (int n = 1; n <= 10; ++n) answer(run, n, "");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(readFile(scratch.file("kudomat.cfg")), configBytes({{"", "", "", "", "", "", ""}, {0, 0, 0}}));
}

TEST(SetupQuestionnaire, WrongNumbersAreAskedAgainBelowTheirRefusal) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    for (int n = 1; n <= 7; ++n) answer(run, n, "x");
    ASSERT_TRUE(waitForQuestion(run, 8));
    // A plain refusal moves the "? " down two rows, one with a message of its own before "Redo
    // from start" three. The cursor waits below follow that: 7, 9, 12, 15, 17.
    sendKeys(run, "12abc\r");
    ASSERT_TRUE(waitForCursor(run, 9, 3)) << screenText(run.screen);
    EXPECT_EQ(trimmedRow(run, 7), blanks(16) + "? 12abc");
    EXPECT_EQ(trimmedRow(run, 8), "Redo from start");
    EXPECT_EQ(trimmedRow(run, 9), "?");
    expectColour(run, 8, 1, 15, 15);  // in the answer's colours
    // One more than 32767, the largest 16-bit signed number.
    sendKeys(run, "32768\r");
    ASSERT_TRUE(waitForCursor(run, 12, 3)) << screenText(run.screen);
    EXPECT_EQ(trimmedRow(run, 9), "? 32768");
    EXPECT_EQ(trimmedRow(run, 10), "Overflow");
    EXPECT_EQ(trimmedRow(run, 11), "Redo from start");
    sendKeys(run, "1.5%\r");
    ASSERT_TRUE(waitForCursor(run, 15, 3)) << screenText(run.screen);
    EXPECT_EQ(trimmedRow(run, 13), "Type mismatch");
    EXPECT_EQ(trimmedRow(run, 14), "Redo from start");
    // Two values where one is asked for get the plain refusal, without a message of their own.
    sendKeys(run, "5,6\r");
    ASSERT_TRUE(waitForCursor(run, 17, 3)) << screenText(run.screen);
    EXPECT_EQ(trimmedRow(run, 16), "Redo from start");
    // Blanks around a number are accepted; the file holds -7.
    sendKeys(run, " -7 \r");

    // Question 9 reads at row 8, column 25: its refusals start on row 9.
    ASSERT_TRUE(waitForQuestion(run, 9));
    // The exponent is understood: 1E6 is read as a million and overflows, where text that is no
    // number would only be asked again.
    sendKeys(run, "1E6\r");
    ASSERT_TRUE(waitForCursor(run, 11, 3)) << screenText(run.screen);
    EXPECT_EQ(trimmedRow(run, 8), blanks(24) + "? 1E6");
    EXPECT_EQ(trimmedRow(run, 9), "Overflow");
    EXPECT_EQ(trimmedRow(run, 10), "Redo from start");
    // A fraction is accepted and stored as a whole number, here 4.
    sendKeys(run, "3.5\r");
    // The smallest 16-bit signed number is still a valid level, though 32768 without the sign was
    // refused.
    answer(run, 10, "-32768");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(readFile(scratch.file("kudomat.cfg")),
              configBytes({{"x", "x", "x", "x", "x", "x", "x"}, {-7, 4, -32768}}));
}

TEST(SetupQuestionnaire, EnoughWrongNumbersScrollTheQuestionAway) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    for (int n = 1; n <= 7; ++n) answer(run, n, "");
    ASSERT_TRUE(waitForQuestion(run, 8));
    // Sent without waiting in between, so only the state after the tenth refusal can be checked.
    for (int i = 0; i < 10; ++i) sendKeys(run, "no\r");
    // Ten refusals put the eleventh "? " on row 27: the rows moved up by three.
    // The cursor stands at row 24 from the ninth on, so wait for the counter to reach row 1.
    ASSERT_TRUE(waitForText(run, 1, 34, "Question 8 of 10")) << screenText(run.screen);
    ASSERT_TRUE(waitForCursor(run, 24, 3)) << screenText(run.screen);
    EXPECT_EQ(trimmedRow(run, 1), blanks(33) + "Question 8 of 10");  // the title is gone
    // Up three rows from row 6, as the first refused answer is from row 7 to row 4.
    EXPECT_EQ(trimmedRow(run, 3), questionLines[7]);
    EXPECT_EQ(trimmedRow(run, 4), blanks(16) + "? no");
    EXPECT_EQ(trimmedRow(run, 23), "Redo from start");
    EXPECT_EQ(trimmedRow(run, 24), "?");
    // Question 8 can still be answered from the bottom row after the scrolling; question 9 then
    // comes on its own screen.
    sendKeys(run, "\r");
    answer(run, 9, "");
    answer(run, 10, "");
    EXPECT_EQ(waitForExit(run), 0);
}

// An answer that ends in column 80 leaves the cursor after it, on its row:
// the refusal comes on the next row, and nothing scrolls before Enter.
TEST(SetupQuestionnaire, ANumberEndingInColumn80IsAskedAgainOnTheRowsBelowIt) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    for (int n = 1; n <= 7; ++n) answer(run, n, "");
    // Question 8 reads from row 7, column 19: 62 characters reach column 80.
    ASSERT_TRUE(waitForQuestion(run, 8));
    // Sent without Enter, so that the cursor can be checked while the answer still stands
    // unfinished: 19 + 61 = 80.
    sendKeys(run, std::string(62, 'x'));
    ASSERT_TRUE(waitForText(run, 7, 19, std::string(62, 'x'))) << screenText(run.screen);
    ASSERT_TRUE(waitForCursor(run, 7, 80)) << screenText(run.screen);
    sendKeys(run, "\r");
    ASSERT_TRUE(waitForCursor(run, 9, 3)) << screenText(run.screen);
    EXPECT_EQ(trimmedRow(run, 8), "Redo from start");
    EXPECT_EQ(trimmedRow(run, 9), "?");
    sendKeys(run, "5\r");

    // Questions 9 and 10 read from row 8, column 27: 54 characters reach column 80.
    for (int n : {9, 10}) {
        SCOPED_TRACE("question " + std::to_string(n));
        ASSERT_TRUE(waitForQuestion(run, n));
        // The last digit differs from the others, so the row also shows that the character in
        // column 80 was kept.
        sendKeys(run, std::string(53, '1') + "2\r");
        ASSERT_TRUE(waitForCursor(run, 11, 3)) << screenText(run.screen);
        EXPECT_EQ(trimmedRow(run, 8), blanks(24) + "? " + std::string(53, '1') + "2");
        EXPECT_EQ(trimmedRow(run, 9), "Overflow");
        EXPECT_EQ(trimmedRow(run, 10), "Redo from start");
        EXPECT_EQ(trimmedRow(run, 11), "?");
        // Question 10 stays on row 11; the Enter after the loop answers it. Only question 9 goes
        // on to the bottom row.
        if (n == 10) break;
        // Refusals take the "? " down to row 24; an answer from there to
        // column 80 scrolls nothing until Enter, which then scrolls once for
        // each of its two line breaks.
        struct Refusal {
            const char* typed;
            int askedOnRow;
        } refusals[] = {{"no", 13}, {"32768", 16}, {"32768", 19}, {"32768", 22}, {"no", 24}};
        for (const Refusal& refusal : refusals) {
            sendKeys(run, std::string(refusal.typed) + "\r");
            ASSERT_TRUE(waitForCursor(run, refusal.askedOnRow, 3)) << screenText(run.screen);
        }
        // 78 characters from column 3 end in column 80 (3 + 77).
        sendKeys(run, std::string(78, 'x'));
        ASSERT_TRUE(waitForText(run, 24, 3, std::string(78, 'x'))) << screenText(run.screen);
        ASSERT_TRUE(waitForCursor(run, 24, 80)) << screenText(run.screen);
        EXPECT_EQ(trimmedRow(run, 2), title) << "scrolled before Enter";
        sendKeys(run, "\r");
        ASSERT_TRUE(waitForText(run, 23, 1, "Redo from start")) << screenText(run.screen);
        ASSERT_TRUE(waitForCursor(run, 24, 3)) << screenText(run.screen);
        // Two rows up from row 4. The answer has likewise gone from row 24 to 22, with the refusal
        // on 23 and the new "? " on 24.
        EXPECT_EQ(trimmedRow(run, 2), blanks(33) + "Question 9 of 10");
        EXPECT_EQ(trimmedRow(run, 22), "? " + std::string(78, 'x'));
        EXPECT_EQ(trimmedRow(run, 24), "?");
        sendKeys(run, "\r");
    }
    sendKeys(run, "\r");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(readFile(scratch.file("kudomat.cfg")), configBytes({{"", "", "", "", "", "", ""}, {5, 0, 0}}));
}

// A path written the DOS way, as the questions' own examples are, would
// name one file in the working directory: Enter does not take it at
// questions 3 to 5. The bell sounds, the answer stays to be mended, the cursor
// where it was, and row 12, which no question uses, says why. The other texts
// take a backslash as any character.
TEST(SetupQuestionnaire, ADosPathIsNotTakenAndStaysToBeMended) {
    const std::string reason = "A DOS path; on Linux a path has no drive letter, and / between its parts";
    const std::string dosPaths[] = {"C:\\TRIBBS\\MWORK\\USERS.DAT", "\\TRIBBS\\DISPLAY\\BULLET8.BBS", "C:BULLET8.ANS"};
    const std::string linuxPaths[] = {"/srv/bbs/USERS.DAT", "/srv/bbs/BULLET8.BBS", "/srv/bbs/BULLET8.ANS"};
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    answer(run, 1, "Back\\Slash BBS");
    answer(run, 2, "C:ook");
    for (int n = 3; n <= 5; ++n) {
        SCOPED_TRACE("question " + std::to_string(n));
        const std::string& typed = dosPaths[n - 3];
        const int end = answerColumnOf(n) + int(typed.size());
        ASSERT_TRUE(waitForQuestion(run, n));
        sendKeys(run, typed);
        ASSERT_TRUE(waitForCursor(run, answerRowOf(n), end)) << screenText(run.screen);
        int bellsBefore = run.screen.bells;
        sendKeys(run, "\r");
        ASSERT_TRUE(waitForText(run, 12, 8, reason)) << screenText(run.screen);
        EXPECT_EQ(run.screen.bells, bellsBefore + 1);
        expectColour(run, 12, 8, int(reason.size()), 12);
        EXPECT_EQ(trimmedRow(run, 4), blanks(33) + "Question " + std::to_string(n) + " of 10");
        EXPECT_EQ(trimmedRow(run, answerRowOf(n)), blanks(answerColumnOf(n) - 1) + typed);
        EXPECT_EQ(cursorRow(run.screen), answerRowOf(n));
        EXPECT_EQ(cursorColumn(run.screen), end);
        // Mended in place: typed on, it stands in the answer's colour.
        sendKeys(run, std::string(typed.size(), '\x7f') + linuxPaths[n - 3]);
        ASSERT_TRUE(waitForText(run, answerRowOf(n), answerColumnOf(n), linuxPaths[n - 3] + " "))
            << screenText(run.screen);
        expectColour(run, answerRowOf(n), answerColumnOf(n), int(linuxPaths[n - 3].size()), 15);
        sendKeys(run, "\r");
    }
    answer(run, 6, "C:\\HEAD");
    answer(run, 7, "two");
    answer(run, 8, "20");
    answer(run, 9, "");
    answer(run, 10, "");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(readFile(scratch.file("kudomat.cfg")),
              configBytes({{"Back\\Slash BBS", "C:ook", linuxPaths[0], linuxPaths[1], linuxPaths[2], "C:\\HEAD", "two"},
                           {20, 0, 0}}));
}

// What a field line cannot carry is refused with the bell in every text
// answer; in a number it is a character like any other: asked again. Ctrl+Z
// enters byte 26, which would end kudomat.cfg's data at that text and leave
// the board's next run without its levels. ◙ and ♪ are the glyphs of bytes 10
// and 13: taken into a text, they would be a line end inside kudomat.cfg's
// line and inside both bulletins' header.
TEST(SetupQuestionnaire, WhatAFieldLineCannotCarryIsRefusedInTextsWithTheBell) {
    struct Case {
        const char* what;
        const char* typed;
        const char* shown;   // on the answer's row, from where typing began
        const char* answer;  // as kudomat.cfg keeps it
        int bells;
        const char* inANumber;  // typed at question 8 and asked again; nullptr: not tried
        int16_t level;
    };
    const Case cases[] = {
        {"a double quote", "say \"hi\"!", "say hi!", "say hi!", 2, "\"5\"", 5},
        {"a Ctrl+Z",
         "A\x1a"
         "B",
         "AB ", "AB", 1, "20\x1a", 20},
        {"the glyphs of the line ends",
         "a\xe2\x97\x99"
         "b\xe2\x99\xaa"
         "c",
         "abc ", "abc", 2, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        ProgramRun run;
        startSetup(run, scratch.path);
        for (int n = 1; n <= 7; ++n) {
            ASSERT_TRUE(waitForQuestion(run, n));
            int bellsBefore = run.screen.bells;
            sendKeys(run, c.typed);
            ASSERT_TRUE(waitForText(run, answerRowOf(n), answerColumnOf(n), c.shown)) << screenText(run.screen);
            EXPECT_EQ(run.screen.bells, bellsBefore + c.bells) << "question " << n;
            sendKeys(run, "\r");
        }
        std::string level = std::to_string(c.level);
        if (c.inANumber) {
            ASSERT_TRUE(waitForQuestion(run, 8));
            sendKeys(run, std::string(c.inANumber) + "\r");
            ASSERT_TRUE(waitForText(run, 8, 1, "Redo from start")) << screenText(run.screen);
            sendKeys(run, level + "\r");
        } else {
            answer(run, 8, level);
        }
        answer(run, 9, "");
        answer(run, 10, "");
        EXPECT_EQ(waitForExit(run), 0);
        std::string a = c.answer;
        EXPECT_EQ(readFile(scratch.file("kudomat.cfg")), configBytes({{a, a, a, a, a, a, a}, {c.level, 0, 0}}));
    }
}

TEST(SetupQuestionnaire, ScriptedThroughAPipe) {
    // Every line end a script may use; the typed bytes are the characters.
    const std::string script =
        "Pipe BBS\nSys Op\r\n/bbs/USERS.DAT\r/bbs/BULLET8.BBS\n/bbs/BULLET8.ANS\n"
        "Header one\nHeader \x82two\n10\n\n-3\n";
    for (Output output : {Output::terminal, Output::file}) {
        ScratchDir scratch;
        ProgramRun run;
        startSetup(run, scratch.path, Input::pipe, output);
        sendKeys(run, script);
        closeInput(run);
        EXPECT_EQ(waitForExit(run), 0);
        EXPECT_EQ(readFile(scratch.file("kudomat.cfg")),
                  configBytes({{"Pipe BBS", "Sys Op", "/bbs/USERS.DAT", "/bbs/BULLET8.BBS", "/bbs/BULLET8.ANS",
                                "Header one", "Header \x82two"},
                               {10, 0, -3}}));
        std::string finalScreen = std::string(11, '\n') + blanks(24) + "A KUDOMAT.CFG file has been created.\n\n" +
                                  blanks(5) +
                                  "If Kudomatic does not run properly, check the KUDOMAT.CFG file for errors.\n";
        if (output == Output::file) EXPECT_EQ(redirectedOutput(run), finalScreen);
        else EXPECT_EQ(screenText(run.screen), finalScreen);
    }
}

}  // namespace
