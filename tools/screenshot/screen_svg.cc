#include "screen_svg.h"

#include <algorithm>

namespace {

// The VGA text colours, in the terminal's palette order (SGR 30-37, 90-97):
// black, red, green, brown, blue, magenta, cyan, light grey, then the bright ones.
const char* const paletteRgb[16] = {"#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa",
                                    "#00aaaa", "#aaaaaa", "#555555", "#ff5555", "#55ff55", "#ffff55",
                                    "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

constexpr int cellWidth = 10;
constexpr int cellHeight = 20;
constexpr int fontSize = 16;
constexpr int baseline = 15;  // from the top of a cell
constexpr int margin = 10;

int seenColour(int index, int fallback) { return index >= 0 && index < 16 ? index : fallback; }

const SeenCell& cellOf(const SeenScreen& seen, int row, int column) {
    return seen.cells[size_t(row * seen.columns + column)];
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // XML has no place for control bytes: show them as "?".
                out += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
        }
    }
    return out;
}

std::string number(int n) { return std::to_string(n); }

// Background runs of one colour other than black, one rectangle each.
void drawBackgrounds(std::string& svg, const SeenScreen& seen) {
    for (int row = 0; row < seen.rows; ++row) {
        for (int column = 0; column < seen.columns;) {
            int colour = cellOf(seen, row, column).background;
            int end = column + 1;
            while (end < seen.columns && cellOf(seen, row, end).background == colour) ++end;
            if (colour != 0)
                svg += "<rect x=\"" + number(margin + column * cellWidth) + "\" y=\"" +
                       number(margin + row * cellHeight) + "\" width=\"" + number((end - column) * cellWidth) +
                       "\" height=\"" + number(cellHeight) + "\" fill=\"" + paletteRgb[colour] + "\"/>\n";
            column = end;
        }
    }
}

// Text runs of one foreground colour. A single blank shows no colour, so it
// joins whatever run it stands in; two blanks end a run, since viewers may
// fold a row of blanks into one. Each run is stretched to its cells exactly,
// so the grid holds whatever monospace font the viewer has.
void drawText(std::string& svg, const SeenScreen& seen) {
    for (int row = 0; row < seen.rows; ++row) {
        int column = 0;
        while (column < seen.columns) {
            if (cellOf(seen, row, column).glyph == " ") {
                ++column;
                continue;
            }
            int colour = cellOf(seen, row, column).foreground;
            int end = column, lastGlyph = column;
            while (end < seen.columns) {
                const SeenCell& cell = cellOf(seen, row, end);
                if (cell.glyph != " ") {
                    if (cell.foreground != colour) break;
                    lastGlyph = end;
                } else if (end > lastGlyph + 1) {
                    break;
                }
                ++end;
            }
            std::string text;
            for (int c = column; c <= lastGlyph; ++c) text += cellOf(seen, row, c).glyph;
            svg += "<text x=\"" + number(margin + column * cellWidth) + "\" y=\"" +
                   number(margin + row * cellHeight + baseline) + "\" textLength=\"" +
                   number((lastGlyph - column + 1) * cellWidth) + "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" +
                   paletteRgb[colour] + "\">" + escaped(text) + "</text>\n";
            column = lastGlyph + 1;
        }
    }
}

}  // namespace

SeenScreen seeScreen(const TerminalScreen& screen, int rows) {
    SeenScreen seen;
    seen.rows = rows > 0 ? std::min(rows, rowCount(screen)) : rowCount(screen);
    seen.columns = columnCount(screen);
    for (int row = 1; row <= seen.rows; ++row) {
        for (int column = 1; column <= seen.columns; ++column) {
            SeenCell cell;
            cell.glyph = cellText(screen, row, column);
            if (cell.glyph.empty()) cell.glyph = " ";  // the right half of a wide glyph
            cell.foreground = seenColour(foregroundOf(screen, row, column), 7);
            cell.background = seenColour(backgroundOf(screen, row, column), 0);
            // Bold is how ANSI art asks for the bright colours, as a PC shows them.
            if (boldOf(screen, row, column) && cell.foreground < 8) cell.foreground += 8;
            if (reverseOf(screen, row, column)) std::swap(cell.foreground, cell.background);
            seen.cells.push_back(cell);
        }
    }
    return seen;
}

int usedRows(const SeenScreen& seen) {
    for (int row = seen.rows - 1; row >= 0; --row)
        for (int column = 0; column < seen.columns; ++column)
            if (cellOf(seen, row, column).glyph != " " || cellOf(seen, row, column).background != 0) return row + 1;
    return 0;
}

std::string screenSvg(const SeenScreen& seen, const std::string& title) {
    int width = 2 * margin + seen.columns * cellWidth;
    int height = 2 * margin + seen.rows * cellHeight;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
                      number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
                      "\" role=\"img\" aria-label=\"" + escaped(title) + "\">\n";
    svg += "<title>" + escaped(title) + "</title>\n";
    svg += "<rect width=\"" + number(width) + "\" height=\"" + number(height) + "\" rx=\"6\" fill=\"#000000\"/>\n";
    drawBackgrounds(svg, seen);
    svg += "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, Menlo, monospace\" font-size=\"" +
           number(fontSize) + "\" xml:space=\"preserve\" style=\"white-space: pre\">\n";
    drawText(svg, seen);
    svg += "</g>\n</svg>\n";
    return svg;
}
