#include "files/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "base/run_failure.h"

DirectoryLock::~DirectoryLock() {
    if (fd >= 0) ::close(fd);
}

bool tryLockWorkingDirectory(DirectoryLock& lock) {
    if (lock.fd < 0) {
        int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) failWithErrno("Cannot lock the working directory");
        lock.fd = fd;
    }
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) failWithErrno("Cannot lock the working directory");
    return false;
}
