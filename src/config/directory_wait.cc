/*
 * Tries the lock about ten times a second until it is taken, the time runs out or a keyboard break
 * ends the wait. The first try comes before any look at the clock.
 */
#include "config/directory_wait.h"

#include <time.h>

#include "base/run_failure.h"
#include "console/terminal.h"

namespace {

constexpr long pollMilliseconds = 100;

}  // namespace

void lockWorkingDirectory(DirectoryLock& lock) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (tryLockWorkingDirectory(lock)) return;
        checkKeyboardBreak();
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Only whole seconds are compared: from 5.9 to 15.0 counts as 10, so the wait may end up
        // to a second early.
        if (now.tv_sec - start.tv_sec >= lockWaitSeconds)
            fail("Another Kudomatic run is using this directory; try again once it has ended");
        timespec pause{0, pollMilliseconds * 1000000};
        nanosleep(&pause, nullptr);  // a signal cuts it short, and the next turn looks at it
    }
}
