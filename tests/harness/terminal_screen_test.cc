// The emulator layer on known bytes, without any program: a fault here must
// never pass for a fault of the program under test.
#include "harness/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Opens and feeds a terminal in one expression. The terminal is opened in place as a member
// because libvterm keeps its address.
struct Screen {
    TerminalScreen screen;
    explicit Screen(std::string_view bytes, int rows = 25, int columns = 80) {
        openScreen(screen, rows, columns);
        feedScreen(screen, bytes);
    }
};

TEST(TerminalScreen, ColoursAndAttributesOfACell) {
    struct Case {
        const char* sgr;
        int foreground, background;
        bool bold, blink;
    };
    // An expected -1 is the default colour and -2 a direct RGB one. Bright codes land 8 higher, so
    // 91 gives foreground 9 and 104 gives background 12; bold leaves the index alone, so 1;31
    // stays 1.
    const Case cases[] = {
        {"\x1b[0;37;40m", 7, 0, false, false},
        {"\x1b[0;91;40m", 9, 0, false, false},
        {"\x1b[0;97;44m", 15, 4, false, false},
        {"\x1b[0;90;47m", 8, 7, false, false},
        {"\x1b[0;5;31;43m", 1, 3, false, true},
        {"\x1b[0;1;31m", 1, -1, true, false},
        {"\x1b[0m", -1, -1, false, false},
        {"\x1b[0;104m", -1, 12, false, false},
        {"\x1b[38;5;200;48;5;17m", 200, 17, false, false},
        {"\x1b[38;2;1;2;3m", -2, -1, false, false},
    };
    for (const Case& c : cases) {
        // The styled "x" goes to row 3, column 4, and after a reset the "o" falls in column 5,
        // which shows whether the attributes leak.
        Screen s(std::string("\x1b[3;4H") + c.sgr + "x\x1b[0mo");
        // Skipping the ESC keeps the trace readable and stops it from colouring the terminal that
        // shows the test log.
        SCOPED_TRACE(std::string(c.sgr + 1));
        EXPECT_EQ(cellText(s.screen, 3, 4), "x");
        EXPECT_EQ(foregroundOf(s.screen, 3, 4), c.foreground);
        EXPECT_EQ(backgroundOf(s.screen, 3, 4), c.background);
        EXPECT_EQ(boldOf(s.screen, 3, 4), c.bold);
        EXPECT_EQ(blinkOf(s.screen, 3, 4), c.blink);
        EXPECT_EQ(foregroundOf(s.screen, 3, 5), -1) << "the next cell has the default colours again";
    }
    // The temporary Screen lives until the end of the full expression, so the reference to its
    // member is still valid inside reverseOf.
    EXPECT_TRUE(reverseOf(Screen("\x1b[7mr").screen, 1, 1));
}

TEST(TerminalScreen, PcColoursOfPaletteIndexes) {
    // SGR 30-37 and 90-97 order: black red green yellow blue magenta cyan white.
    const int pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int index = 0; index < 16; ++index) EXPECT_EQ(pcColorOf(index), pc[index]) << index;
    // Values outside 0 to 15 pass through unchanged, so the default colour and 256-colour indexes
    // stay recognisable.
    EXPECT_EQ(pcColorOf(-1), -1);
    EXPECT_EQ(pcColorOf(200), 200);
}

