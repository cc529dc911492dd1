#include "shell/error_screen.h"

#include "console/pause.h"
#include "console/terminal.h"
#include "text/cp437.h"

#include <vector>

namespace kudomatic {

namespace {

constexpr size_t causeRows = 9;  // rows 15 to 23, which hold it without scrolling the screen

// The cause in rows of the screen's width, each broken at its last blank, so
// that a row broken between words leaves its last column empty; a word
// longer than a row (a path) is cut where the row ends. None where that
// takes more rows than there are.
std::vector<std::string> causeLines(const std::string& cause) {
    const size_t width = screenColumns;
    std::vector<std::string> lines;
    size_t at = 0;
    while (cause.size() - at > width) {
        if (lines.size() == causeRows) return {};
        size_t blank = cause.rfind(' ', at + width - 1);
        if (blank == std::string::npos || blank <= at) {
            lines.push_back(cause.substr(at, width));
            at += width;
            continue;
        }
        lines.push_back(cause.substr(at, blank - at));
        at = blank + 1;
    }
    lines.push_back(cause.substr(at));
    if (lines.size() > causeRows) return {};
    return lines;
}

}  // namespace

void showErrorScreen(Console& console, const std::string& cause) {
    // Let the terminal show what the run had drawn before it is cleared away.
    showNow(console);
    clearScreen(console);
    printLineAt(console, 12, 13, 18, "ERROR:");
    printLineAt(console, 15, 13, 25, "Please check KUDOMAT.CFG file for errors.");
    // The cause is the system's UTF-8 (file names included); the screen is CP437.
    // It starts under "ERROR:" when it fits there, else at the left edge.
    std::string line = utf8ToCp437(cause);
    // A longer one than its rows hold (a very long path) keeps its start and
    // its end, where the system's reason stands.
    constexpr size_t longestCause = causeRows * screenColumns;
    if (line.size() > longestCause) {
        size_t head = longestCause / 2, tail = longestCause - head - 3;
        line = line.substr(0, head) + "..." + line.substr(line.size() - tail);
    }
    std::vector<std::string> lines = causeLines(line);
    if (line.size() <= screenColumns - 17) {
        printLineAt(console, 7, 15, 18, line);
    } else if (lines.empty()) {
        printLineAt(console, 7, 15, 1, line);  // cut where each row ends, as it fits then
    } else {
        for (size_t i = 0; i < lines.size(); ++i) printLineAt(console, 7, 15 + int(i), 1, lines[i]);
    }
    pause(console, 4);
}

}  // namespace kudomatic
