#pragma once
// Shows the Console's screen model on a real terminal and reads its keyboard.
// Output is batched: the model may change thousands of times a second, the
// terminal gets a frame of differences a few dozen times a second, and always
// the exact model before every wait and at the end.

#include "base/run_failure.h"
#include "console/console.h"
#include "console/terminal_state.h"

namespace kudomatic {

// A keyboard and a screen; startTerminal fills it in.
struct Terminal {
    int inputFd = 0;
    int outputFd = 1;
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    TerminalState state;  // the terminal's own (console/terminal_state.h)
};

// Takes over the terminal (raw keyboard, hidden cursor) when there is one and
// arranges that the modes are given back at every end.
void startTerminal(Terminal& terminal, int inputFd, int outputFd);

// Sends the differences between the model and the terminal now.
void showNow(Console& console);

// Sends a frame when the last one is old enough; cheap enough for every
// record of a scan. Also where a keyboard break or a termination request is
// noticed (checkBreakOrEnd).
void showSoon(Console& console);

// For a busy loop that redraws part of the screen as it goes: true when the
// terminal is due a frame, for the loop to bring the model up to date and
// send it with showNow; otherwise nothing need be drawn, as nobody would see
// it. Also where a keyboard break or a termination request is noticed
// (checkBreakOrEnd).
bool frameDueNow(Console& console);

// Waits the given time, however many signals come meanwhile; raises
// EndRequest after a signal that ends the run.
void waitUnbroken(Terminal& terminal, int ms);

// Waits for one key and takes all the bytes it sends (an arrow sends several).
// A Ctrl+C counts as that key, whether it arrives as a byte or as SIGINT.
// Raises EndRequest after a signal that ends the run.
void waitForAnyKey(Terminal& terminal);

// The last frame, the cursor where the model has it, the modes as found.
// Without a terminal on standard output the final screen is written as text;
// returns 0, or the errno of the write that kept that text from going out whole.
int finishTerminal(Console& console);

// Gives the terminal back (modes, colours, cursor) without drawing anything:
// the last resort when the program is about to end abnormally. Safe in a
// signal handler.
void giveTerminalBack();

// Line input: keys that the terminal would turn into signals arrive as bytes.
void setLineInput(Terminal& terminal, bool on);

// Reads one byte of keyboard input, waiting at most timeoutMs (-1: forever).
// Returns -1 on time-out, -2 at the end of input.
int readInputByte(Terminal& terminal, int timeoutMs);

// Sounds the bell.
void ringBell(Terminal& terminal);

}  // namespace kudomatic
