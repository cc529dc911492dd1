#pragma once
// The terminal's own bookkeeping (console/terminal.cc alone reads or writes
// it): the modes to give back, what the terminal shows as far as we sent
// it, and the bytes on their way. It stands apart from terminal.h so that
// callers see only what they use of a Terminal.
#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "console/console.h"

namespace kudomatic {

struct TerminalState {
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

}  // namespace kudomatic
