#pragma once
// Every signal the program may meet and what it does with each, in one
// table (signals.cc), so that every way a run can end stands in one place.
// A signal whose default would end the program ends the run as a failure
// does (unwinding: the terminal handed back, no temporary file left, the
// old files whole) and then ends the program by that same signal; a fault,
// which cannot unwind, gives the terminal back and removes the temporaries
// from its handler, then takes its default action (a core dump). A signal
// that the caller left ignored stays ignored (nohup, a background job).
//
// What the handlers note, the signal that ends the run and the keyboard
// break, and the look at it (checkBreakOrEnd) are base/end_signal.h's.
#include "base/end_signal.h"

namespace kudomatic {

// What the signals must put right of what the program took over (the
// terminal's modes, colours and cursor), handed over by whoever took it:
// plain functions, each safe in a signal handler. This file knows nothing
// of what they restore.
struct SignalRestore {
    void (*giveBack)();   // before the program ends by a signal or a fault, and before a stop
    void (*takeAgain)();  // once it resumes after the stop
};

// Takes the signals over as the table says, once, at the start. The stop
// (Ctrl+Z) is taken over only where the keyboard or the screen is a
// terminal, the resize only where the screen is.
void takeOverSignals(bool keyboardIsTerminal, bool screenIsTerminal, SignalRestore restore);

// The screen is to be drawn anew: the window was resized, or the program
// resumed after a stop (only where the screen is a terminal).
bool redrawPending();
void clearRedraw();

// Waits until fd (-1: none) has a byte, the time is up (-1: never), or a
// signal came that ends a wait: a keyboard break, an end, a stop, a resize.
// Those signals get in only during the wait itself, so that none slips in
// between the look at their flags and the wait, which would then never end.
// Returns as poll does; -1 with EINTR when such a signal came or was pending.
int waitForInputOrSignal(int fd, int timeoutMs);

// What standard error is told of a run ended by that signal ("Ended by SIGTERM").
const char* endSignalText(int signalNumber);

// After a signal asked the run to end, ends the program by that signal;
// called last, once the terminal has been given back.
void endBySignalIfAsked();

// The run is over: from now on the keys meet the shell's modes again, and a
// Ctrl+\ typed then must not turn the end into a core dump.
void ignoreQuitFromNowOn();

}  // namespace kudomatic
