#include "shell/entry.h"

#include <termios.h>
#include <time.h>

#include <new>

#include "config/setup.h"
#include "shell/bulletin_run.h"
#include "shell/error_screen.h"
#include "shell/run_failure.h"
#include "shell/run_mode.h"
#include "shell/terminal.h"

namespace {

void emptyKeyboardBuffer(Terminal* terminal) {
    if (terminal && terminal->inputIsTerminal) tcflush(terminal->inputFd, TCIFLUSH);
}

int endAtErrorScreen(Console& console, const std::string& cause) {
    try {
        showErrorScreen(console, cause);
    } catch (const RunFailure&) {
        // A failure while the error screen is shown is not caught again.
    } catch (const KeyboardBreak&) {
        endWithBreak(console);
        return exitBreak;
    }
    return exitFailure;
}

}  // namespace

void endWithBreak(Console& console) {
    Terminal* terminal = console.terminal;
    emptyKeyboardBuffer(terminal);
    printText(console, "*Break*");
    if (!terminal || !terminal->inputIsTerminal || !terminal->outputIsTerminal) return;
    lineBreak(console);
    printText(console, "Hit any key to return to system");
    showNow(console);
    timespec delay{0, 200'000'000};
    nanosleep(&delay, nullptr);
    emptyKeyboardBuffer(terminal);
    setLineInput(*terminal, true);  // Ctrl+C is just a key now
    readInputByte(*terminal, -1);
    // A key may send several bytes (arrows, function keys): take them all.
    while (readInputByte(*terminal, 30) >= 0) {
    }
    setLineInput(*terminal, false);
    lineBreak(console);
}

int runProgram(Console& console, const std::string& commandTail) {
    try {
        clearScreen(console);
        if (chooseRunMode(commandTail) == RunMode::Setup)
            runSetup(console);
        else
            runBulletin(console);
        return exitSuccess;
    } catch (const RunFailure& failure) {
        return endAtErrorScreen(console, failure.cause);
    } catch (const std::bad_alloc&) {
        return endAtErrorScreen(console, "Out of memory");
    } catch (const KeyboardBreak&) {
        try {
            endWithBreak(console);
        } catch (const KeyboardBreak&) {
        }
        return exitBreak;
    }
}
