#include "console/line_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/run_failure.h"
#include "console/screen_test_support.h"
#include "console/terminal.h"

namespace kudomatic {

namespace {

// A console whose keyboard is a pipe holding the given bytes and then its end.
// As a terminal, the bytes are decoded as a terminal sends them; otherwise
// they are redirected input.
struct PipedConsole {
    // The console keeps a pointer to this member, so a PipedConsole must stay where it was built:
    // a copy would still read through the original's terminal, and both destructors would close
    // the same descriptor.
    Terminal terminal;
    Console console;
    int fds[2] = {-1, -1};

    PipedConsole(std::string_view bytes, bool asTerminal) {
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fds[1]);
        terminal.inputFd = fds[0];
        terminal.outputFd = -1;
        terminal.inputIsTerminal = asTerminal;
        console.terminal = &terminal;
        clearScreen(console);
    }
    ~PipedConsole() { ::close(fds[0]); }
};

// Columns count from 1. Trailing blanks are cut, so an untouched row gives an empty string and a
// space typed at the end of a row cannot be told from an unused cell.
std::string rowText(const Console& console, int row) {
    std::string text;
    for (int c = 1; c <= screenColumns; ++c) text += static_cast<char>(cellAt(console, row, c).character);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Drops the line when one is read, so it suits only input that is expected to fail; "no failure"
// then makes the comparison in the test fail with a readable text.
std::string failureOf(PipedConsole& p, const LineRequest& request = {}) {
    try {
        readLine(p.console, request);
    } catch (const RunFailure& failure) {
        return failure.cause;
    }
    return "no failure";
}

TEST(LineInput, RedirectedLinesEndAtCrLfOrCrLf) {
    PipedConsole p("abc\r\ndef\nghi\r\r\n\njkl", false);
    EXPECT_EQ(readLine(p.console), "abc");
    EXPECT_EQ(readLine(p.console), "def");
    EXPECT_EQ(readLine(p.console), "ghi");
    EXPECT_EQ(readLine(p.console), "");                                   // CR, then CR LF: one empty line
    EXPECT_EQ(readLine(p.console), "");                                   // and a lone LF another
    EXPECT_EQ(failureOf(p), "Input ended before the line was finished");  // "jkl" had no end
}

TEST(LineInput, RedirectedBytesAreTypedCharacters) {
    // CP437 bytes as they are, control bytes as their Ctrl keys.
    PipedConsole p(
        "\x82t\x82\n\x01\x1a\nab\x08"
        "c\nab\x1b"
        "c\nab\x02X\n",
        false);
    EXPECT_EQ(readLine(p.console), "\x82t\x82");
    EXPECT_EQ(readLine(p.console), "\x01\x1a");
    EXPECT_EQ(readLine(p.console), "ac");
    EXPECT_EQ(readLine(p.console), "c");
    EXPECT_EQ(readLine(p.console), "Xb");
}

TEST(LineInput, TerminalBytesAreDecodedAsKeys) {
    PipedConsole p(
        "ab\x1b[Dc\r"
        "\xc3\xa9\xe2\x82\xac\r"
        "a\nb\r"
        "x\x1b[1;2Dy\r"
        "1\x1b[H\x1b[2~0\r",
        true);
    EXPECT_EQ(readLine(p.console), "ac");
    EXPECT_EQ(readLine(p.console), "\x82");  // é is 130; € is not taken
    EXPECT_EQ(readLine(p.console), "ab");    // Ctrl+J is ignored at a terminal
    EXPECT_EQ(readLine(p.console), "xy");    // an unknown sequence is swallowed whole
    EXPECT_EQ(readLine(p.console), "01");
}

TEST(LineInput, CtrlCIsTheKeyboardBreak) {
    for (bool asTerminal : {true, false}) {
        PipedConsole p(
            "ab\x03"
            "cd\r",
            asTerminal);
        EXPECT_THROW(readLine(p.console), KeyboardBreak);
        EXPECT_FALSE(p.console.cursorVisible);
    }
}

TEST(LineInput, EchoesAtTheCursorAndLeavesItWhereEnterWasPressed) {
    PipedConsole p("hello\x1b[D\x1b[D\r", true);
    setColor(p.console, Colour{15}, Colour{0});
    locate(p.console, 7, 6);
    EXPECT_EQ(readLine(p.console), "hello");
    EXPECT_EQ(rowText(p.console, 7), "     hello");
    EXPECT_EQ(cellAt(p.console, 7, 6).attribute, attributeOf(Colour::white, Colour::black));
    EXPECT_EQ(p.console.row, 7);
    EXPECT_EQ(p.console.column, 9);
    EXPECT_FALSE(p.console.cursorVisible);
}

TEST(LineInput, WhatAFieldLineCannotCarryIsRefusedWhenAsked) {
    // Typed: a double quote, Ctrl+Z, the glyphs of bytes 10 and 13 (◙ ♪) are not taken.
    PipedConsole p(
        "a\"b\x1a"
        "c\xe2\x97\x99"
        "d\xe2\x99\xaa\ra\"b\x1a\xe2\x97\x99\r",
        true);
    EXPECT_EQ(readLine(p.console, LineRequest{true}), "abcd");
    EXPECT_EQ(readLine(p.console), "a\"b\x1a\n");
}

TEST(LineInput, TheLineStopsAt255Characters) {
    PipedConsole p(std::string(300, 'x') +
                       "\x0b"
                       "y\r",
                   true);
    EXPECT_EQ(readLine(p.console), "y" + std::string(254, 'x'));
}

TEST(LineInput, RedirectedUtf8IsReadAsTypedAndOtherBytesStayCp437) {
    PipedConsole p(
        "caf\xc3\xa9\n"               // é is 130, as typed
        "\xe2\x95\x94\xe2\x95\x90\n"  // box drawing: 201, 205
        "caf\x82\n"                   // a CP437 byte that is not UTF-8
        "\xc3\n"                      // a character cut short by the line end
        "\xc3"
        "A\xe0\x80\x80\n"  // cut short by a letter; an overlong form
        "\xe0\xc3\xa9\n",  // cut short by the next character: α, then é
        false);
    EXPECT_EQ(readLine(p.console), "caf\x82");
    EXPECT_EQ(readLine(p.console), "\xc9\xcd");
    EXPECT_EQ(readLine(p.console), "caf\x82");
    EXPECT_EQ(readLine(p.console), "\xc3");
    EXPECT_EQ(readLine(p.console),
              "\xc3"
              "A\xe0\x80\x80");
    EXPECT_EQ(readLine(p.console), "\xe0\x82");
}

// A script cannot hear the bell: a line a terminal would refuse a key of, or
// ask again, fails, naming the answer and the line as the script gave it.
TEST(LineInput, RedirectedLinesThatWouldBeRefusedFail) {
    struct Case {
        std::string script;
        bool number;
        const char* cause;
    };
    const Case cases[] = {
        {"caf\xe2\x82\xac!\n", false, "Q3, \"caf\xe2\x82\xac!\", holds a character that the PC character set lacks"},
        {"say \"hi\"\n", false, "Q3, \"say \"hi\"\", holds a double quote, which kudomat.cfg cannot carry"},
        {"a\x1a"
         "b\n",
         false,
         "Q3, \"a\xe2\x86\x92"
         "b\", holds a Ctrl+Z (byte 26), which kudomat.cfg cannot carry"},
        {"a\xe2\x97\x99\n", false,
         "Q3, \"a\xe2\x97\x99\", holds \xe2\x97\x99 (byte 10), which kudomat.cfg cannot carry"},
        {"a\xe2\x99\xaa\n", false,
         "Q3, \"a\xe2\x99\xaa\", holds \xe2\x99\xaa (byte 13), which kudomat.cfg cannot carry"},
        {std::string(256, 'x') + "\r\n", false, nullptr},
        {std::string(300, 'x') + "\n", false, nullptr},   // named whole: 300 bytes are shown
        {std::string(301, 'y') + "\n", false, nullptr},   // named by its first 300 bytes
        {std::string(5000, 'y') + "\n", false, nullptr},  // named by its first 300 bytes
        {"12abc\n", true, "Q3, \"12abc\", is not a whole number"},
        {"5,6\n", true, "Q3, \"5,6\", is not a whole number"},
        {"40000\n", true, "Q3, \"40000\", is out of range (-32768 to 32767)"},
        {"2.5%\n", true, "Q3, \"2.5%\", is not a whole number"},
        {"40000%\n", true, "Q3, \"40000%\", is out of range (-32768 to 32767)"},
    };
    for (const Case& c : cases) {
        PipedConsole p(c.script + "ok\n", false);
        LineRequest request{!c.number, "the answer to question 3", "Q3"};
        std::string cause = "no failure";
        try {
            if (c.number) readInteger(p.console, request);
            else readLine(p.console, request);
        } catch (const RunFailure& failure) {
            cause = failure.cause;
        }
        const std::string line = c.script.substr(0, c.script.find_first_of("\r\n"));
        std::string expected = c.cause ? c.cause
                               : c.script[0] == 'x'
                                   ? "Q3, \"" + line + "\", is longer than 255 characters"
                                   : "Q3, \"" + std::string(300, 'y') + "...\", is longer than 255 characters";
        EXPECT_EQ(cause, expected);
    }
    // Input that ends after the refusal still names the refusal.
    PipedConsole p("a\"b", false);
    EXPECT_EQ(failureOf(p, LineRequest{true, "the answer to question 3", "Q3"}),
              "Q3, \"a\"b\", holds a double quote, which kudomat.cfg cannot carry");
}

TEST(LineInput, InputEndingNamesWhatItWasAwaited) {
    PipedConsole p("partial", false);
    EXPECT_EQ(failureOf(p, LineRequest{false, "the answer to question 3"}),
              "Input ended before the answer to question 3");
    PipedConsole none("", true);
    EXPECT_EQ(failureOf(none), "Input ended before the line was finished");
    Console withoutTerminal;
    // A console that was given no terminal has no input to wait for, so it fails like one whose
    // input has ended.
    EXPECT_THROW(readLine(withoutTerminal), RunFailure);
}

TEST(LineInput, IntegerAnswersAcceptedAndRefused) {
    struct Case {
        const char* typed;
        int value;            // when accepted
        const char* refusal;  // the row below the answer when refused
    };
    const Case cases[] = {
        {"", 0, nullptr},
        {" -7 ", -7, nullptr},
        {"1 2", 12, nullptr},
        {"-32768", -32768, nullptr},
        {"32767", 32767, nullptr},
        {"2.5", 2, nullptr},
        {"3.5", 4, nullptr},
        {"&HFFFF", -1, nullptr},
        {"7%", 7, nullptr},
        {"12abc", 0, "Redo from start"},
        {"5,6", 0, "Redo from start"},
        {"abc", 0, "Redo from start"},
        {"\"5\"", 0, "Redo from start"},
        {"32768", 0, "Overflow"},
        {"-32769", 0, "Overflow"},
        {"1E6", 0, "Overflow"},
        {"1.5%", 0, "Type mismatch"},
    };
    for (const Case& c : cases) {
        PipedConsole p(std::string(c.typed) + "\r99\r", true);
        locate(p.console, 7, 17);
        int16_t value = readInteger(p.console);
        std::string typed = std::string(16, ' ') + "? " + c.typed;
        while (!typed.empty() && typed.back() == ' ') typed.pop_back();
        EXPECT_EQ(rowText(p.console, 7), typed);
        if (!c.refusal) {
            EXPECT_EQ(value, c.value) << "typed '" << c.typed << "'";
            EXPECT_EQ(rowText(p.console, 8), "") << "typed '" << c.typed << "'";
            continue;
        }
        EXPECT_EQ(value, 99) << "typed '" << c.typed << "'";
        EXPECT_EQ(rowText(p.console, 8), c.refusal) << "typed '" << c.typed << "'";
    }
}

// A malformed answer costs two rows, the message and the new question; an overflow costs three, as
// "Overflow" has a row of its own. From row 7 that leads to 9 and then 12.
TEST(LineInput, IntegerAskedAgainBelowTheRefusal) {
    PipedConsole p("12abc\r32768\r5\r", true);
    locate(p.console, 7, 17);
    EXPECT_EQ(readInteger(p.console), 5);
    EXPECT_EQ(rowText(p.console, 7), std::string(16, ' ') + "? 12abc");
    EXPECT_EQ(rowText(p.console, 8), "Redo from start");
    EXPECT_EQ(rowText(p.console, 9), "? 32768");
    EXPECT_EQ(rowText(p.console, 10), "Overflow");
    EXPECT_EQ(rowText(p.console, 11), "Redo from start");
    EXPECT_EQ(rowText(p.console, 12), "? 5");
    EXPECT_EQ(p.console.row, 12);
    EXPECT_EQ(p.console.column, 4);
}

// The mark takes columns 17 and 18, so 62 digits fill 19 to 80 exactly. The refusal must follow on
// row 8, with no empty row between.
TEST(LineInput, AnIntegerAnswerEndingInColumn80IsAskedAgainOnTheNextRows) {
    PipedConsole p(std::string(62, '9') + "\r7\r", true);
    locate(p.console, 7, 17);
    EXPECT_EQ(readInteger(p.console), 7);
    EXPECT_EQ(rowText(p.console, 7), std::string(16, ' ') + "? " + std::string(62, '9'));
    EXPECT_EQ(rowText(p.console, 8), "Overflow");
    EXPECT_EQ(rowText(p.console, 9), "Redo from start");
    EXPECT_EQ(rowText(p.console, 10), "? 7");
}

// The first refusal stood on row 8, so scrolling by 7 brings it to row 1 and pushes the question
// on row 2 off the screen.
TEST(LineInput, IntegerRefusalsScrollTheQuestionAway) {
    std::string answers;
    for (int i = 0; i < 12; ++i) answers += "x\r";
    PipedConsole p(answers + "3\r", true);
    locate(p.console, 2, 1);
    printText(p.console, "question");
    locate(p.console, 7, 17);
    EXPECT_EQ(readInteger(p.console), 3);
    // 7 + 2 rows per refusal puts the last answer on row 31: scrolled by 7.
    EXPECT_EQ(rowText(p.console, 1), "Redo from start");
    EXPECT_EQ(rowText(p.console, 24), "? 3");
    EXPECT_EQ(p.console.row, 24);
}

TEST(LineInput, TheMarkIsWrittenCharacterByCharacter) {
    // "? " at column 79 fills columns 79 and 80; typing begins on the next row.
    PipedConsole p("42\n", false);
    locate(p.console, 5, 79);
    EXPECT_EQ(readInteger(p.console), 42);
    EXPECT_EQ(rowText(p.console, 5), std::string(78, ' ') + "?");
    // Redirected input is echoed like typed input, so the answer shows here as well.
    EXPECT_EQ(rowText(p.console, 6), "42");
}

}  // namespace

}  // namespace kudomatic
