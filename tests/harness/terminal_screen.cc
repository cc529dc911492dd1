/*
 * Wraps a libvterm terminal so that tests can ask what a program's output looks like. Bytes go in
 * through feedScreen; libvterm keeps the cells and the cursor, while callbacks made during that
 * call update the cursor, alternate screen and bell fields of the TerminalScreen. The query
 * functions read libvterm's state afresh at each call and turn its 0-based positions into 1-based
 * ones. openScreen must come before feeding, resizing or querying.
 */
#include "harness/terminal_screen.h"

namespace {

// libvterm calls this while it handles input or a reset, with the TerminalScreen that openScreen
// registered as `user`. altScreen follows the current state, whereas altScreenUsed stays set until
// the next openScreen. Returning 1 tells libvterm that the property was handled.
int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto& screen = *static_cast<TerminalScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) screen.cursorVisible = value->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) screen.cursorShape = value->number;
    if (prop == VTERM_PROP_ALTSCREEN) {
        screen.altScreen = value->boolean;
        if (value->boolean) screen.altScreenUsed = true;
    }
    return 1;
}

int onBell(void* user) {
    ++static_cast<TerminalScreen*>(user)->bells;
    return 1;
}

// Replies to terminal queries go nowhere: no program here depends on them.
void dropOutput(const char*, size_t, void*) {}

// libvterm keeps a pointer to this table, so it must outlive every screen. The null entries only
// mean that no notice is wanted: cells are still updated, and rows that scroll off the top are not
// kept.
const VTermScreenCallbacks screenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = onTermProp,
    .bell = onBell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

VTermScreenCell cellAt(const TerminalScreen& screen, int row, int column) {
    VTermScreenCell cell{};
    // A position outside the screen leaves the cell zeroed, which cellText then reads as a blank.
    vterm_screen_get_cell(screen.cells, VTermPos{row - 1, column - 1}, &cell);
    return cell;
}

// Encodes one code point in one to four bytes, six bits to each continuation byte: 0xE9 gives C3
// A9, and 0x263A gives E2 98 BA.
void appendUtf8(std::string& text, uint32_t c) {
    if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        text += char(0xC0 | (c >> 6));
        text += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    } else {
        text += char(0xF0 | (c >> 18));
        text += char(0x80 | ((c >> 12) & 0x3F));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    }
}

int paletteIndex(const VTermColor& color, bool isDefault) {
    // The default has to be ruled out first: libvterm marks it by a flag on an ordinary colour
    // value, which would otherwise be reported as an index or as -2.
    if (isDefault) return -1;
    if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
    return -2;
}

}  // namespace

TerminalScreen::~TerminalScreen() {
    // This frees the screen layer too, so `cells` needs no release of its own.
    if (vterm) vterm_free(vterm);
}

void openScreen(TerminalScreen& screen, int rows, int columns) {
    // Reopening a used screen drops its old emulator, and `cells` points into that one until it is
    // obtained again below.
    if (screen.vterm) vterm_free(screen.vterm);
    screen.cursorVisible = true;
    screen.cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    screen.altScreen = screen.altScreenUsed = false;
    screen.bells = 0;
    screen.received.clear();
    screen.vterm = vterm_new(rows, columns);
    vterm_set_utf8(screen.vterm, 1);
    vterm_output_set_callback(screen.vterm, dropOutput, nullptr);
    screen.cells = vterm_obtain_screen(screen.vterm);
    // The address of `screen` is registered here, and the callbacks must be in place before the
    // reset, which already reports properties through them.
    vterm_screen_set_callbacks(screen.cells, &screenCallbacks, &screen);
    // Without an alternate buffer libvterm would not act on a switch to the alternate screen, and
    // the main text could not come back afterwards.
    vterm_screen_enable_altscreen(screen.cells, 1);
    vterm_screen_reset(screen.cells, 1);
}

void feedScreen(TerminalScreen& screen, std::string_view bytes) {
    // The raw bytes are kept beside the emulated result. The parser holds its state between calls,
    // so an escape sequence may be split across two feeds.
    screen.received += bytes;
    vterm_input_write(screen.vterm, bytes.data(), bytes.size());
}

void resizeScreen(TerminalScreen& screen, int rows, int columns) { vterm_set_size(screen.vterm, rows, columns); }

int rowCount(const TerminalScreen& screen) {
    int rows = 0, columns = 0;
    vterm_get_size(screen.vterm, &rows, &columns);
    return rows;
}

