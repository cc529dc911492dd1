#include "shell/entry.h"
#include "shell/run_mode.h"
#include "shell/terminal.h"

int main(int argc, char** argv) {
    Terminal terminal;
    startTerminal(terminal, 0, 1);
    Console console;
    console.terminal = &terminal;
    int status = runProgram(console, commandTailOf(argc, argv));
    finishTerminal(console);
    return status;
}
