/*
 * Checks the screen model with no terminal attached. The tests that need a screen start from a
 * freshly cleared one, place the cursor, write, and then read the cursor, the colours and single
 * cells back. Between them they pin down when a text wraps, which rows scroll, which colours a
 * cell takes and how an attribute byte is packed.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_failure.h"
#include "console/screen_test_support.h"

namespace kudomatic {

namespace {

// The result keeps its trailing blanks and is always 80 characters long, so an empty row equals 80
// spaces and a short text is compared through substr.
std::string rowText(const Console& console, int row) {
    std::string text;
    for (int c = 1; c <= screenColumns; ++c) text += static_cast<char>(cellAt(console, row, c).character);
    return text;
}

Console cleared() {
    Console console;
    clearScreen(console);
    return console;
}

// The 80th character leaves the cursor pending in column 81, and the line break uses up that wrap:
// the cursor ends on row 4, not on row 5 below an empty row.
TEST(Console, FullRowFromColumnOneEndsAtColumnOneOfNextRow) {
    Console console = cleared();
    locate(console, 3, 1);
    printLine(console, std::string(80, 'x'));
    EXPECT_EQ(rowText(console, 3), std::string(80, 'x'));
    EXPECT_EQ(console.row, 4);
    EXPECT_EQ(console.column, 1);
    EXPECT_EQ(rowText(console, 4), std::string(80, ' '));
}

// A text too long for the rest of its row starts on the next one: from column 78 three cells are
// left for the four of " 12 ", while from column 77 they just fit. The 90 characters fit no row
// but already start in column 1, so they stay on row 5.
TEST(Console, ItemPlacementAtTheRowEnd) {
    struct Case {
        int column;
        std::string text;
        int expectRow, expectColumn;  // where the first character lands
    };
    for (const Case& c : {Case{80, "ab", 6, 1}, Case{80, "a", 5, 80}, Case{78, " 12 ", 6, 1}, Case{77, " 12 ", 5, 77},
                          Case{1, std::string(90, 'z'), 5, 1}}) {
        Console console = cleared();
        locate(console, 5, c.column);
        printText(console, c.text);
        EXPECT_EQ(cellAt(console, c.expectRow, c.expectColumn).character, c.text[0])
            << "text '" << c.text << "' at column " << c.column;
    }
}

TEST(Console, WritingInColumnEightyLeavesPendingWrap) {
    Console console = cleared();
    locate(console, 5, 80);
    printText(console, "a");
    EXPECT_EQ(console.row, 5);
    EXPECT_EQ(console.column, 81);
    printText(console, "b");  // the pending wrap happens before the next character
    EXPECT_EQ(cellAt(console, 6, 1).character, 'b');
    EXPECT_EQ(console.column, 2);
}

// A text without characters needs no cell, so it must not carry out a wrap that is still pending.
TEST(Console, EmptyItemNeverBreaks) {
    Console console = cleared();
    locate(console, 5, 80);
    printText(console, "a");
    printText(console, "");
    EXPECT_EQ(console.row, 5);
    EXPECT_EQ(console.column, 81);
}

TEST(Console, LineBreakOnRowsTwentyFourAndTwentyFiveScrollsOnlyTheScrollingArea) {
    for (int startRow : {24, 25}) {
        Console console = cleared();
        locate(console, 1, 1);
        printText(console, "top");
        locate(console, 2, 1);
        printText(console, "second");
        locate(console, 25, 1);
        printText(console, "status");
        // Changing the colours just before the break tells the scrolled-in row (1 * 16 + 7 = 0x17)
        // from the rows cleared as 0x07.
        setColor(console, Colour{7}, Colour{1});
        locate(console, startRow, 1);
        // From row 25 only the break is printed, since a text there would overwrite the status row
        // whose survival is checked.
        printLine(console, startRow == 24 ? "last" : "");
        EXPECT_EQ(rowText(console, 1).substr(0, 6), "second") << startRow;
        EXPECT_EQ(rowText(console, 24), std::string(80, ' '));
        EXPECT_EQ(cellAt(console, 24, 1).attribute, 0x17) << "scrolled-in row takes current colours";
        EXPECT_EQ(rowText(console, 25).substr(0, 6), "status");
        EXPECT_EQ(console.row, 24);
        EXPECT_EQ(console.column, 1);
        if (startRow == 24) {
            EXPECT_EQ(rowText(console, 23).substr(0, 4), "last");
        }
    }
}

TEST(Console, ClearScreenUsesCurrentColoursAndKeepsThem) {
    Console console = cleared();
    setColor(console, Colour{14}, Colour{1});
    locate(console, 10, 10);
    clearScreen(console);
    for (int r = 1; r <= screenRows; ++r)
        for (int c = 1; c <= screenColumns; ++c) {
            ASSERT_EQ(cellAt(console, r, c).character, ' ');
            ASSERT_EQ(cellAt(console, r, c).attribute, 0x1E);
        }
    EXPECT_EQ(console.row, 1);
    EXPECT_EQ(console.column, 1);
    EXPECT_EQ(console.foreground, Colour::yellow);
    EXPECT_EQ(console.background, Colour::blue);
}

TEST(Console, LocateRangeChecks) {
    Console console = cleared();
    locate(console, 25, 1);
    EXPECT_EQ(console.row, 25);
    // Column 81 is refused here although console.column can hold it: it is a state that writing
    // leaves, not a place to go to.
    for (auto [row, column] : {std::pair{26, 1}, {0, 1}, {1, 81}, {1, 0}, {-1, 5}})
        EXPECT_THROW(locate(console, row, column), RunFailure) << row << "," << column;
    EXPECT_EQ(console.row, 25) << "a refused locate leaves the cursor";
}

TEST(Console, SetColorOfAForegroundKeepsTheBackground) {
    Console console = cleared();
    setColor(console, Colour{15}, Colour{0});
    setColor(console, Colour::lightMagenta);
    EXPECT_EQ(console.foreground, Colour::lightMagenta);
    EXPECT_EQ(console.background, Colour::black);
    setColor(console, Colour{3}, Colour{5});
    setColor(console, Colour::lightRed);
    EXPECT_EQ(console.background, Colour{5});
}

TEST(Console, AttributeBytes) {
    EXPECT_EQ(attributeOf(Colour::lightGrey, Colour::black), 0x07);
    EXPECT_EQ(attributeOf(Colour::white, Colour::blue), 0x1F);
    // 9 modulo 8 is 1, so a light blue background gives the bits of blue: 0x10 + 12 = 0x1C.
    EXPECT_EQ(attributeOf(Colour::lightRed, Colour::lightBlue), 0x1C) << "backgrounds 8 to 15 show as 0 to 7";
    EXPECT_EQ(attributeOf(Colour{16 + 14}, Colour::black), 0x8E) << "foregrounds 16 to 31 blink";
    EXPECT_EQ(attributeOf(Colour{16}, Colour::lightGrey), 0xF0) << "16, the first of them, is black blinking";
    EXPECT_EQ(attributeOf(Colour{31}, Colour::black), 0x8F);
}

TEST(Console, WritesUseTheColoursCurrentAtTheTime) {
    Console console = cleared();
    setColor(console, Colour{12}, Colour{0});
    locate(console, 13, 18);
    printLine(console, "ERROR:");
    EXPECT_EQ(cellAt(console, 13, 18).attribute, 0x0C);
    // The six characters fill columns 18 to 23, so column 24 is the first cell the text did not
    // touch.
    EXPECT_EQ(cellAt(console, 13, 24).attribute, 0x07) << "cells keep the colours they were written in";
}

}  // namespace

}  // namespace kudomatic
