/*
 * Takes an exclusive flock on the working directory itself, trying about every 100 ms until it
 * succeeds or lockWaitSeconds are up, unless a failure or a keyboard break ends the wait first.
 * The descriptor belongs to DirectoryLock, and closing it in the destructor gives the lock up.
 */
#include "config/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "base/run_failure.h"
#include "console/terminal.h"

namespace {

constexpr long pollMilliseconds = 100;

}  // namespace

DirectoryLock::~DirectoryLock() {
    if (fd >= 0) ::close(fd);
}

void lockWorkingDirectory(DirectoryLock& lock) {
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failWithErrno("Cannot lock the working directory");
    // Stored before the first attempt, so that the destructor closes it when the wait ends by an
    // exception.
    lock.fd = fd;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) failWithErrno("Cannot lock the working directory");
        checkKeyboardBreak();
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= lockWaitSeconds)
            fail("Another Kudomatic run is using this directory; try again once it has ended");
        timespec pause{0, pollMilliseconds * 1000000};
        nanosleep(&pause, nullptr);  // a signal cuts it short, and the next turn looks at it
    }
}
