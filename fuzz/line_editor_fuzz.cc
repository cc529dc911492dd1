// The line editor fed random keys, from any place on the screen, one line
// after another as the questionnaire reads them: the line never holds more
// than 255 characters (nor, for a field-line text, a double quote or a byte
// 26, 10, 13 or 0), the edit position stays inside it, the console's cursor
// stays on the screen at the edit position (in the pending-wrap column after
// a line that ends in column 80), the screen shows the line, and every key does
// what the key table says (a plain model of the table, kept beside the editor).
#include <algorithm>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/screen_test_support.h"
#include "fuzz_check.h"

using namespace kudomatic;

namespace {

struct ModelLine {
    std::string line;
    int position = 0;
    bool insertMode = false;
};

bool isWordCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Enters n copies of c by the mode; false (and nothing entered) past 255.
bool enter(ModelLine& m, char c, int n) {
    int length = int(m.line.size());
    int overwritten = m.insertMode ? 0 : std::min(n, length - m.position);
    if (length - overwritten + n > 255) return false;
    m.line.replace(size_t(m.position), size_t(overwritten), size_t(n), c);
    m.position += n;
    return true;
}

// The key table. Returns false when the key is refused with the bell.
bool applyToModel(ModelLine& m, const Key& key, bool fieldLineText) {
    int length = int(m.line.size());
    switch (key.code) {
        case KeyCode::Character:
            if (fieldLineText &&
                std::string_view("\"\x1a\n\r\0", 5).find(char(key.character)) != std::string_view::npos)
                return false;
            return enter(m, char(key.character), 1);
        case KeyCode::Untypeable: return false;
        case KeyCode::Backspace:
            if (m.position > 0) m.line.erase(size_t(--m.position), 1);
            else if (length > 0) m.line.erase(0, 1);
            return true;
        case KeyCode::Delete:
            if (m.position < length) m.line.erase(size_t(m.position), 1);
            return true;
        case KeyCode::Insert: m.insertMode = !m.insertMode; return true;
        case KeyCode::Tab: return enter(m, ' ', 8 - m.position % 8);
        case KeyCode::Break:
        case KeyCode::Ignored: return true;
        default: break;
    }
    // Every other key also switches back to overwrite.
    m.insertMode = false;
    switch (key.code) {
        case KeyCode::Left:
            if (m.position > 0) --m.position;
            return true;
        case KeyCode::Right:
            if (m.position < length) {
                ++m.position;
                return true;
            }
            return enter(m, ' ', 1);
        case KeyCode::Home: m.position = 0; return true;
        case KeyCode::End: m.position = length; return true;
        case KeyCode::WordLeft:
            while (m.position > 0 && !isWordCharacter(m.line[size_t(m.position - 1)])) --m.position;
            while (m.position > 0 && isWordCharacter(m.line[size_t(m.position - 1)])) --m.position;
            return true;
        case KeyCode::WordRight:
            while (m.position < length && isWordCharacter(m.line[size_t(m.position)])) ++m.position;
            while (m.position < length && !isWordCharacter(m.line[size_t(m.position)])) ++m.position;
            return true;
        case KeyCode::DeleteToEnd: m.line.erase(size_t(m.position)); return true;
        case KeyCode::Escape:
            m.line.clear();
            m.position = 0;
            return true;
        default:  // Enter, ResetMode
            return true;
    }
}

// The screen cell of a position in the line, as the editor keeps its rows.
void cellOf(const LineEditor& e, int position, int& row, int& column) {
    int offset = e.startColumn - 1 + position;
    row = offset / screenColumns == 0 ? e.startRow : e.nextRow + offset / screenColumns - 1;
    column = offset % screenColumns + 1;
}

void checkScreen(const LineEditor& e, const Console& console, int longestShown) {
    REQUIRE(console.row >= 1 && console.row <= screenRows);
    REQUIRE(console.column >= 1 && console.column <= screenColumns + 1);
    for (int i = 0; i < std::max(int(e.line.size()), longestShown); ++i) {
        int row, column;
        cellOf(e, i, row, column);
        REQUIRE(row <= screenRows);
        if (row < 1) continue;  // scrolled off the top
        uint8_t shown = cellAt(console, row, column).character;
        REQUIRE(shown == (i < int(e.line.size()) ? uint8_t(e.line[size_t(i)]) : uint8_t(' ')));
    }
    int row, column;
    bool pendingWrap =
        e.position > 0 && e.position == int(e.line.size()) && (e.startColumn - 1 + e.position) % screenColumns == 0;
    cellOf(e, pendingWrap ? e.position - 1 : e.position, row, column);
    if (pendingWrap) ++column;
    REQUIRE(console.row == row && console.column == column);
}

// The input read from its start: a byte is a key as the terminal's single
// bytes are (a character, or its Ctrl+letter key), with four bytes taken for
// what single bytes cannot say.
constexpr int deleteByte = 0;      // the Del key
constexpr int untypeableByte = 7;  // a typed character CP437 lacks
constexpr int placeByte = 30;      // row, column and flags of the next line follow
constexpr int redoByte = 31;       // a refused number: "Redo from start" between lines

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

int nextByte(Bytes& b) { return b.at < b.size ? b.data[b.at++] : -1; }

Key keyOf(int byte) {
    if (byte == deleteByte) return Key{KeyCode::Delete, 0};
    if (byte == untypeableByte) return Key{KeyCode::Untypeable, 0};
    return keyOfByte(uint8_t(byte));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes input{data, size};
    Console console;
    for (int r = 1; r <= screenRows; ++r)
        for (int c = 1; c <= screenColumns; ++c) console.cells[r - 1][c - 1].character = uint8_t('a' + (r + c) % 26);
    bool fieldLineText = false;
    for (int byte = 0; byte >= 0;) {
        LineEditor editor = startEditing(console);
        editor.fieldLineText = fieldLineText;
        ModelLine model;
        int longestShown = 0;
        drawLine(editor, console);
        while ((byte = nextByte(input)) >= 0 && byte != placeByte && byte != redoByte) {
            Key key = keyOf(byte);
            int lengthBefore = int(model.line.size());
            std::string lineBefore = editor.line;
            int positionBefore = editor.position;
            bool taken = applyToModel(model, key, fieldLineText);
            KeyEffect effect = applyKey(editor, key);
            REQUIRE((effect == KeyEffect::Refused) == !taken);
            if (effect == KeyEffect::Refused) REQUIRE(editor.line == lineBefore && editor.position == positionBefore);
            REQUIRE((effect == KeyEffect::Finished) == (key.code == KeyCode::Enter));
            REQUIRE((effect == KeyEffect::Break) == (key.code == KeyCode::Break));
            REQUIRE(editor.line == model.line && editor.position == model.position &&
                    editor.insertMode == model.insertMode);
            REQUIRE(editor.line.size() <= 255);
            REQUIRE(editor.position >= 0 && editor.position <= int(editor.line.size()));
            if (fieldLineText)
                REQUIRE(editor.line.find_first_of(std::string_view("\"\x1a\n\r\0", 5)) == std::string::npos);
            longestShown = std::max(longestShown, lengthBefore);
            drawLine(editor, console);
            checkScreen(editor, console, longestShown);
            if (effect == KeyEffect::Finished || effect == KeyEffect::Break) break;
        }
        if (byte == redoByte) {
            lineBreak(console);
            printText(console, "Redo from start");
            lineBreak(console);
        } else if (byte == placeByte) {
            int row = nextByte(input), column = nextByte(input), flags = nextByte(input);
            locate(console, 1 + (row < 0 ? 0 : row) % screenRows, 1 + (column < 0 ? 0 : column) % screenColumns);
            if (flags < 0) flags = 0;
            fieldLineText = flags & 1;
            // Text before the line, which may leave the cursor in the pending-wrap column.
            printText(console, std::string(size_t(flags >> 1), '?'));
        }
    }
    return 0;
}
