#include "files/system_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/run_failure.h"

int tryOpenPath(const std::string& path, int flags) { return tryOpenAt(AT_FDCWD, path, flags); }

int tryOpenAt(int directoryFd, const std::string& name, int flags) {
    if (name.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    int fd;
    do fd = ::openat(directoryFd, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::string heldFilePath(int heldFd) { return "/proc/self/fd/" + std::to_string(heldFd); }

bool heldFilesReachable() { return ::access("/proc/self/fd", F_OK) == 0; }

int tryReopen(int heldFd, int flags) {
    int fd = tryOpenPath(heldFilePath(heldFd), flags);
    // Without /proc there is no way to open the file held; say so rather
    // than that a file of the SysOp's is missing.
    if (fd < 0 && errno == ENOENT && !heldFilesReachable()) errno = ENOSYS;
    return fd;
}

struct stat statusOf(int fd, const std::string& cause) {
    struct stat status;
    if (::fstat(fd, &status) != 0) closeAndFail(fd, cause);
    return status;
}

FileIdentity identityOf(const struct stat& status) { return FileIdentity{status.st_dev, status.st_ino}; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool sameFile(const struct stat& status, FileIdentity identity) {
    return status.st_dev == identity.device && status.st_ino == identity.inode;
}

mode_t modeForNewFile() {
    mode_t mask = ::umask(077);  // read by setting it: the program has one thread
    ::umask(mask);
    return ((0666 & ~mask) | 0600) & ~mode_t(0002);
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

void closeQuietly(int fd) {
    int error = errno;
    ::close(fd);
    errno = error;
}

void closeAndFail(int fd, const std::string& cause) {
    closeQuietly(fd);
    failWithErrno(cause);
}
