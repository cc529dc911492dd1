#pragma once
// Root's run in another user's directory hands its process to that user
// (files/become_directory_owner.h), who may then end it by any signal,
// SIGKILL too, and so leave root's terminal raw. As su does, a process that
// stays root keeps the terminal as found, waits for the switched run and
// gives the terminal back whatever ended it; it then ends as the run ended,
// by the same exit status or signal. It passes on the signals that other
// processes send it (the terminal's own reach the run directly), and stops
// when the run stops, so that the shell's job control sees the stop, and
// goes on with it. It opens nothing and reads no file: it only waits.
#include "console/terminal.h"

namespace kudomatic {

// Where standard input or output is a terminal, just before the switch:
// forks, and returns in the child, which goes on to take the other user's
// rights; the parent keeps the terminal and never returns. Nothing without
// a terminal. Raises RunFailure where no child can be had.
void keepTerminalForSwitchedRun(const Terminal& terminal);

}  // namespace kudomatic
