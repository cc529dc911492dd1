// Line input on a real terminal: every key of the key table in the forms an
// xterm or a VT220 sends it, typed at the setup questions, and the line it
// leaves in kudomat.cfg; the echo, the cursor and the bell as a user sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/scratch_dir.h"

namespace {

// Drives the setup questionnaire through a terminal emulator and judges line editing by what it
// leaves behind: the bytes of the configuration file, and the emulator's cells, cursor and bell
// count. The key table is typed in batches, one setup run per batch; the other tests take a run
// each and stop in the middle of a line to look at the screen. A run goes from its start to
// question 1, then keys, then a wait for their visible effect. It ends either with the remaining
// questions answered, after which the file is read, or with Ctrl+C when only the screen matters.
const std::string home = "\x1b[H", end = "\x1b[F", left = "\x1b[D", right = "\x1b[C", ins = "\x1b[2~";

// The two strings differ in encoding: keys are the bytes a terminal sends, UTF-8 included, while
// line holds one CP437 byte per character, without the quotes around it in the file. Typed C3 A9
// is therefore expected as 82.
struct KeyCase {
    const char* name;
    std::string keys;
    std::string line;  // as kudomat.cfg holds it
};

// Built from the key constants, which must stay defined above it because objects at namespace
// scope are initialised in order of definition. Literals are split where a hex escape meets a
// letter such as a or d, which would otherwise be read as another hex digit. Example: "abcd" and
// two Lefts put the cursor on c, Backspace removes the b before it, and "acd" remains.
const std::vector<KeyCase> keyCases = {
    {"typing", "abc", "abc"},
    {"overwrite after Home", "abc" + home + "X", "Xbc"},
    {"Home as CSI 1~", "abc\x1b[1~X", "Xbc"},
    {"Home as CSI 7~", "abc\x1b[7~X", "Xbc"},
    {"Home as SS3 H", "abc\x1bOHX", "Xbc"},
    {"Home as Ctrl+K", "abc\x0bX", "Xbc"},
    {"End as CSI F", "abc" + home + end + "d", "abcd"},
    {"End as CSI 4~", "abc" + home + "\x1b[4~d", "abcd"},
    {"End as CSI 8~", "abc" + home + "\x1b[8~d", "abcd"},
    {"End as SS3 F", "abc" + home + "\x1bOFd", "abcd"},
    {"End as Ctrl+N",
     "abc" + home +
         "\x0e"
         "d",
     "abcd"},
    {"Left as CSI D", "abc" + left + "X", "abX"},
    {"Left as SS3 D", "abc\x1bODX", "abX"},
    {"Left as Ctrl+]", "abc\x1dX", "abX"},
    {"Left at the start", "a" + home + left + "X", "X"},
    {"Right as CSI C", "abc" + home + right + "X", "aXc"},
    {"Right as SS3 C", "abc" + home + "\x1bOCX", "aXc"},
    {"Right as Ctrl+Backslash", "abc" + home + "\x1cX", "aXc"},
    {"Right at the end enters a blank", "ab" + right + right + "c", "ab  c"},
    {"Backspace as 127", "abc\x7f", "ab"},
    {"Backspace as Ctrl+H", "abc\x08", "ab"},
    {"Backspace at the start deletes under the cursor", "abc" + home + "\x7f", "bc"},
    {"Backspace in the middle", "abcd" + left + left + "\x7f", "acd"},
    {"Del", "abc" + home + "\x1b[3~", "bc"},
    {"Del at the end", "abc\x1b[3~", "abc"},
    {"Ctrl+Left as CSI 1;5D", "foo bar\x1b[1;5DX", "foo Xar"},
    {"Ctrl+Left as Ctrl+B", "foo bar\x02\x02X", "Xoo bar"},
    {"Ctrl+Right as CSI 1;5C", "foo bar" + home + "\x1b[1;5CX", "foo Xar"},
    {"Ctrl+Right as Ctrl+F", "foo, bar" + home + "\x06X", "foo, Xar"},
    {"Ctrl+End as CSI 1;5F", "abcdef" + home + right + "\x1b[1;5F", "a"},
    {"Ctrl+End as CSI 4;5~", "abcdef" + home + right + "\x1b[4;5~", "a"},
    {"Ctrl+End as CSI 8;5~", "abcdef" + home + right + "\x1b[8;5~", "a"},
    {"Ctrl+End as Ctrl+E", "abcdef" + home + right + "\x05", "a"},
    {"Esc as Ctrl+U", "abc\x15x", "x"},
    {"Ins", "abc" + home + ins + "XY", "XYabc"},
    {"Ins as Ctrl+R", "abc" + home + "\x12XY", "XYabc"},
    {"Ins twice", "abc" + home + ins + ins + "X", "Xbc"},
    {"an arrow ends insert mode", "abc" + home + ins + right + "X", "aXc"},
    {"Backspace keeps insert mode", "abc" + left + ins + "\x7fX", "aXc"},
    {"Ctrl+J ends insert mode and is ignored", "abc" + home + ins + "\nX", "Xbc"},
    {"Tab", "ab\tc", "ab      c"},
    {"Tab as Ctrl+I overwriting", "abcdefghij" + home + "\x09", "        ij"},
    {"Tab inserting", "abc" + home + ins + "\t", "        abc"},
    // Ctrl+Z's byte 26 would end kudomat.cfg's data: refused in these texts, as a double quote is.
    {"Ctrl letters that enter their character", "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a",
     "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19"},
    {"keys that are ignored", "a\x07\x0c\x14\x1b[A\x1b[B\x1bOA\x1bOB\x1bOP\x1b[15~\x1b[1;2D\x1b[200~b", "ab"},
    {"blanks as typed", "  x  ", "  x  "},
    {"UTF-8 typed",
     "caf\xc3\xa9 \xc3\x87"
     "a",
     "caf\x82 \x80"
     "a"},
    {"a character CP437 lacks",
     "a\xe2\x82\xac"
     "b",
     "ab"},
};

// Types up to seven cases at questions 1 to 7 of one setup, and checks the
// lines that kudomat.cfg holds for them.
void runKeyCases(const KeyCase* cases, int count) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    // Questions beyond the batch get an empty answer, since the file is checked only after a setup
    // that went through all ten.
    for (int n = 1; n <= 10; ++n) answer(run, n, n <= count ? cases[n - 1].keys : "");
    // A failed ASSERT leaves only this helper, so the caller's loop still goes on to the next
    // batch.
    ASSERT_EQ(waitForExit(run), 0) << screenText(run.screen);
    std::string file = readFile(scratch.file("kudomat.cfg"));
    for (int n = 1; n <= count; ++n) {
        size_t lineEnd = file.find("\r\n");
        // Without this stop, npos + 2 would wrap round to 1 and the erase below would cut a single
        // byte, misaligning the later cases.
        ASSERT_NE(lineEnd, std::string::npos);
        EXPECT_EQ(file.substr(0, lineEnd), "\"" + cases[n - 1].line + "\"") << cases[n - 1].name;
        // Dropping the line with its CR LF keeps the next case's line at the front of the string.
        file.erase(0, lineEnd + 2);
    }
}