TEST(TerminalScreen, CursorPositionAndVisibility) {
    Screen s("\x1b[13;18HERROR:");
    EXPECT_EQ(cursorRow(s.screen), 13);
    // Six characters written from column 18 fill 18 to 23 and leave the cursor at 24.
    EXPECT_EQ(cursorColumn(s.screen), 24);
    EXPECT_TRUE(s.screen.cursorVisible) << "a fresh terminal shows its cursor";
    feedScreen(s.screen, "\x1b[?25l");
    EXPECT_FALSE(s.screen.cursorVisible);
    feedScreen(s.screen, "\x1b[?25h\x1b[H");
    EXPECT_TRUE(s.screen.cursorVisible);
    EXPECT_EQ(cursorRow(s.screen), 1);
    EXPECT_EQ(cursorColumn(s.screen), 1);
    feedScreen(s.screen, "\x1b[4 q");
    EXPECT_EQ(s.screen.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

TEST(TerminalScreen, TextOfCellsRowsAndTheWholeScreen) {
    // é ☺ █ ⌂: two-, three- and three-byte UTF-8, one cell each.
    Screen s("\x1b[2;1H\xC3\xA9\xE2\x98\xBA\xE2\x96\x88\xE2\x8C\x82 end\x1b[4;78Hxyz");
    EXPECT_EQ(cellText(s.screen, 2, 1), "\xC3\xA9");
    EXPECT_EQ(cellText(s.screen, 2, 2), "\xE2\x98\xBA");
    EXPECT_EQ(cellText(s.screen, 2, 5), " ");
    EXPECT_EQ(cellText(s.screen, 1, 1), " ") << "a cell never written reads as a blank";
    // Four symbols and " end" take 8 columns, so 72 blanks complete the 80, though the string is
    // longer than 80 bytes.
    EXPECT_EQ(rowText(s.screen, 2), "\xC3\xA9\xE2\x98\xBA\xE2\x96\x88\xE2\x8C\x82 end" + std::string(72, ' '));
    EXPECT_EQ(rowText(s.screen, 3), std::string(80, ' '));
    EXPECT_EQ(findText(s.screen, 2, "\xE2\x98\xBA\xE2\x96\x88"), 2) << "columns, not bytes";
    EXPECT_EQ(findText(s.screen, 2, "end"), 6);
    EXPECT_EQ(findText(s.screen, 2, "end", 7), 0);
    EXPECT_EQ(findText(s.screen, 4, "xyz"), 78);
    EXPECT_EQ(findText(s.screen, 4, "xyz "), 0) << "nothing lies past the last column";
    EXPECT_TRUE(hasText(s.screen, 2, 6, "end"));
    // Searching from column 5 does find "end", but at 6, so a match further right must not count.
    EXPECT_FALSE(hasText(s.screen, 2, 5, "end"));
    EXPECT_TRUE(hasText(s.screen, 0, 78, "xyz"));
    EXPECT_TRUE(hasText(s.screen, 4, 0, "yz"));
    EXPECT_FALSE(hasText(s.screen, 3, 0, "end"));
    // Empty rows 1 and 3 remain as bare line ends because text follows them, while rows 5 to 25
    // are dropped.
    EXPECT_EQ(screenText(s.screen),
              "\n\xC3\xA9\xE2\x98\xBA\xE2\x96\x88\xE2\x8C\x82 end\n\n" + std::string(77, ' ') + "xyz\n");
    EXPECT_EQ(screenText(Screen("").screen), "");
}

TEST(TerminalScreen, LineFeedAloneKeepsTheColumnAndTheBottomRowScrolls) {
    // A line feed moves down only, so "cd" starts in column 3; the carriage return brings "ef"
    // back to column 1 of the last row.
    Screen s("ab\ncd\r\nef", 3, 10);
    EXPECT_EQ(screenText(s.screen), "ab\n  cd\nef\n");
    // The cursor is on the bottom row, so this line feed scrolls "ab" off the top.
    feedScreen(s.screen, "\r\ngh");
    EXPECT_EQ(screenText(s.screen), "  cd\nef\ngh\n");
}

TEST(TerminalScreen, AlternateScreenIsNoticedAndLeftBehind) {
    Screen s("main");
    EXPECT_FALSE(s.screen.altScreenUsed);
    feedScreen(s.screen, "\x1b[?1049h\x1b[Halternate");
    EXPECT_TRUE(s.screen.altScreen);
    EXPECT_EQ(rowText(s.screen, 1).substr(0, 9), "alternate");
    // Leaving the alternate screen brings back the main one with its text untouched, while
    // altScreenUsed still remembers the visit.
    feedScreen(s.screen, "\x1b[?1049l");
    EXPECT_FALSE(s.screen.altScreen);
    EXPECT_TRUE(s.screen.altScreenUsed);
    EXPECT_EQ(screenText(s.screen), "main\n");
}

TEST(TerminalScreen, BellsAndResizing) {
    Screen s("\a-\a", 25, 80);
    EXPECT_EQ(s.screen.bells, 2);
    resizeScreen(s.screen, 30, 100);
    EXPECT_EQ(rowCount(s.screen), 30);
    EXPECT_EQ(columnCount(s.screen), 100);
    // The row is ASCII throughout, so its size in bytes equals the new width.
    EXPECT_EQ(rowText(s.screen, 1).size(), 100u);
}

TEST(TerminalScreen, PiecesAtEscapesReplayEveryInBetweenState) {
    std::string bytes = "ab\x1b[2Jcd\x1b[0;31mef\x1b[H";
    auto pieces = piecesAtEscapes(bytes);
    EXPECT_EQ(pieces, (std::vector<std::string_view>{"ab", "\x1b[2Jcd", "\x1b[0;31mef", "\x1b[H"}));
    Screen replay("");
    std::vector<std::string> states;
    for (std::string_view piece : pieces) {
        feedScreen(replay.screen, piece);
        states.push_back(screenText(replay.screen));
    }
    // Clearing the screen does not move the cursor, so "cd" stands in column 3. The last piece
    // only sends the cursor home, which leaves the text as it was.
    EXPECT_EQ(states, (std::vector<std::string>{"ab\n", "  cd\n", "  cdef\n", "  cdef\n"}));
    EXPECT_TRUE(piecesAtEscapes("").empty());
}

TEST(TerminalScreen, SgrParametersInOrder) {
    // Mixes in sequences that must be passed over: a cursor move, a private mode and an unfinished
    // ESC [ at the end. The bare ESC [m counts, with empty parameters.
    std::string bytes = "\x1b[0;91;40mX\x1b[13;18HY\x1b[m\x1b[?25l\x1b[0;5;31;43mZ\x1b[";
    EXPECT_EQ(sgrParameters(bytes), (std::vector<std::string>{"0;91;40", "", "0;5;31;43"}));
    EXPECT_TRUE(sgrParameters("plain text [1m").empty());
}

}  // namespace
