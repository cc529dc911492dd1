#include "shell/entry.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "base/run_failure.h"
#include "config/setup.h"
#include "console/signals.h"
#include "console/terminal.h"
#include "console/terminal_keeper.h"
#include "files/become_directory_owner.h"
#include "shell/bulletin_run.h"
#include "shell/error_screen.h"
#include "shell/run_mode.h"

namespace kudomatic {

namespace {

// The delay after "Hit any key to return to system" in which keys still
// typed (a second Ctrl+C among them) are thrown away.
constexpr int breakDelayMs = 200;

void emptyKeyboardBuffer(Terminal* terminal) {
    if (terminal && terminal->inputIsTerminal) tcflush(terminal->inputFd, TCIFLUSH);
    clearKeyboardBreak();
}

RunEnd endByRequest(const EndRequest& request, std::string cause = {}) {
    return {128 + request.signalNumber, std::move(cause), endSignalText(request.signalNumber)};
}

}  // namespace

RunEnd endAtErrorScreen(Console& console, std::string cause) {
    try {
        showErrorScreen(console, cause);
    } catch (const RunFailure&) {
        // A failure while the error screen is shown is not caught again.
    } catch (const std::bad_alloc&) {
        // Nor is exhausted memory: the screen as far as it got is the end.
    } catch (const KeyboardBreak&) {
        RunEnd end = endWithBreak(console);
        end.cause = std::move(cause);
        return end;
    } catch (const EndRequest& request) {
        return endByRequest(request, std::move(cause));
    }
    return {exitFailure, std::move(cause), nullptr};
}

RunEnd endWithBreak(Console& console) {
    Terminal* terminal = console.terminal;
    try {
        // From here Ctrl+C arrives as a key, to be thrown away or to be the key awaited.
        if (terminal) setLineInput(*terminal, true);
        emptyKeyboardBuffer(terminal);
        printText(console, "*Break*");
        if (terminal && terminal->inputIsTerminal && terminal->outputIsTerminal) {
            lineBreak(console);
            printText(console, "Hit any key to return to system");
            showNow(console);
            waitUnbroken(*terminal, breakDelayMs);
            emptyKeyboardBuffer(terminal);
            waitForAnyKey(*terminal);
            lineBreak(console);
        }
    } catch (const EndRequest& request) {
        return endByRequest(request);
    }
    return {exitBreak, {}, "Broken off by a keyboard break (Ctrl+C)"};
}

RunEnd runProgram(Console& console, int argc, const char* const* argv) {
    OwnersRights rights;
    try {
        clearScreen(console);
        // Before the lock is taken or kudomat.cfg read, in either run mode.
        DirectoryOwner owner = directoryOwnerToBecome();
        if (owner.other && console.terminal) keepTerminalForSwitchedRun(*console.terminal);
        rights = becomeDirectoryOwner(owner);
        if (chooseRunMode(commandTailOf(argc, argv)) == RunMode::Setup) runSetup(console);
        else runBulletin(console);
        return {};
    } catch (RunFailure& failure) {
        // A refusal says whose rights were refused.
        if (rights.taken && (failure.error == EACCES || failure.error == EPERM)) failure.cause += rightsNote(rights);
        return endAtErrorScreen(console, std::move(failure.cause));
    } catch (const std::bad_alloc&) {
        return endAtErrorScreen(console, "Out of memory");
    } catch (const KeyboardBreak&) {
        return endWithBreak(console);
    } catch (const EndRequest& request) {
        return endByRequest(request);
    }
}

}  // namespace kudomatic
