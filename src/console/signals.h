#pragma once
// Every signal the program may meet and what it does with each, in one
// table (signals.cc), so that every way a run can end stands in one place.
// A signal whose default would end the program ends the run as a failure
// does (unwinding: the terminal handed back, no temporary file left, the
// old files whole) and then ends the program by that same signal; a fault,
// which cannot unwind, gives the terminal back and removes the temporaries
// from its handler, then takes its default action (a core dump). A signal
// that the caller left ignored stays ignored (nohup, a background job).
#include <signal.h>

// Takes the signals over as the table says, once, at the start. The stop
// (Ctrl+Z) is taken over only where the keyboard or the screen is a
// terminal, the resize only where the screen is.
void takeOverSignals(bool keyboardIsTerminal, bool screenIsTerminal);

// Ctrl+C came as SIGINT (outside line input) and nothing has taken it yet.
bool keyboardBreakPending();
void clearKeyboardBreak();

// The screen is to be drawn anew: the window was resized, or the program
// resumed after a stop.
bool redrawPending();
void clearRedraw();

// Adds the signals that end a wait for keys or for time; they are blocked
// but during the wait itself, so that none slips in unseen before it.
void addSignalsThatEndAWait(sigset_t& set);

// What standard error is told of a run ended by that signal ("Ended by SIGTERM").
const char* endSignalText(int signalNumber);

// After a signal asked the run to end, ends the program by that signal;
// called last, once the terminal has been given back.
void endBySignalIfAsked();

// The run is over: from now on the keys meet the shell's modes again, and a
// Ctrl+\ typed then must not turn the end into a core dump.
void ignoreQuitFromNowOn();
