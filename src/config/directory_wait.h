#pragma once
// Waiting for the directory lock (files/directory_lock.h) while another run
// of the same directory holds it.
#include "files/directory_lock.h"

// How long a second run waits for the first to end before it gives up.
constexpr int lockWaitSeconds = 10;

// Takes the lock on the current directory, waiting up to lockWaitSeconds for
// another run to let go of it; then raises RunFailure. A keyboard break or a
// termination request ends the wait at once.
void lockWorkingDirectory(DirectoryLock& lock);
