#pragma once
// The screen's wait for the directory lock (files/directory_lock.h) while
// another run of the same directory holds it: the bulletin run's, bounded,
// and setup's at a keyboard, with what it waits for shown below its answers.
#include "console/console.h"
#include "files/directory_lock.h"

namespace kudomatic {

// How long a run waits for another to end before it gives up.
constexpr int lockWaitSeconds = 10;

enum class LockWait {
    bounded,    // up to lockWaitSeconds, then RunFailure naming the holder
    whileHeld,  // as long as the holder runs, saying so below setup's last question
};

// Takes the lock on the working directory, waiting for the run that holds it.
// A keyboard break or a termination request ends the wait at once; a resized
// or resumed terminal is redrawn meanwhile.
void lockWorkingDirectory(Console& console, DirectoryLock& lock, LockWait wait);

}  // namespace kudomatic
