#pragma once
// A terminal emulator's screen as an SVG picture: every cell's glyph in its
// colour, on the PC's text palette, in a monospace grid.
#include <string>
#include <vector>

#include "harness/terminal_screen.h"

// One cell as it is seen: its glyph (UTF-8, a blank when empty) and its
// colours as PC palette numbers, with bold shown as the bright colour and
// reverse video already applied.
struct SeenCell {
    std::string glyph = " ";
    int foreground = 7;
    int background = 0;
};

struct SeenScreen {
    int rows = 0;
    int columns = 0;
    std::vector<SeenCell> cells;  // row by row
};

// The top `rows` rows of the emulator's screen (all of them when rows is 0).
SeenScreen seeScreen(const TerminalScreen& screen, int rows = 0);

// The number of rows down to the last one that shows anything.
int usedRows(const SeenScreen& seen);

// The picture; title is its accessible name.
std::string screenSvg(const SeenScreen& seen, const std::string& title);
