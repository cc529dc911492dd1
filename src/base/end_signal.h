#pragma once
// The signal that asked the run to end (SIGTERM, a hang-up, a CPU limit…),
// and the keyboard break (Ctrl+C as SIGINT), noted by their handlers and
// looked at wherever the run may stop short, so that the run unwinds as a
// failure does and then ends by that signal. Here at the bottom, so that
// every layer may look, not only the console's: a system call that such a
// signal interrupts (an open kept waiting, a read, a write) ends the run
// there, rather than being made again.
//
// The first signal noted counts; noting is safe in a signal handler.

namespace kudomatic {

void noteEndSignal(int signalNumber);

// The signal noted, 0 while none came.
int endSignalNoted();

// Raises EndRequest once a signal asked the run to end.
void checkEndSignal();

// The keyboard break: Ctrl+C came as SIGINT (outside line input) and
// nothing has taken it yet.
void noteKeyboardBreak();
bool keyboardBreakPending();
void clearKeyboardBreak();

// Whether a signal asked the run to end or a keyboard break is pending.
bool breakOrEndPending();

// Where a run may stop short: raises EndRequest after a signal that ends the
// run, and KeyboardBreak, taking it, after a keyboard break.
void checkBreakOrEnd();

}  // namespace kudomatic
