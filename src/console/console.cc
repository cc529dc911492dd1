/*
 * Keeps a text screen in memory as cells of a character and a colour attribute. Printing runs from
 * printLineAt down to writeCharacter, which stores one cell at the cursor in the colours set at
 * that moment. Rows and columns count from 1, the cell array from 0.
 */
#include "console/console.h"

#include <string>

#include "base/run_failure.h"

namespace kudomatic {

// Foreground 20 on background 1 gives 0x14 from the masked bits, then 0x94, as 16 and above set
// the top bit.
uint8_t attributeOf(Colour foreground, Colour background) {
    const int fg = static_cast<int>(foreground), bg = static_cast<int>(background);
    uint8_t attribute = static_cast<uint8_t>(((bg & 7) << 4) | (fg & 15));
    if (fg >= 16) attribute |= 0x80;
    return attribute;
}

// Counts the columns up to the last one with text, 0 for an empty row. Colour is ignored, so a
// coloured blank is no text.
int rowTextEnd(const Console& console, int row) {
    const Cell* cells = console.cells[row - 1];
    int end = screenColumns;
    while (end > 0 && (cells[end - 1].character == ' ' || cells[end - 1].character == 0)) --end;
    return end;
}

// Empty rows above the last row with text are counted too.
int rowsWithText(const Console& console) {
    int rows = screenRows;
    while (rows > 0 && rowTextEnd(console, rows) == 0) --rows;
    return rows;
}

// Clearing and scrolling fill with the current colours, so set those first.
static Cell blank(const Console& console) { return Cell{' ', attributeOf(console.foreground, console.background)}; }

void clearScreen(Console& console) {
    Cell cell = blank(console);
    for (auto& row : console.cells)
        for (auto& c : row) c = cell;
    console.row = 1;
    console.column = 1;
}

// Both values are checked before either is stored, so a refused position leaves the cursor where
// it was.
void locate(Console& console, int row, int column) {
    if (row < 1 || row > screenRows || column < 1 || column > screenColumns)
        fail("Screen position out of range: row " + std::to_string(row) + ", column " + std::to_string(column));
    console.row = row;
    console.column = column;
}

void setColor(Console& console, Colour foreground) { setColor(console, foreground, console.background); }

void setColor(Console& console, Colour foreground, Colour background) {
    console.foreground = foreground;
    console.background = background;
}

void lineBreak(Console& console) {
    console.column = 1;
    if (console.row < scrollingRows) {
        ++console.row;
        return;
    }
    // Rows 24 and 25 both scroll the scrolling area; row 25 itself stays.
    for (int r = 0; r + 1 < scrollingRows; ++r)
        for (int c = 0; c < screenColumns; ++c) console.cells[r][c] = console.cells[r + 1][c];
    Cell cell = blank(console);
    for (auto& c : console.cells[scrollingRows - 1]) c = cell;
    // From row 25 this moves the cursor up, into the row just blanked.
    console.row = scrollingRows;
}

// The wrap waits for the next character: a text that fills its row leaves the cursor one past the
// end, and printLine then breaks once, with no empty row.
void writeCharacter(Console& console, uint8_t character) {
    if (console.column > screenColumns) lineBreak(console);
    console.cells[console.row - 1][console.column - 1] =
        Cell{character, attributeOf(console.foreground, console.background)};
    ++console.column;
}

// An item that does not fit in the rest of the row starts on the next row,
// unless it already starts in column 1.
static void placeItem(Console& console, std::string_view text) {
    // One past the last column the room is 0, so an empty item stays and any other breaks.
    int room = screenColumns + 1 - console.column;
    if (static_cast<int>(text.size()) > room && console.column != 1) lineBreak(console);
}

void printText(Console& console, std::string_view text) {
    placeItem(console, text);
    for (unsigned char c : text) writeCharacter(console, c);
}

void printLine(Console& console, std::string_view text) {
    printText(console, text);
    lineBreak(console);
}

// The colours stay set afterwards, and the closing line break scrolls when the text ends on row 24
// or 25.
void printLineAt(Console& console, Colour foreground, int row, int column, std::string_view text) {
    setColor(console, foreground, Colour::black);
    locate(console, row, column);
    printLine(console, text);
}

}  // namespace kudomatic
