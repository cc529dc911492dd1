// kudo-show-bulletin: shows a bulletin as a caller's terminal would show it,
// printed below whatever the terminal already holds.
//
//   kudo-show-bulletin FILE
//
// An ANSI bulletin (one holding ESC) is played into a virtual 80-column
// screen tall enough for its lowest row (155), where bold colours show
// bright as on a caller's PC, and that screen is printed in colour. A MONO
// bulletin is printed as text. Either way code page 437 becomes UTF-8.
#include <vterm.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "screenshot/bulletin_view.h"
#include "text/cp437.h"

using namespace kudomatic;

namespace {

constexpr int virtualRows = 200;
constexpr int virtualColumns = 80;

// SGR for a palette colour 0-15, or the default.
std::string colourCode(const VTermColor& colour, bool foreground) {
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return foreground ? "39" : "49";
    int index = colour.indexed.idx;
    int base = foreground ? 30 : 40;
    return std::to_string(index < 8 ? base + index : base + 60 + (index & 7));
}

VTermScreenCell cellAt(VTermScreen* screen, int row, int column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
    return cell;
}

// A blank on the default or a black background: nothing a caller would see
// on a black screen, so trailing ones are left out.
bool isBlank(const VTermScreenCell& cell) {
    bool blackBackground = !VTERM_COLOR_IS_INDEXED(&cell.bg) || cell.bg.indexed.idx == 0;
    return (cell.chars[0] == 0 || cell.chars[0] == ' ') && blackBackground;
}

void showAnsi(const std::string& bytes) {
    VTerm* vt = vterm_new(virtualRows, virtualColumns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt), 1);
    std::string input = bulletinForTerminal(bytes);
    vterm_input_write(vt, input.data(), input.size());

    int lastRow = -1;
    for (int row = 0; row < virtualRows; ++row)
        for (int column = 0; column < virtualColumns; ++column)
            if (!isBlank(cellAt(screen, row, column))) lastRow = row;

    std::string out;
    for (int row = 0; row <= lastRow; ++row) {
        int end = virtualColumns;
        while (end > 0 && isBlank(cellAt(screen, row, end - 1))) --end;
        std::string shown;
        for (int column = 0; column < end; ++column) {
            VTermScreenCell cell = cellAt(screen, row, column);
            std::string code = "\x1b[0;" + colourCode(cell.fg, true) + ";" + colourCode(cell.bg, false) + "m";
            if (code != shown) out += shown = code;
            appendUtf8(out, cell.chars[0] ? char32_t(cell.chars[0]) : U' ');
        }
        out += "\x1b[0m\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    vterm_free(vt);
}

void showMono(const std::string& bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        if (byte == '\r') continue;
        if (byte == '\n') out += '\n';
        else appendUtf8(out, cp437ToUnicode(byte));
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kudo-show-bulletin FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "kudo-show-bulletin: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.find('\x1b') != std::string::npos) showAnsi(bytes);
    else showMono(bytes);
    return 0;
}
