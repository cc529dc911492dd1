/*
 * Draws on a console model and compares the exact bytes that showNow sends with the expected
 * escape sequences. The terminal's output is a pipe, so each frame can be read back whole and
 * nothing appears on a real screen. Frames are differences: each one depends on what earlier
 * frames sent, which is why many tests take and drop a first frame before drawing. The last test
 * uses no terminal and checks the model's plain text form.
 */
#include "console/terminal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console/screen_test_support.h"

namespace kudomatic {

namespace {

// A terminal whose output is a pipe we read back, so frames can be checked byte by byte.
struct PipeTerminal {
    // Read end first, write end second. The fixture must stay where it was built, since
    // console.terminal points at its own member.
    int fds[2];
    Terminal terminal;
    Console console;
    PipeTerminal() {
        // Non-blocking, so that reading after a frame that sent nothing fails at once instead of
        // hanging the test.
        EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0);
        terminal.outputFd = fds[1];
        terminal.outputIsTerminal = true;
        console.terminal = &terminal;
        clearScreen(console);
    }
    ~PipeTerminal() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    std::string frame() {
        showNow(console);
        std::string bytes(1 << 16, '\0');
        ssize_t n = ::read(fds[0], bytes.data(), bytes.size());
        // An empty pipe makes read return -1, which becomes the empty string: no bytes sent.
        bytes.resize(n > 0 ? size_t(n) : 0);
        return bytes;
    }
};

TEST(Terminal, FirstFrameErasesThenDrawsOnlyWhatDiffers) {
    PipeTerminal p;
    setColor(p.console, Colour{12}, Colour{0});
    locate(p.console, 13, 18);
    printLine(p.console, "ERROR:");
    std::string frame = p.frame();
    // Cursor hidden, attribute set, home, erase; only then the text. Colour 12 goes out as 91, and
    // the blank cells around the text are not sent.
    EXPECT_EQ(frame, "\x1b[?25l\x1b[0;37;40m\x1b[H\x1b[2J\x1b[13;18H\x1b[0;91;40mERROR:");
    EXPECT_EQ(p.frame(), "") << "an unchanged model sends nothing";
    // Column 20 holds the second R of ERROR:, which began at column 18, so exactly one cell
    // changes.
    locate(p.console, 13, 20);
    printText(p.console, "X");
    EXPECT_EQ(p.frame(), "\x1b[13;20HX") << "same attribute: no SGR again";
}

TEST(Terminal, AttributesGoOutAsCompleteSgrsWithoutBold) {
    struct Case {
        int foreground, background;
        const char* sgr;
    };
    // The palette counts blue as 1 and red as 4, SGR the other way round: background 1 becomes 44,
    // foreground 4 becomes 31. Foregrounds from 8 use the 90s, 16 adds blink (5), and background
    // 15 comes out as 47, like 7.
    for (const Case& c : {Case{0, 0, "\x1b[0;30;40m"},
                          {15, 0, "\x1b[0;97;40m"},
                          {14, 1, "\x1b[0;93;44m"},
                          {8, 15, "\x1b[0;90;47m"},
                          {16 + 4, 6, "\x1b[0;5;31;43m"},
                          {6, 3, "\x1b[0;33;46m"}}) {
        PipeTerminal p;
        p.frame();
        setColor(p.console, Colour(c.foreground), Colour(c.background));
        locate(p.console, 2, 1);
        printText(p.console, "a");
        EXPECT_EQ(p.frame(), std::string("\x1b[2;1H") + c.sgr + "a") << c.foreground << " on " << c.background;
    }
}

TEST(Terminal, Cp437BytesAppearAsTheirGlyphs) {
    PipeTerminal p;
    p.frame();
    // The same attribute as the erased screen's 0;37;40, so no SGR precedes the glyphs.
    setColor(p.console, Colour{7}, Colour{0});
    locate(p.console, 2, 1);
    printText(p.console, "\x82\x01\xDB\x7F");
    EXPECT_EQ(p.frame(), "\x1b[2;1H\xC3\xA9\xE2\x98\xBA\xE2\x96\x88\xE2\x8C\x82");
}

TEST(Terminal, ColumnEightyIsFollowedByAnExplicitMove) {
    PipeTerminal p;
    p.frame();
    setColor(p.console, Colour{7}, Colour{0});
    locate(p.console, 3, 80);
    printText(p.console, "a");
    locate(p.console, 4, 1);
    printText(p.console, "b");
    // After column 80 a terminal may hold the wrap back, so the move is expected even though b
    // stands where a wrap would lead.
    EXPECT_EQ(p.frame(), "\x1b[3;80Ha\x1b[4;1Hb");
}

TEST(Terminal, AFrameLargerThanTheOutputBufferArrivesWhole) {
    PipeTerminal p;
    p.frame();
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            // Neighbours differ in colour, so runs of cells cannot share one SGR and the frame
            // outgrows the buffer.
            setColor(p.console, (row + column) % 2 ? Colour::yellow : Colour::lightBlue, Colour::blue);
            locate(p.console, row, column);
            printText(p.console, "\xDB");
        }
    std::string frame = p.frame();
    EXPECT_GT(frame.size(), sizeof(TerminalState::pending)) << "the case needs a frame that does not fit at once";
    size_t blocks = 0;
    for (size_t at = 0; (at = frame.find("\xE2\x96\x88", at)) != std::string::npos; at += 3) ++blocks;
    EXPECT_EQ(blocks, size_t(screenRows * screenColumns));
    EXPECT_TRUE(frame.ends_with("\xE2\x96\x88")) << "the last cell comes last";
    EXPECT_EQ(p.frame(), "") << "all of it was sent";
}

TEST(Terminal, ScreenAsTextCutsTrailingBlanksAndRows) {
    Console console;
    clearScreen(console);
    locate(console, 2, 3);
    printText(console, "hi  ");
    locate(console, 4, 1);
    printText(console, "\x82");
    // Blank rows 1 and 3 remain as bare newlines because text follows them; the rows after 4
    // vanish.
    EXPECT_EQ(screenAsText(console), "\n  hi\n\n\xC3\xA9\n");
    clearScreen(console);
    EXPECT_EQ(screenAsText(console), "");
}

}  // namespace

}  // namespace kudomatic
