#pragma once
// What the tests and the fuzz targets read off the screen model; the
// program itself never needs it.
#include <string>

#include "console/console.h"
#include "text/cp437.h"

namespace kudomatic {

inline const Cell& cellAt(const Console& console, int row, int column) { return console.cells[row - 1][column - 1]; }

// The plain-text form of the screen: one line a row, trailing blanks cut,
// trailing empty rows left out, every byte by its UTF-8 glyph.
inline std::string screenAsText(const Console& console) {
    std::string text;
    for (int row = 1, rows = rowsWithText(console); row <= rows; ++row) {
        for (int column = 1, end = rowTextEnd(console, row); column <= end; ++column)
            appendUtf8(text, cp437ToUnicode(cellAt(console, row, column).character));
        text += '\n';
    }
    return text;
}

}  // namespace kudomatic
