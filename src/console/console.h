#pragma once
// The 80 x 25 colour text screen as the program sees it: cells of one CP437
// byte and one PC attribute byte, the cursor and the current colours. Every
// rule of writing, wrapping and scrolling lives here; the terminal only shows
// what this model holds (see console/terminal.h).
#include <cstdint>
#include <string_view>

namespace kudomatic {

constexpr int screenRows = 25;
constexpr int screenColumns = 80;
constexpr int scrollingRows = 24;  // rows 1 to 24 scroll; row 25 never does

// The PC text colours the screens use, by their numbers. A foreground of 16
// to 31 is the one 16 below it, blinking.
enum class Colour : uint8_t {
    black = 0,
    blue = 1,
    cyan = 3,
    lightGrey = 7,
    lightBlue = 9,
    lightGreen = 10,
    lightCyan = 11,
    lightRed = 12,
    lightMagenta = 13,
    yellow = 14,
    white = 15,
};

struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;
    bool operator==(const Cell&) const = default;
};

struct Terminal;

struct Console {
    Cell cells[screenRows][screenColumns];  // [row - 1][column - 1]
    int row = 1;
    int column = 1;  // 81 is the pending-wrap state after writing in column 80
    Colour foreground = Colour::lightGrey;
    Colour background = Colour::black;
    bool cursorVisible = false;    // only while a line is being read
    bool insertCursor = false;     // half block in insert mode, underline otherwise
    Terminal* terminal = nullptr;  // where the model is shown, if anywhere
};

// PC text attribute: blink bit 7, background modulo 8 in bits 4 to 6,
// foreground modulo 16 in bits 0 to 3.
uint8_t attributeOf(Colour foreground, Colour background);

// The screen's plain-text form, as a final screen written to a log has it:
// where the text of a row (1 to 25) ends, trailing blanks cut, and how many
// rows there are up to the last that holds any text.
int rowTextEnd(const Console& console, int row);
int rowsWithText(const Console& console);

void clearScreen(Console& console);
void locate(Console& console, int row, int column);
void setColor(Console& console, Colour foreground);
void setColor(Console& console, Colour foreground, Colour background);
void printText(Console& console, std::string_view text);
void printLine(Console& console, std::string_view text);

// How the program's screens draw each of their lines: a colour on black,
// the place, then the text and its line break.
void printLineAt(Console& console, Colour foreground, int row, int column, std::string_view text);

// The single steps the operations above are made of; line input uses them too.
void writeCharacter(Console& console, uint8_t character);
void lineBreak(Console& console);

}  // namespace kudomatic