TEST(LineInputKeys, EveryKeyInItsTerminalForms) {
    // The last batch may be short: 48 cases make six runs of seven and one of six.
    for (size_t i = 0; i < keyCases.size(); i += 7)
        runKeyCases(&keyCases[i], static_cast<int>(std::min<size_t>(7, keyCases.size() - i)));
}

TEST(LineInputKeys, ALoneEscErasesTheLineAndEndsInsertMode) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    ASSERT_TRUE(waitForQuestion(run, 1));
    sendKeys(run, "abcdef" + ins);
    // Insert mode has to be seen on first; the underline expected after Esc is also the shape a
    // line starts with, and would prove nothing.
    ASSERT_TRUE(waitForCursorShape(run, VTERM_PROP_CURSORSHAPE_BLOCK));
    sendKeys(run, "\x1b");
    // Esc is also the first byte of the arrow and Home sequences, so nothing more is typed until
    // the erased line shows that it was taken as a key of its own.
    ASSERT_TRUE(waitForText(run, 7, 1, std::string(20, ' '))) << screenText(run.screen);
    EXPECT_TRUE(waitForCursor(run, 7, 6));
    // The shape is the evidence that Esc ended insert mode. The "zy" in the file is not, because
    // Home ends that mode too.
    EXPECT_TRUE(waitForCursorShape(run, VTERM_PROP_CURSORSHAPE_UNDERLINE));
    sendKeys(run, "xy" + home + "z\r");
    for (int n = 2; n <= 10; ++n) answer(run, n, "");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(readFile(scratch.file("kudomat.cfg")).substr(0, 6), "\"zy\"\r\n");
}