int columnCount(const TerminalScreen& screen) {
    int rows = 0, columns = 0;
    vterm_get_size(screen.vterm, &rows, &columns);
    return columns;
}

std::string cellText(const TerminalScreen& screen, int row, int column) {
    VTermScreenCell cell = cellAt(screen, row, column);
    if (cell.chars[0] == 0) return " ";
    if (cell.chars[0] == uint32_t(-1)) return "";  // right half of a wide character
    std::string text;
    // A cell can hold a base character and combining marks; the list has no ending 0 when it is
    // full, hence the bound.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) appendUtf8(text, cell.chars[i]);
    return text;
}

std::string rowText(const TerminalScreen& screen, int row) {
    std::string text;
    for (int column = 1; column <= columnCount(screen); ++column) text += cellText(screen, row, column);
    return text;
}

// Compares cell by cell so that the result is a column and not a byte offset: in "é☺█" the text
// "☺█" is found at 2, although its first byte is the third. A fromColumn past the last column
// gives 0.
int findText(const TerminalScreen& screen, int row, std::string_view text, int fromColumn) {
    std::vector<std::string> cells;
    for (int column = 1; column <= columnCount(screen); ++column) cells.push_back(cellText(screen, row, column));
    for (size_t start = fromColumn - 1; start < cells.size(); ++start) {
        std::string here;
        for (size_t column = start; column < cells.size() && here.size() < text.size(); ++column) here += cells[column];
        if (here.starts_with(text)) return int(start) + 1;
    }
    return 0;
}

bool hasText(const TerminalScreen& screen, int row, int column, std::string_view text) {
    for (int r = 1; r <= rowCount(screen); ++r) {
        if (row != 0 && r != row) continue;
        int found = findText(screen, r, text, column == 0 ? 1 : column);
        // findText may match further right than asked, so a given column must be matched exactly.
        if (found != 0 && (column == 0 || found == column)) return true;
    }
    return false;
}

std::string screenText(const TerminalScreen& screen) {
    std::vector<std::string> lines;
    for (int row = 1; row <= rowCount(screen); ++row) {
        std::string line = rowText(screen, row);
        // For a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

int foregroundOf(const TerminalScreen& screen, int row, int column) {
    VTermScreenCell cell = cellAt(screen, row, column);
    return paletteIndex(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

int backgroundOf(const TerminalScreen& screen, int row, int column) {
    VTermScreenCell cell = cellAt(screen, row, column);
    return paletteIndex(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

int pcColorOf(int paletteIndex) {
    if (paletteIndex < 0 || paletteIndex > 15) return paletteIndex;
    // Bits 1 and 3 (green and bright) stay while bits 0 and 2 change places: 1 becomes 4, 6
    // becomes 3 and 9 becomes 12.
    return (paletteIndex & 0b1010) | (paletteIndex & 1) << 2 | (paletteIndex & 4) >> 2;
}

bool blinkOf(const TerminalScreen& screen, int row, int column) { return cellAt(screen, row, column).attrs.blink; }

bool boldOf(const TerminalScreen& screen, int row, int column) { return cellAt(screen, row, column).attrs.bold; }

bool reverseOf(const TerminalScreen& screen, int row, int column) { return cellAt(screen, row, column).attrs.reverse; }

int cursorRow(const TerminalScreen& screen) {
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(screen.vterm), &position);
    return position.row + 1;
}

int cursorColumn(const TerminalScreen& screen) {
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(screen.vterm), &position);
    return position.col + 1;
}

// The pieces are views into `bytes`, whose storage must outlive them; joined in order they give
// the input back.
std::vector<std::string_view> piecesAtEscapes(std::string_view bytes) {
    std::vector<std::string_view> pieces;
    while (!bytes.empty()) {
        // The search starts at 1 so that an ESC heading the piece is not found again, which would
        // cut an empty piece and never advance.
        size_t next = bytes.find('\x1b', 1);
        if (next == std::string_view::npos) next = bytes.size();
        pieces.push_back(bytes.substr(0, next));
        bytes.remove_prefix(next);
    }
    return pieces;
}

std::vector<std::string> sgrParameters(std::string_view bytes) {
    std::vector<std::string> found;
    for (size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
        // The first byte that is not a parameter character decides: "m" makes it an SGR, while "H"
        // or the end of the bytes means it is passed over.
        size_t end = bytes.find_first_not_of("0123456789;:?", at + 2);
        if (end != std::string_view::npos && bytes[end] == 'm') found.emplace_back(bytes.substr(at + 2, end - at - 2));
    }
    return found;
}
