/*
 * Wrappers around open, fstat, fcntl and close that turn a failed call into RunFailure. They rely
 * on errno staying untouched between the failed call and failWithErrno.
 */
#include "text/system_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/run_failure.h"

int tryOpenPath(const std::string& path, int flags) {
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    int fd;
    // The mode 0666 matters only with O_CREAT and is cut down by the umask.
    do fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int openPath(const std::string& path, int flags, const std::string& cause) {
    int fd = tryOpenPath(path, flags);
    if (fd < 0) failWithErrno(cause);
    return fd;
}

struct stat statusOf(int fd, const std::string& cause) {
    struct stat status;
    if (::fstat(fd, &status) != 0) closeAndFail(fd, cause);
    // On success the descriptor stays open and remains the caller's to close.
    return status;
}

FileIdentity identityOf(const struct stat& status) { return FileIdentity{status.st_dev, status.st_ino}; }

void makeBlocking(int fd, const std::string& cause) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) closeAndFail(fd, cause);
}

void closeQuietly(int fd) {
    // Lets closeAndFail report the first error, not one from close.
    int error = errno;
    ::close(fd);
    errno = error;
}

void closeAndFail(int fd, const std::string& cause) {
    closeQuietly(fd);
    failWithErrno(cause);
}
