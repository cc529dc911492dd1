#include "console/pause.h"

#include <sys/ioctl.h>

#include <cstdint>

#include "base/monotonic_clock.h"
#include "console/signals.h"
#include "console/terminal.h"

namespace kudomatic {

namespace {

// The wait in ticks of the PC clock (18.2 a second) for a number of seconds:
// 18 a second plus seconds / 5 rounded (a remainder of 3 or 4 rounds up).
long pauseTicks(int seconds) { return 18L * seconds + seconds / 5 + (seconds % 5 >= 3 ? 1 : 0); }

int bytesWaiting(int fd) {
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0) return 0;
    return count;
}

}  // namespace

void pause(Console& console, int seconds) {
    showNow(console);
    Terminal* terminal = console.terminal;
    bool keyOnly = seconds <= 0 || seconds >= 131072;
    bool keyboard = terminal && terminal->inputIsTerminal;
    if (keyOnly && !keyboard) return;  // no key can ever come
    int64_t deadline = keyOnly ? INT64_MAX : monotonicMillis() + pauseTicks(seconds) * 10000 / 182;
    int waitingAtStart = keyboard ? bytesWaiting(terminal->inputFd) : 0;
    // With keys already waiting the keyboard stays readable, and only a look
    // every 10 ms tells that another came; otherwise its first byte ends the wait.
    bool lookAgain = keyboard && waitingAtStart > 0;
    int watched = keyboard && !lookAgain ? terminal->inputFd : -1;
    for (;;) {
        showSoon(console);  // the break is noticed here, and a resized or resumed terminal redrawn
        if (keyboard && bytesWaiting(terminal->inputFd) > waitingAtStart) return;
        int64_t left = deadline - monotonicMillis();
        if (left <= 0) return;
        int64_t step = lookAgain && left > 10 ? 10 : left;
        waitForInputOrSignal(watched, step > INT32_MAX ? -1 : int(step));
    }
}

}  // namespace kudomatic
