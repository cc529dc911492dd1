#include "console/pause.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>

#include <cerrno>

#include "base/monotonic_clock.h"
#include "console/terminal.h"

namespace {

int bytesWaiting(int fd) {
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0) return 0;
    return count;
}

}  // namespace

long pauseTicks(int seconds) { return 18L * seconds + seconds / 5 + (seconds % 5 >= 3 ? 1 : 0); }

void pause(Console& console, int seconds) {
    showNow(console);
    Terminal* terminal = console.terminal;
    bool keyOnly = seconds <= 0 || seconds >= 131072;
    bool keyboard = terminal && terminal->inputIsTerminal;
    if (keyOnly && !keyboard) return;  // no key can ever come
    int64_t deadline = keyOnly ? INT64_MAX : monotonicMillis() + pauseTicks(seconds) * 10000 / 182;
    int waitingAtStart = keyboard ? bytesWaiting(terminal->inputFd) : 0;
    for (;;) {
        showSoon(console);  // the break is noticed here, and a resized or resumed terminal redrawn
        if (keyboard && bytesWaiting(terminal->inputFd) > waitingAtStart) return;
        int64_t left = deadline - monotonicMillis();
        if (left <= 0) return;
        // With keys already waiting, poll would return at once: look again every 10 ms.
        int step = (!keyboard || waitingAtStart > 0) ? 10 : 1000;
        int timeout = int(left < step ? left : step);
        if (keyboard && waitingAtStart == 0) {
            pollfd p{terminal->inputFd, POLLIN, 0};
            poll(&p, 1, timeout);
        } else {
            timespec ts{timeout / 1000, (timeout % 1000) * 1'000'000L};
            nanosleep(&ts, nullptr);
        }
    }
}
