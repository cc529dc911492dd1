#include "console/lock_wait.h"

#include <string>

#include "base/monotonic_clock.h"
#include "base/run_failure.h"
#include "console/signals.h"
#include "console/terminal.h"

namespace kudomatic {

namespace {

constexpr int pollMilliseconds = 100;
constexpr int waitingRow = 11, waitingColumn = 6;

// Two lines under the question screen, the answers above them left in view.
// Each as wide as the screen allows, blanks over what an earlier one said.
void showWaiting(Console& console, const LockHolder& holder) {
    const size_t width = size_t(screenColumns - waitingColumn + 1);
    auto draw = [&](Colour colour, int row, std::string text) {
        text.resize(width, ' ');
        setColor(console, colour, Colour::black);
        locate(console, row, waitingColumn);
        printText(console, text);
    };
    if (holder.cannotTell)
        draw(Colour::yellow, waitingRow,
             "A run of " + holder.fileOwner + " may be using this directory; this user cannot tell.");
    else
        draw(Colour::yellow, waitingRow,
             "Another Kudomatic run is using this directory: " + describeHolder(holder) + ".");
    if (holder.cannotTell)
        draw(Colour::lightCyan, waitingRow + 1,
             "KUDOMAT.CFG is saved if it ends within " + std::to_string(lockWaitSeconds) +
                 " seconds. Ctrl+C breaks off.");
    else draw(Colour::lightCyan, waitingRow + 1, "KUDOMAT.CFG is saved once it has ended. Ctrl+C breaks off.");
    locate(console, waitingRow + 2, 1);  // where "*Break*" would stand
}

}  // namespace

void lockWorkingDirectory(Console& console, DirectoryLock& lock, LockWait wait) {
    const int64_t deadline = monotonicMillis() + lockWaitSeconds * 1000;
    bool shown = false;
    LockHolder shownHolder;
    for (;;) {
        LockHolder holder;
        if (tryLockWorkingDirectory(lock, holder)) return;
        // Where it cannot be told whether anybody holds the lock, not even
        // setup waits longer than the bounded wait: it might wait for nobody.
        bool bounded = wait == LockWait::bounded || holder.cannotTell;
        if (bounded && monotonicMillis() >= deadline && holder.cannotTell)
            fail("Cannot tell whether a run of " + holder.fileOwner + " still uses this directory: this user may " +
                 "not open " + lockFileName + ", which is " + holder.fileOwner +
                 "'s, and the system's locks are hidden here; try again once it has ended. Where no kudomatic " +
                 "process runs (pgrep -a kudomatic; systemctl status 'kudomatic@*'), " + lockFileName +
                 " is left over and may be removed");
        if (bounded && monotonicMillis() >= deadline)
            fail("Another Kudomatic run is using this directory (" + describeHolder(holder) +
                 "); try again once it has ended");
        if (wait == LockWait::whileHeld && (!shown || (holder.pid != 0 && holder != shownHolder))) {
            showWaiting(console, holder);
            showNow(console);
            shown = true;
            shownHolder = holder;
        }
        showSoon(console);  // a keyboard break noticed, a resized or resumed terminal redrawn
        waitForInputOrSignal(-1, pollMilliseconds);
    }
}

}  // namespace kudomatic
