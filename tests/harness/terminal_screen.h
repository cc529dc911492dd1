#pragma once
// What a user sees on a colour terminal: a real terminal emulator (libvterm)
// fed with the bytes a program sent, read back cell by cell. Rows and columns
// count from 1.
#include <vterm.h>

#include <string>
#include <string_view>
#include <vector>

struct TerminalScreen {
    VTerm* vterm = nullptr;
    VTermScreen* cells = nullptr;
    bool cursorVisible = true;
    int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool altScreen = false;      // the alternate screen is showing now
    bool altScreenUsed = false;  // it was switched to at some time
    int bells = 0;
    std::string received;  // every byte fed in, in order

    TerminalScreen() = default;
    TerminalScreen(const TerminalScreen&) = delete;  // libvterm keeps our address
    TerminalScreen& operator=(const TerminalScreen&) = delete;
    ~TerminalScreen();
};

// A fresh terminal of the given size: blank, cursor home and visible, UTF-8.
void openScreen(TerminalScreen& screen, int rows, int columns);
void feedScreen(TerminalScreen& screen, std::string_view bytes);
void resizeScreen(TerminalScreen& screen, int rows, int columns);

int rowCount(const TerminalScreen& screen);
int columnCount(const TerminalScreen& screen);

// UTF-8 of one cell; a blank for a cell never written.
std::string cellText(const TerminalScreen& screen, int row, int column);
// UTF-8 of a whole row, trailing blanks kept.
std::string rowText(const TerminalScreen& screen, int row);
// The column where text starts on the row at or after fromColumn; 0 if nowhere.
int findText(const TerminalScreen& screen, int row, std::string_view text, int fromColumn = 1);
// Whether text stands at row and column; 0 for either means any.
bool hasText(const TerminalScreen& screen, int row, int column, std::string_view text);
// The whole screen as plain text: one line a row, each ended by "\n",
// trailing blanks cut and trailing empty rows left out.
std::string screenText(const TerminalScreen& screen);

// Palette index (0-15, or up to 255 from 256-colour sequences); -1 for the
// terminal's default colour, -2 for a direct RGB colour.
int foregroundOf(const TerminalScreen& screen, int row, int column);
int backgroundOf(const TerminalScreen& screen, int row, int column);
// The PC text colour (0 black, 1 blue, 4 red, 12 light red ...) shown by a
// terminal palette index: the two orders swap blue and red.
int pcColorOf(int paletteIndex);
bool blinkOf(const TerminalScreen& screen, int row, int column);
bool boldOf(const TerminalScreen& screen, int row, int column);
bool reverseOf(const TerminalScreen& screen, int row, int column);

int cursorRow(const TerminalScreen& screen);
int cursorColumn(const TerminalScreen& screen);

// The bytes cut before every ESC: feeding the pieces one by one into another
// screen shows each state the terminal passed through between sequences.
std::vector<std::string_view> piecesAtEscapes(std::string_view bytes);

// The parameter text of every SGR (ESC [ ... m) in bytes, in order: "0;91;40".
std::vector<std::string> sgrParameters(std::string_view bytes);
