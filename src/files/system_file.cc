/*
 * Wraps system calls on files so that a failed call comes back as an errno value in the result,
 * leaving the wording of the cause to the caller; statusOf, which is handed its cause, fails by
 * itself. Every open goes through tryOpenAt, be it by path, through /proc or for a listing.
 */
#include "files/system_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/end_signal.h"
#include "base/run_failure.h"

namespace kudomatic {

Opened tryOpenPath(const std::string& path, int flags) { return tryOpenAt(AT_FDCWD, path, flags); }

Opened tryOpenAt(int directoryFd, const std::string& name, int flags) {
    Opened opened;
    // c_str() would end at the NUL and open another, shorter name.
    if (name.find('\0') != std::string::npos) {
        opened.error = EINVAL;
        return opened;
    }
    int fd;
    for (;;) {
        fd = ::openat(directoryFd, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0 || errno != EINTR) break;
        checkBreakOrEnd();  // else a resize or a stop came: the open goes on
    }
    if (fd < 0) opened.error = errno;
    opened.fd.reset(fd);
    return opened;
}

// Opening this entry reaches the held file itself, even after its name was renamed or taken over.
std::string heldFilePath(int heldFd) { return "/proc/self/fd/" + std::to_string(heldFd); }

bool heldFilesReachable() { return ::access("/proc/self/fd", F_OK) == 0; }

Opened tryReopen(int heldFd, int flags) {
    Opened opened = tryOpenPath(heldFilePath(heldFd), flags);
    // Without /proc there is no way to open the file held; the caller says
    // so rather than that a file of the SysOp's is missing.
    opened.withoutProc = opened.error == ENOENT && !heldFilesReachable();
    return opened;
}

Opened tryReopenLeasable(int heldFd, const struct stat& status, int flags) {
    const bool othersFile = status.st_uid != ::geteuid();
    // A lease on the file could make a plain open wait for its holder; with O_NONBLOCK it fails at
    // once with EWOULDBLOCK.
    Opened opened = tryReopen(heldFd, othersFile ? flags | O_NONBLOCK : flags);
    if (othersFile && (flags & O_NONBLOCK) == 0 && opened.fd.isOpen()) {
        int now = ::fcntl(opened.fd.get(), F_GETFL);
        if (now >= 0) (void)::fcntl(opened.fd.get(), F_SETFL, now & ~O_NONBLOCK);
    }
    return opened;
}

DirectoryListing::DirectoryListing(int directoryFd) {
    // Opened anew, so that the listing has a read position of its own and closedir leaves the
    // caller's descriptor open.
    Opened directory = tryOpenAt(directoryFd, ".", O_RDONLY | O_DIRECTORY);
    if (!directory.fd.isOpen()) {
        error = directory.error;
        return;
    }
    stream = ::fdopendir(directory.fd.get());
    if (stream == nullptr) error = errno;
    else directory.fd.release();  // the stream holds it now
}

DirectoryListing::~DirectoryListing() {
    if (stream != nullptr) ::closedir(stream);
}

struct stat statusOf(int fd, const std::string& cause) {
    struct stat status;
    if (::fstat(fd, &status) != 0) failWithErrno(cause);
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
    // A umask of 022 gives 0644 and 077 gives 0600; 000 gives 0664, as others never get the write
    // bit.
    return ((0666 & ~mask) | 0600) & ~mode_t(0002);
}

Written writeAll(int fd, std::string_view bytes) {
    Written written;
    while (written.count < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written.count, bytes.size() - written.count);
        if (n < 0 && errno == EINTR && !breakOrEndPending()) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is reported in its place.
            written.error = n == 0 ? ENOSPC : errno;
            break;
        }
        written.count += size_t(n);
    }
    return written;
}

// Has to take the call's result directly: another call in between may change errno.
int errorOf(long returned) { return returned < 0 ? errno : 0; }

}  // namespace kudomatic
