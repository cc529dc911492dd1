/*
 * Handlers store into two flags that ordinary code polls; an end signal stays noted once set,
 * while a break is cleared as it is thrown.
 */
#include "base/end_signal.h"

#include <signal.h>

#include "base/run_failure.h"

namespace kudomatic {

namespace {

volatile sig_atomic_t endSignal = 0;
volatile sig_atomic_t breakRequested = 0;

}  // namespace

void noteEndSignal(int signalNumber) {
    if (endSignal == 0) endSignal = signalNumber;
}

int endSignalNoted() { return endSignal; }

void checkEndSignal() {
    if (endSignal != 0) throw EndRequest{endSignal};
}

void noteKeyboardBreak() { breakRequested = 1; }

bool keyboardBreakPending() { return breakRequested != 0; }

void clearKeyboardBreak() { breakRequested = 0; }

bool breakOrEndPending() { return endSignal != 0 || breakRequested != 0; }

void checkBreakOrEnd() {
    // The end signal goes first: with both pending, EndRequest is thrown and the break stays
    // noted.
    checkEndSignal();
    if (keyboardBreakPending()) {
        clearKeyboardBreak();
        throw KeyboardBreak{};
    }
}

}  // namespace kudomatic
