#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/standard_error.h"
#include "base/standard_streams.h"
#include "console/signals.h"
#include "console/terminal.h"
#include "shell/entry.h"
#include "shell/memory_reserve.h"
#include "shell/run_mode.h"
#include "shell/usage.h"

namespace kudomatic {
namespace {

// Kept out of the stack, which may not grow when memory is short.
Terminal terminal;
Console console;

// The last guard: whatever ends the program abnormally, the terminal is given
// back first, and the log learns that the run did not end as it should.
[[noreturn]] void endAbnormally() {
    giveTerminalBack();
    tellStandardError("Ended by an unexpected failure");
    std::abort();
}

}  // namespace
}  // namespace kudomatic

// Global, as the system calls it; the program itself is all in its namespace.
int main(int argc, char** argv) {
    using namespace kudomatic;
    if (int error = fillClosedStandardDescriptors()) {
        tellStandardError("Cannot open /dev/null in place of a closed standard descriptor", std::strerror(error));
        return exitFailure;
    }
    noteWhetherStandardErrorIsTheJournal();
    std::set_terminate(endAbnormally);
    // With one argument, that argument is the whole command tail. --help and
    // --version are answered before the terminal is taken over.
    if (argc == 2) {
        RunMode mode = chooseRunMode(argv[1]);
        if (mode == RunMode::Help) return printUsage();
        if (mode == RunMode::Version) return printVersion();
    }
    // Nothing above needed memory; from here the failure path can be taken.
    bool reserved = holdMemoryReserve();
    startTerminal(terminal, 0, 1);
    console.terminal = &terminal;
    RunEnd end;
    try {
        end = reserved ? runProgram(console, argc, argv) : endAtErrorScreen(console, "Out of memory");
    } catch (...) {
        end = {exitFailure, {}, "Ended by an unexpected failure"};
    }
    int screenError = finishTerminal(console);
    // For cron, logs and scripts: the cause whole, once, where the screen is not.
    if (!isatty(2)) {
        if (!end.cause.empty()) tellStandardError(end.cause);
        if (end.brokenOff) tellStandardError(end.brokenOff);
    }
    if (screenError != 0) {
        tellStandardError("Cannot write the final screen to standard output", std::strerror(screenError));
        if (end.status == exitSuccess) end.status = exitFailure;
    }
    endBySignalIfAsked();
    return end.status;
}
