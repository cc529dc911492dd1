#include "shell/error_screen.h"

#include <string_view>

#include "console/pause.h"
#include "console/terminal.h"
#include "text/cp437.h"

namespace kudomatic {

namespace {

constexpr size_t causeRows = 9;  // rows 15 to 23, which hold it without scrolling the screen
constexpr size_t rowWidth = screenColumns;

// Where the row of the cause that starts at `at` ends, and where the next
// one starts: at the row's last blank, so that a row broken between words
// leaves its last column empty; a word longer than a row (a path) is cut
// where the row ends. Nothing is allocated: this may run for want of memory.
struct RowEnd {
    size_t end, next;
};

RowEnd rowEndOf(std::string_view cause, size_t at) {
    if (cause.size() - at <= rowWidth) return {cause.size(), cause.size()};
    size_t blank = cause.rfind(' ', at + rowWidth - 1);
    if (blank == std::string_view::npos || blank <= at) return {at + rowWidth, at + rowWidth};
    return {blank, blank + 1};
}

size_t rowsFor(std::string_view cause) {
    size_t rows = 1;
    for (size_t at = 0; cause.size() - at > rowWidth; at = rowEndOf(cause, at).next) ++rows;
    return rows;
}

}  // namespace

void showErrorScreen(Console& console, const std::string& cause) {
    // Let the terminal show what the run had drawn before it is cleared away.
    showNow(console);
    clearScreen(console);
    printLineAt(console, Colour::lightRed, 13, 18, "ERROR:");
    printLineAt(console, Colour::white, 13, 25, "Please check KUDOMAT.CFG file for errors.");
    // The cause is the system's UTF-8 (file names included); the screen is CP437.
    // It starts under "ERROR:" when it fits there, else at the left edge.
    std::string line = utf8ToCp437(cause);
    // A longer one than its rows hold (a very long path) keeps its start and
    // its end, where the system's reason stands.
    constexpr size_t longestCause = causeRows * rowWidth;
    if (line.size() > longestCause) {
        size_t head = longestCause / 2, tail = longestCause - head - 3;
        line = line.substr(0, head) + "..." + line.substr(line.size() - tail);
    }
    if (line.size() <= screenColumns - 17) {
        printLineAt(console, Colour::lightGrey, 15, 18, line);
    } else if (rowsFor(line) > causeRows) {
        printLineAt(console, Colour::lightGrey, 15, 1, line);  // cut where each row ends, as it fits then
    } else {
        const std::string_view text = line;
        for (size_t at = 0, row = 15;; ++row) {
            RowEnd end = rowEndOf(text, at);
            printLineAt(console, Colour::lightGrey, int(row), 1, text.substr(at, end.end - at));
            if (end.end == text.size()) break;
            at = end.next;
        }
    }
    pause(console, 4);
}

}  // namespace kudomatic
