#pragma once
// Shows the Console's screen model on a real terminal and reads its keyboard.
// Output is batched: the model may change thousands of times a second, the
// terminal gets a frame of differences a few dozen times a second, and always
// the exact model before every wait and at the end.
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/run_failure.h"
#include "console/console.h"

struct Terminal {
    int inputFd = 0;
    int outputFd = 1;
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    bool modesSaved = false;
    termios savedModes{};
    bool lineInput = false;  // Ctrl+C, Ctrl+Z and Ctrl+\ arrive as keys

    // What the terminal shows now, as far as we sent it.
    bool shownValid = false;
    Cell shown[screenRows][screenColumns];
    int shownCursorRow = 0, shownCursorColumn = 0;  // 0: unknown
    int shownAttribute = -1;                        // -1: unknown
    int shownCursorVisible = -1;                    // -1: unknown
    int shownCursorShape = -1;
    int64_t lastFrameNanos = 0;
    // Bytes not yet written. A fixed buffer, sent whenever it fills: drawing
    // never needs memory, so the screen that reports exhausted memory can be drawn.
    char pending[8192];
    size_t pendingSize = 0;
    uint64_t bytesSent = 0;
    int writeError = 0;  // errno of the first write to standard output that failed
};

// Takes over the terminal (raw keyboard, hidden cursor) when there is one and
// arranges that the modes are given back at every end.
void startTerminal(Terminal& terminal, int inputFd, int outputFd);

// Sends the differences between the model and the terminal now.
void showNow(Console& console);

// Sends a frame when the last one is old enough; cheap enough for every
// record of a scan. Also where a keyboard break is noticed.
void showSoon(Console& console);

// Whether showSoon would send a frame now: lets a busy loop draw its rows
// into the model only when a frame will show them.
bool frameDue(const Console& console);

// Raises EndRequest after a signal that ends the run (SIGTERM, a hang-up…),
// and KeyboardBreak when Ctrl+C was pressed outside line input.
void checkKeyboardBreak();

// A Ctrl+C that the system has turned into SIGINT and that no check has taken
// yet counts for nothing: for the break's own emptying of the keyboard buffer.
void forgetKeyboardBreak();

// Waits the given time, however many signals come meanwhile; raises
// EndRequest after a signal that ends the run.
void waitUnbroken(Terminal& terminal, int ms);

// Sleeps up to the given time; a keyboard break, a termination request, a
// resize or a resume ends the sleep at once, for the caller to look at
// (checkKeyboardBreak, showSoon). For waits that poll something else.
void sleepUnlessSignalled(int ms);

// Waits for one key and takes all the bytes it sends (an arrow sends several).
// A Ctrl+C counts as that key, whether it arrives as a byte or as SIGINT.
// Raises EndRequest after a signal that ends the run.
void waitForAnyKey(Terminal& terminal);

// The last frame, the cursor where the model has it, the modes as found.
// Without a terminal on standard output the final screen is written as text;
// false when that text could not be written whole (writeError says why).
bool finishTerminal(Console& console);

// Gives the terminal back (modes, colours, cursor) without drawing anything:
// the last resort when the program is about to end abnormally. Safe in a
// signal handler.
void giveTerminalBack();

// Takes the keyboard over again after a stop. Safe in a signal handler.
void takeTerminalAgain();

// Line input: keys that the terminal would turn into signals arrive as bytes.
void setLineInput(Terminal& terminal, bool on);

// Reads one byte of keyboard input, waiting at most timeoutMs (-1: forever).
// Returns -1 on time-out, -2 at the end of input.
int readInputByte(Terminal& terminal, int timeoutMs);

// Sounds the bell.
void ringBell(Terminal& terminal);

// The plain-text form of the screen: one line a row, trailing blanks cut,
// trailing empty rows left out, every byte by its UTF-8 glyph.
std::string screenAsText(const Console& console);
