#include "shell/entry.h"
#include "shell/run_mode.h"
#include "shell/terminal.h"

int main(int argc, char** argv) {
    Terminal terminal;
    startTerminal(terminal, 0, 1);
    Console console;
    console.terminal = &terminal;
    int status = exitFailure;
    try {
        status = runProgram(console, commandTailOf(argc, argv));
    } catch (const EndRequest&) {
        // The files are as the unwinding left them; the signal ends the program below.
    }
    finishTerminal(console);
    endBySignalIfAsked();
    return status;
}
