#include "shell/error_screen.h"

#include "console/pause.h"
#include "console/terminal.h"
#include "text/cp437.h"

namespace kudomatic {

void showErrorScreen(Console& console, const std::string& cause) {
    // Let the terminal show what the run had drawn before it is cleared away.
    showNow(console);
    clearScreen(console);
    printLineAt(console, 12, 13, 18, "ERROR:");
    printLineAt(console, 15, 13, 25, "Please check KUDOMAT.CFG file for errors.");
    // The cause is the system's UTF-8 (file names included); the screen is CP437.
    // It starts under "ERROR:" when it fits there, else at the left edge.
    std::string line = utf8ToCp437(cause);
    // Rows 15 to 23 hold it without scrolling the screen: a longer one (a very
    // long path) keeps its start and its end, where the system's reason stands.
    constexpr size_t longestCause = 9 * screenColumns;
    if (line.size() > longestCause) {
        size_t head = longestCause / 2, tail = longestCause - head - 3;
        line = line.substr(0, head) + "..." + line.substr(line.size() - tail);
    }
    printLineAt(console, 7, 15, line.size() <= screenColumns - 17 ? 18 : 1, line);
    pause(console, 4);
}

}  // namespace kudomatic
