#include "shell/error_screen.h"

#include "shell/pause.h"

#include "shell/terminal.h"

void showErrorScreen(Console& console, const std::string& cause) {
    // Let the terminal show what the run had drawn before it is cleared away.
    showNow(console);
    clearScreen(console);
    locate(console, 13, 18);
    setColor(console, 12, 0);
    printLine(console, "ERROR:");
    locate(console, 13, 25);
    setColor(console, 15, 0);
    printLine(console, "Please check KUDOMAT.CFG file for errors.");
    // The cause starts under "ERROR:" when it fits there, else at the left edge.
    setColor(console, 7, 0);
    locate(console, 15, cause.size() <= screenColumns - 17 ? 18 : 1);
    printLine(console, cause);
    pause(console, 4);
}