TEST(LineInputKeys, TheCursorShowsTheModeWhileALineIsRead) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    ASSERT_TRUE(waitForQuestion(run, 1));
    EXPECT_TRUE(run.screen.cursorVisible);
    EXPECT_EQ(run.screen.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    sendKeys(run, "ab" + ins);
    EXPECT_TRUE(waitForCursorShape(run, VTERM_PROP_CURSORSHAPE_BLOCK));
    sendKeys(run, "\x12");  // Ctrl+R
    EXPECT_TRUE(waitForCursorShape(run, VTERM_PROP_CURSORSHAPE_UNDERLINE));
    sendKeys(run, ins);
    EXPECT_TRUE(waitForCursorShape(run, VTERM_PROP_CURSORSHAPE_BLOCK));
    // Home does two things here: it ends insert mode and returns the cursor to column 6, where the
    // answer starts.
    sendKeys(run, home);
    EXPECT_TRUE(waitForCursorShape(run, VTERM_PROP_CURSORSHAPE_UNDERLINE));
    EXPECT_TRUE(waitForCursor(run, 7, 6));
    // Question 1 is left in insert mode on purpose, so that the underline at question 2 shows a
    // reset and not a leftover.
    sendKeys(run, ins);
    EXPECT_TRUE(waitForCursorShape(run, VTERM_PROP_CURSORSHAPE_BLOCK));
    sendKeys(run, "\r");
    ASSERT_TRUE(waitForQuestion(run, 2));
    EXPECT_TRUE(waitForCursorShape(run, VTERM_PROP_CURSORSHAPE_UNDERLINE));  // each line starts in overwrite
    sendKeys(run, "\x03");
    EXPECT_EQ(hitAnyKeyAfterBreak(run), 130);
}

TEST(LineInputKeys, TheEchoWrapsAtColumn80AndWhatIsDeletedIsBlanked) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    ASSERT_TRUE(waitForQuestion(run, 1));
    std::string typed;
    for (int i = 0; i < 80; ++i) typed += char('a' + i % 26);
    sendKeys(run, typed);
    // The answer starts in column 6, so 75 characters fill row 7 and the other five take columns 1
    // to 5 of row 8.
    ASSERT_TRUE(waitForCursor(run, 8, 6)) << screenText(run.screen);
    EXPECT_EQ(rowText(run.screen, 7).substr(5), typed.substr(0, 75));
    EXPECT_EQ(trimmedRow(run, 8), typed.substr(75));
    // Of 80 characters 78 go, which takes the cursor back over the wrap and leaves "ab" in columns
    // 6 and 7.
    for (int i = 0; i < 78; ++i) sendKeys(run, "\x7f");
    ASSERT_TRUE(waitForCursor(run, 7, 8)) << screenText(run.screen);
    EXPECT_EQ(trimmedRow(run, 7), "     ab");
    EXPECT_EQ(trimmedRow(run, 8), "");
    sendKeys(run, "\x03");
    EXPECT_EQ(hitAnyKeyAfterBreak(run), 130);
}

TEST(LineInputKeys, The256thCharacterRingsTheBellAndIsNotTaken) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    ASSERT_TRUE(waitForQuestion(run, 1));
    sendKeys(run, std::string(255, 'x'));
    // 75 columns on row 7, 80 on rows 8 and 9, 20 on row 10.
    ASSERT_TRUE(waitForCursor(run, 10, 21)) << screenText(run.screen);
    EXPECT_EQ(run.screen.bells, 0);
    // Four keys are refused with one bell each: y, z, Tab, which would enter several blanks, and
    // Right, which at the end of a line enters one.
    sendKeys(run, "yz\t" + right + home);  // Home shows when the keys before it are done
    ASSERT_TRUE(waitForCursor(run, 7, 6)) << screenText(run.screen);
    EXPECT_EQ(run.screen.bells, 4);
    EXPECT_EQ(trimmedRow(run, 10), std::string(20, 'x'));
    // End and Left put the cursor on the last x, so A and Z replace the first and last of 255
    // characters and 253 x remain between them.
    sendKeys(run, "A" + end + left + "Z\r");  // overwriting a full line is always possible
    for (int n = 2; n <= 10; ++n) answer(run, n, "");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(run.screen.bells, 4);
    std::string file = readFile(scratch.file("kudomat.cfg"));
    EXPECT_EQ(file.substr(0, file.find("\r\n")), "\"A" + std::string(253, 'x') + "Z\"");
}

TEST(LineInputKeys, TypedUtf8EchoesItsGlyphAndAMissingOneRingsTheBell) {
    ScratchDir scratch;
    ProgramRun run;
    startSetup(run, scratch.path);
    ASSERT_TRUE(waitForQuestion(run, 1));
    sendKeys(run, "\xc3\xa9\xe2\x82\xac\xe2\x96\x91\xcf\x80");  // é € ░ π
    // The three glyphs stand side by side: the euro sign, which CP437 lacks, takes no cell and
    // accounts for the one bell.
    ASSERT_TRUE(waitForText(run, 7, 6, "\xc3\xa9\xe2\x96\x91\xcf\x80")) << screenText(run.screen);
    EXPECT_EQ(run.screen.bells, 1);
    sendKeys(run, "\r");
    for (int n = 2; n <= 10; ++n) answer(run, n, "");
    EXPECT_EQ(waitForExit(run), 0);
    // Seven bytes are the two quotes, one CP437 byte for each accepted character, and CR LF.
    EXPECT_EQ(readFile(scratch.file("kudomat.cfg")).substr(0, 7), "\"\x82\xb0\xe3\"\r\n");
}

}  // namespace
