#include "console/line_editor.h"

#include <algorithm>

#include "text/field_line_writer.h"

namespace kudomatic {

namespace {

bool isWordCharacter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

int length(const LineEditor& e) { return static_cast<int>(e.line.size()); }

void changed(LineEditor& e, int from) { e.changedFrom = std::min(e.changedFrom, from); }

// Enters n copies of a character at the edit position by the current mode,
// all of them or, when the line would grow past its limit, none.
KeyEffect enter(LineEditor& e, uint8_t character, int n) {
    int overwritten = e.insertMode ? 0 : std::min(n, length(e) - e.position);
    if (length(e) + n - overwritten > longestLine) return KeyEffect::Refused;
    e.line.replace(e.position, overwritten, n, static_cast<char>(character));
    changed(e, e.position);
    e.position += n;
    return KeyEffect::Edited;
}

void erase(LineEditor& e, int from, int count) {
    e.line.erase(from, count);
    changed(e, from);
}

// Which of the line's screen rows a position is on: 0 is the first.
int lineRowOf(const LineEditor& e, int position) { return (e.startColumn - 1 + position) / screenColumns; }

// The screen cell of a position in the line. The line's first row is
// startRow, its further rows follow from nextRow on.
void cellOf(const LineEditor& e, int position, int& row, int& column) {
    int lineRow = lineRowOf(e, position);
    row = lineRow == 0 ? e.startRow : e.nextRow + lineRow - 1;
    column = (e.startColumn - 1 + position) % screenColumns + 1;
}

// A further row of the line below the scrolling area scrolls it, as a line
// break on its last row does, and the line moves up with it (except a first
// row on row 25, which never scrolls).
void bringOnScreen(LineEditor& e, Console& console, int position, int& row, int& column) {
    cellOf(e, position, row, column);
    while (lineRowOf(e, position) > 0 && row > scrollingRows) {
        console.row = scrollingRows;
        lineBreak(console);
        if (e.startRow <= scrollingRows) --e.startRow;
        --e.nextRow;
        cellOf(e, position, row, column);
    }
}

constexpr int tabWidth = 8;  // Tab enters blanks up to the next multiple of it

// The keys that move the edit position; each ends insert mode. Right at the
// end of the line enters a blank there.
KeyEffect moveEditPosition(LineEditor& e, KeyCode code) {
    e.insertMode = false;
    switch (code) {
        case KeyCode::Left:
            if (e.position > 0) --e.position;
            break;
        case KeyCode::Right:
            if (e.position == length(e)) return enter(e, ' ', 1);
            ++e.position;
            break;
        case KeyCode::Home: e.position = 0; break;
        case KeyCode::End: e.position = length(e); break;
        case KeyCode::WordLeft:
            while (e.position > 0 && !isWordCharacter(e.line[e.position - 1])) --e.position;
            while (e.position > 0 && isWordCharacter(e.line[e.position - 1])) --e.position;
            break;
        case KeyCode::WordRight:
            while (e.position < length(e) && isWordCharacter(e.line[e.position])) ++e.position;
            while (e.position < length(e) && !isWordCharacter(e.line[e.position])) ++e.position;
            break;
        default: break;
    }
    return KeyEffect::Edited;
}

// The keys that take characters out of the line. Backspace at the start of
// the line takes its first character.
KeyEffect eraseByKey(LineEditor& e, KeyCode code) {
    switch (code) {
        case KeyCode::Backspace:
            if (e.position > 0) {
                --e.position;
                erase(e, e.position, 1);
            } else if (length(e) > 0) {
                erase(e, 0, 1);
            }
            break;
        case KeyCode::Delete:
            if (e.position < length(e)) erase(e, e.position, 1);
            break;
        case KeyCode::DeleteToEnd:
            e.insertMode = false;
            erase(e, e.position, length(e) - e.position);
            break;
        case KeyCode::Escape:
            e.insertMode = false;
            erase(e, 0, length(e));
            e.position = 0;
            break;
        default: break;
    }
    return KeyEffect::Edited;
}

}  // namespace

LineEditor startEditing(Console& console) {
    if (console.column > screenColumns) lineBreak(console);  // as the next character would
    LineEditor e;
    e.startRow = console.row;
    e.startColumn = console.column;
    // After row 25 a line goes on in the scrolling area, as the line break there does.
    e.nextRow = e.startRow == screenRows ? screenRows : e.startRow + 1;
    return e;
}

KeyEffect applyKey(LineEditor& e, const Key& key) {
    switch (key.code) {
        case KeyCode::Character:
            if (e.fieldLineText && fieldLineCannotCarry(key.character)) return KeyEffect::Refused;
            return enter(e, key.character, 1);
        case KeyCode::Untypeable: return KeyEffect::Refused;
        case KeyCode::Enter: e.insertMode = false; return KeyEffect::Finished;
        case KeyCode::Backspace:
        case KeyCode::Delete:
        case KeyCode::DeleteToEnd:
        case KeyCode::Escape: return eraseByKey(e, key.code);
        case KeyCode::Left:
        case KeyCode::Right:
        case KeyCode::Home:
        case KeyCode::End:
        case KeyCode::WordLeft:
        case KeyCode::WordRight: return moveEditPosition(e, key.code);
        case KeyCode::Insert: e.insertMode = !e.insertMode; return KeyEffect::Edited;
        case KeyCode::Tab: return enter(e, ' ', tabWidth - e.position % tabWidth);
        case KeyCode::Break: return KeyEffect::Break;
        case KeyCode::ResetMode: e.insertMode = false; return KeyEffect::Edited;
        case KeyCode::Ignored: return KeyEffect::Edited;
    }
    return KeyEffect::Edited;
}

void drawLine(LineEditor& e, Console& console) {
    Cell blank{' ', attributeOf(console.foreground, console.background)};
    int end = std::max(length(e), e.shownLength);
    for (int i = e.changedFrom; i < end; ++i) {
        int row, column;
        bringOnScreen(e, console, i, row, column);
        Cell cell = blank;
        if (i < length(e)) cell.character = static_cast<uint8_t>(e.line[i]);
        if (row >= 1) console.cells[row - 1][column - 1] = cell;
    }
    e.shownLength = length(e);
    e.changedFrom = length(e);
    int row, column;
    if (e.position > 0 && e.position == length(e) && (e.startColumn - 1 + e.position) % screenColumns == 0) {
        // After a character in column 80 the cursor is in the pending-wrap
        // column, as writing leaves it: the next character or a line break
        // moves it on, nothing else does.
        bringOnScreen(e, console, e.position - 1, row, column);
        column = screenColumns + 1;
    } else {
        bringOnScreen(e, console, e.position, row, column);
    }
    console.row = std::max(row, 1);
    console.column = column;
}

}  // namespace kudomatic
