#pragma once
// One input line being edited: its text, the edit position and the mode, the
// effect of every key on them, and the drawing of the line on the Console
// from the place where reading began.
#include <string>

#include "console/console.h"
#include "console/keys.h"

namespace kudomatic {

constexpr int longestLine = 255;

struct LineEditor {
    std::string line;  // CP437 bytes
    int position = 0;  // 0 (before the first character) to line.size()
    bool insertMode = false;
    bool fieldLineText = false;  // refuse what a field line cannot carry (text/field_line_writer.h)

    // Where the first character stands on the screen, and the row of the
    // line's second row; both move up when the line scrolls the screen.
    int startRow = 1;
    int startColumn = 1;
    int nextRow = 2;
    int shownLength = 0;  // cells the line covered when it was last drawn
    int changedFrom = 0;  // first character that differs from what is drawn
};

enum class KeyEffect { Edited, Refused, Finished, Break };

// A new, empty line read from the console's cursor on (a cursor in the
// pending-wrap column first makes its line break, as writing would).
LineEditor startEditing(Console& console);

// Applies one key. Refused: nothing changed and the bell is due.
KeyEffect applyKey(LineEditor& editor, const Key& key);

// Draws what changed since the last drawing, in the console's current colours,
// blanks the cells of characters no longer in the line, and puts the console's
// cursor at the edit position; at the end of a line that ends in column 80,
// that is the pending-wrap column 81. Wrapping and scrolling are the console's.
void drawLine(LineEditor& editor, Console& console);

}  // namespace kudomatic
