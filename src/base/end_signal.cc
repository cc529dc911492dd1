#include "base/end_signal.h"

#include <signal.h>

#include "base/run_failure.h"

namespace kudomatic {

namespace {

volatile sig_atomic_t endSignal = 0;

}  // namespace

void noteEndSignal(int signalNumber) {
    if (endSignal == 0) endSignal = signalNumber;
}

int endSignalNoted() { return endSignal; }

void checkEndSignal() {
    if (endSignal != 0) throw EndRequest{endSignal};
}

}  // namespace kudomatic
