#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_test_support.h"

namespace kudomatic {

namespace {

Key k(KeyCode c) { return Key{c, 0}; }

// Keys to apply: the characters of a text, or single editing keys.
struct Step {
    std::string text;
    KeyCode code = KeyCode::Character;
    Step(const char* typed) : text(typed) {}
    Step(std::string typed) : text(std::move(typed)) {}
    Step(KeyCode c) : code(c) {}
};

std::vector<KeyEffect> apply(LineEditor& e, const std::vector<Step>& steps) {
    std::vector<KeyEffect> effects;
    for (const Step& s : steps) {
        if (s.code != KeyCode::Character) {
            effects.push_back(applyKey(e, k(s.code)));
            continue;
        }
        for (unsigned char c : s.text) effects.push_back(applyKey(e, Key{KeyCode::Character, c}));
    }
    return effects;
}

bool anyRefused(const std::vector<KeyEffect>& effects) {
    for (KeyEffect f : effects)
        if (f == KeyEffect::Refused) return true;
    return false;
}

using enum KeyCode;

TEST(LineEditor, KeySequencesAndTheLineTheyLeave) {
    struct Case {
        std::vector<Step> steps;
        std::string line;
        int position;
        bool insertMode;
    };
    const std::string eight(8, ' ');
    const Case cases[] = {
        {{"abc"}, "abc", 3, false},
        {{"abc", Home, "X"}, "Xbc", 1, false},             // overwrite replaces
        {{"abc", Home, Insert, "X"}, "Xabc", 1, true},     // insert inserts
        {{"abc", Left, "XY"}, "abXY", 4, false},           // overwriting runs on into appending
        {{"abc", Insert, Left, "X"}, "abX", 3, false},     // an arrow ends insert mode
        {{"abc", Left, Left, Backspace}, "bc", 0, false},  // deletes left of the cursor
        {{"abc", Home, Backspace}, "bc", 0, false},        // at the start: the one under it
        {{Backspace}, "", 0, false},
        {{"abc", Home, Delete}, "bc", 0, false},
        {{"abc", Delete}, "abc", 3, false},  // nothing under the cursor at the end
        {{"ab", Right}, "ab ", 3, false},    // Right at the end enters a blank
        {{"ab", Home, Right, Right, Right, "c"}, "ab c", 4, false},
        {{"abc", Home, End, "d"}, "abcd", 4, false},
        {{"foo bar", WordLeft}, "foo bar", 4, false},
        {{"foo bar", WordLeft, WordLeft}, "foo bar", 0, false},
        {{"foo  bar  ", WordLeft}, "foo  bar  ", 5, false},
        {{"foo-bar", WordLeft}, "foo-bar", 4, false},
        {{"x \xe9t\xe9", WordLeft}, "x \xe9t\xe9", 3, false},  // accented letters are not word characters
        {{"foo bar baz", Home, WordRight}, "foo bar baz", 4, false},
        {{"foo bar baz", Home, WordRight, WordRight, WordRight}, "foo bar baz", 11, false},
        {{"  foo", Home, WordRight}, "  foo", 2, false},
        {{"abcdef", Home, Right, Right, DeleteToEnd}, "ab", 2, false},
        {{"abc", Escape}, "", 0, false},
        {{"abc", Insert, Escape, "x"}, "x", 1, false},
        {{Tab}, eight, 8, false},
        {{"ab", Tab}, "ab" + std::string(6, ' '), 8, false},
        {{"abcdefgh", Tab}, "abcdefgh" + eight, 16, false},
        {{"abcdefghij", Home, Tab}, eight + "ij", 8, false},  // Tab's blanks overwrite
        {{"abcdefghij", Home, Insert, Tab}, eight + "abcdefghij", 8, true},
        {{"abcdefghij", Home, Right, Right, Right, Tab}, "abc     ij", 8, false},
        {{"ab", Home, Tab}, eight, 8, false},                // overwriting past the end appends
        {{Insert, Backspace, Delete, Tab}, eight, 8, true},  // these keep the mode
        {{Insert, Insert}, "", 0, false},
        {{Insert, ResetMode}, "", 0, false},  // Ctrl+J: only back to overwrite
        {{Insert, Home}, "", 0, false},
        {{Insert, End}, "", 0, false},
        {{Insert, WordLeft}, "", 0, false},
        {{Insert, WordRight}, "", 0, false},
        {{Insert, DeleteToEnd}, "", 0, false},
        {{Insert, Right}, " ", 1, false},
        {{"a", Ignored, "b"}, "ab", 2, false},
        {{"a\"b"}, "a\"b", 3, false},
        {{"\x01\x1a"}, "\x01\x1a", 2, false},  // control characters enter as typed
    };
    for (const Case& c : cases) {
        LineEditor e;
        std::vector<KeyEffect> effects = apply(e, c.steps);
        std::string what = "case leaving '" + c.line + "'";
        EXPECT_FALSE(anyRefused(effects)) << what;
        EXPECT_EQ(e.line, c.line) << what;
        EXPECT_EQ(e.position, c.position) << what;
        EXPECT_EQ(e.insertMode, c.insertMode) << what;
    }
}

TEST(LineEditor, EnterFinishesAndCtrlCBreaks) {
    LineEditor e;
    apply(e, {"  x  ", Home, Insert});
    EXPECT_EQ(applyKey(e, k(Enter)), KeyEffect::Finished);
    EXPECT_EQ(e.line, "  x  ");  // returned whole, wherever the cursor stands
    EXPECT_FALSE(e.insertMode);
    EXPECT_EQ(applyKey(e, k(Break)), KeyEffect::Break);
    EXPECT_EQ(applyKey(e, k(Untypeable)), KeyEffect::Refused);
    EXPECT_EQ(e.line, "  x  ");
}

TEST(LineEditor, TheLineHoldsAtMost255Characters) {
    const std::string full(255, 'x');
    struct Case {
        std::vector<Step> steps;
        std::string line;  // what stands after the refused key
    };
    const Case cases[] = {
        {{full, "y"}, full},
        {{full, Right}, full},
        {{full, Home, Insert, "y"}, full},
        {{full, Home, Insert, Tab}, full},
        {{std::string(250, 'x'), Tab}, std::string(250, 'x')},  // needs 6 blanks: none are taken
        {{std::string(248, 'x'), Tab}, std::string(248, 'x')},
        {{std::string(250, 'x'), Left, Tab}, std::string(250, 'x')},  // overwriting 1, growing by 5
    };
    for (const Case& c : cases) {
        LineEditor e;
        std::vector<KeyEffect> effects = apply(e, c.steps);
        EXPECT_EQ(effects.back(), KeyEffect::Refused) << "after " << c.line.size() << " characters";
        effects.pop_back();
        EXPECT_FALSE(anyRefused(effects));
        EXPECT_EQ(e.line, c.line);
    }

    // The 255th character is taken; overwriting inside a full line always is.
    LineEditor e;
    EXPECT_FALSE(anyRefused(apply(e, {std::string(254, 'x'), "y", Home, "z", Tab})));
    EXPECT_EQ(e.line, "z" + std::string(7, ' ') + std::string(246, 'x') + "y");
    LineEditor t;
    EXPECT_FALSE(anyRefused(apply(t, {std::string(247, 'x'), Tab})));  // one blank to 248
    EXPECT_EQ(t.line.size(), 248u);
}

TEST(LineEditor, WhatAFieldLineCannotCarryIsRefusedForAFieldLineText) {
    // A double quote, byte 26, the bytes 10 and 13 (typed as ◙ and ♪) and byte 0.
    LineEditor e;
    e.fieldLineText = true;
    std::vector<KeyEffect> effects = apply(e, {std::string("a\"b\x1a"
                                                           "c\nd\re\0f",
                                                           11)});
    for (int refused : {1, 3, 5, 7, 9}) EXPECT_EQ(effects[refused], KeyEffect::Refused) << refused;
    EXPECT_EQ(e.line, "abcdef");
    LineEditor other;
    EXPECT_FALSE(anyRefused(apply(other, {std::string("a\"b\x1a\n\r\0", 7)})));  // any other line takes them
}

// --- Drawing on the console

std::string rowText(const Console& console, int row, int from = 1, int to = screenColumns) {
    std::string text;
    for (int c = from; c <= to; ++c) text += static_cast<char>(cellAt(console, row, c).character);
    return text;
}

struct Reading {
    Console console;
    LineEditor editor;
};

// A cleared screen with a mark on every row, then reading from a cell on.
Reading readingAt(int row, int column) {
    Reading r;
    clearScreen(r.console);
    for (int y = 1; y <= screenRows; ++y) {
        locate(r.console, y, 1);
        printText(r.console, "row" + std::to_string(y) + "..........");
    }
    locate(r.console, row, column);
    r.editor = startEditing(r.console);
    drawLine(r.editor, r.console);
    return r;
}

void type(Reading& r, const std::vector<Step>& steps) {
    apply(r.editor, steps);
    drawLine(r.editor, r.console);
}

TEST(LineEditor, DrawsFromWhereReadingBeganAndWrapsAtColumn80) {
    Reading r = readingAt(5, 75);
    EXPECT_EQ(r.console.row, 5);
    EXPECT_EQ(r.console.column, 75);
    type(r, {"abcdefghij"});
    EXPECT_EQ(rowText(r.console, 5, 75, 80), "abcdef");
    EXPECT_EQ(rowText(r.console, 6, 1, 6), "ghij..");  // the rest of row 6 untouched
    EXPECT_EQ(r.console.row, 6);
    EXPECT_EQ(r.console.column, 5);
    type(r, {Home});
    EXPECT_EQ(r.console.row, 5);
    EXPECT_EQ(r.console.column, 75);
    type(r, {Right, Right, Right, Right, Right, Right});
    EXPECT_EQ(r.console.row, 6);
    EXPECT_EQ(r.console.column, 1);
}

TEST(LineEditor, BlanksWhatIsNoLongerPartOfTheLine) {
    Reading r = readingAt(7, 6);
    type(r, {"abcdefghij"});
    type(r, {Home, Delete, Delete});
    EXPECT_EQ(rowText(r.console, 7, 1, 20), "row7.cdefghij       ");
    type(r, {Escape});
    EXPECT_EQ(rowText(r.console, 7, 1, 20), "row7." + std::string(15, ' '));
    EXPECT_EQ(r.console.row, 7);
    EXPECT_EQ(r.console.column, 6);
}

TEST(LineEditor, DrawsInTheCurrentColours) {
    Reading r = readingAt(9, 8);
    setColor(r.console, Colour{15}, Colour{1});
    type(r, {"ab"});
    EXPECT_EQ(cellAt(r.console, 9, 8).attribute, attributeOf(Colour::white, Colour::blue));
    EXPECT_EQ(cellAt(r.console, 9, 10).attribute, attributeOf(Colour::lightGrey, Colour::black));
    type(r, {Backspace});
    EXPECT_EQ(cellAt(r.console, 9, 9), (Cell{' ', attributeOf(Colour::white, Colour::blue)}));
}

TEST(LineEditor, ALineBelowRow24ScrollsTheScrollingArea) {
    Reading r = readingAt(24, 70);
    type(r, {"abcdefghijklmnopqrst"});
    EXPECT_EQ(rowText(r.console, 1, 1, 4), "row2");
    EXPECT_EQ(rowText(r.console, 23, 70, 80), "abcdefghijk");
    EXPECT_EQ(rowText(r.console, 24, 1, 12), "lmnopqrst   ");
    EXPECT_EQ(rowText(r.console, 25, 1, 5), "row25");  // row 25 never scrolls
    EXPECT_EQ(r.console.row, 24);
    EXPECT_EQ(r.console.column, 10);
    // Esc goes back to where reading began, which moved up with the screen.
    type(r, {Escape});
    EXPECT_EQ(r.console.row, 23);
    EXPECT_EQ(r.console.column, 70);
    EXPECT_EQ(rowText(r.console, 23, 70, 80), std::string(11, ' '));
    EXPECT_EQ(rowText(r.console, 24, 1, 12), std::string(12, ' '));
    EXPECT_EQ(rowText(r.console, 1, 1, 4), "row2");  // nothing scrolls back
}

// A line that ends in column 80 leaves the cursor in the pending-wrap column:
// nothing scrolls until a further character comes.
TEST(LineEditor, ALineEndingInColumn80LeavesTheCursorInThePendingWrapColumn) {
    Reading r = readingAt(24, 1);
    type(r, {std::string(80, 'x')});
    EXPECT_EQ(rowText(r.console, 24), std::string(80, 'x'));
    EXPECT_EQ(rowText(r.console, 1, 1, 4), "row1");
    EXPECT_EQ(r.console.row, 24);
    EXPECT_EQ(r.console.column, 81);
    lineBreak(r.console);  // as a refused number's line break: one row on
    EXPECT_EQ(rowText(r.console, 23), std::string(80, 'x'));
    EXPECT_EQ(r.console.row, 24);
    EXPECT_EQ(r.console.column, 1);

    Reading more = readingAt(7, 19);
    type(more, {std::string(62, 'x')});
    EXPECT_EQ(more.console.row, 7);
    EXPECT_EQ(more.console.column, 81);
    type(more, {"y"});  // the next character wraps
    EXPECT_EQ(rowText(more.console, 8, 1, 2), "yo");
    EXPECT_EQ(more.console.row, 8);
    EXPECT_EQ(more.console.column, 2);
    type(more, {Backspace});  // and back: the cursor waits after column 80 again
    EXPECT_EQ(rowText(more.console, 8, 1, 2), " o");
    EXPECT_EQ(more.console.row, 7);
    EXPECT_EQ(more.console.column, 81);
    type(more, {Left});  // inside the line it stands on a character
    EXPECT_EQ(more.console.row, 7);
    EXPECT_EQ(more.console.column, 80);
}

TEST(LineEditor, APendingWrapStartsTheLineOnTheNextRow) {
    Reading r;
    clearScreen(r.console);
    locate(r.console, 3, 79);
    printText(r.console, "? ");
    ASSERT_EQ(r.console.column, 81);
    r.editor = startEditing(r.console);
    type(r, {"12"});
    EXPECT_EQ(rowText(r.console, 4, 1, 3), "12 ");
    EXPECT_EQ(r.console.row, 4);
    EXPECT_EQ(r.console.column, 3);
}

TEST(LineEditor, ALineOnRow25GoesOnInTheScrollingArea) {
    Reading r = readingAt(25, 75);
    type(r, {"abcdefghij"});
    EXPECT_EQ(rowText(r.console, 25, 75, 80), "abcdef");
    EXPECT_EQ(rowText(r.console, 24, 1, 5), "ghij ");
    EXPECT_EQ(rowText(r.console, 23, 1, 4), "row2");  // scrolled once: row 24's mark is on 23
    type(r, {Home});
    EXPECT_EQ(r.console.row, 25);
    EXPECT_EQ(r.console.column, 75);
}

}  // namespace

}  // namespace kudomatic
