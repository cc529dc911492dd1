#include "files/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/end_signal.h"
#include "base/pending_removals.h"
#include "base/run_failure.h"
#include "files/missing_file.h"
#include "files/path_walk.h"
#include "files/system_file.h"

namespace {

// At most this much of the target's name starts the temporary name, so that
// a target whose name is as long as a name may be still has one.
constexpr size_t namePartOfTemporary = 32;
constexpr size_t randomLetters = 12;

std::string temporaryPrefix(const std::string& name) { return name.substr(0, namePartOfTemporary) + ".new-"; }

// An unguessable name in the target's directory, so that nobody can plant
// anything under it beforehand; it starts with the target's name, so that a
// SysOp who finds one knows what it was for, and carries the writer's
// process id, so that a later run knows whether its writer is gone.
std::string temporaryNameFor(const std::string& name) {
    unsigned char random[randomLetters / 2] = {};
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        // Without the random bytes the name is still new to this run.
        unsigned value = unsigned(getpid());
        for (unsigned char& byte : random) byte = static_cast<unsigned char>(value >>= 3);
    }
    char suffix[randomLetters + 1];
    for (size_t i = 0; i < sizeof random; ++i) std::snprintf(suffix + 2 * i, 3, "%02x", random[i]);
    return temporaryPrefix(name) + std::to_string(getpid()) + "-" + suffix;
}

// The path of a file in the walked file's directory, as causes name it.
std::string besideTarget(const WalkedPath& place, const std::string& name) {
    size_t slash = place.leadsTo.rfind('/');
    return slash == std::string::npos ? name : place.leadsTo.substr(0, slash + 1) + name;
}

void syncDirectory(int directoryFd) {
    int fd = tryOpenAt(directoryFd, ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;  // the file is in place; only its durability is less certain
    ::fsync(fd);
    ::close(fd);
}

// The extended attributes of the walked file (ACLs among them), copied onto
// the open file. False when one cannot be read or given.
bool copyAttributes(int heldFd, int fd) {
    const std::string path = heldFilePath(heldFd);  // the file held, not a name
    ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> names(size_t(size) + 1);
    size = ::listxattr(path.c_str(), names.data(), names.size());
    if (size < 0) return false;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        ssize_t length = ::getxattr(path.c_str(), name, nullptr, 0);
        if (length < 0) return false;
        std::vector<char> value(size_t(length) + 1);
        length = ::getxattr(path.c_str(), name, value.data(), value.size());
        if (length < 0 || ::fsetxattr(fd, name, value.data(), size_t(length), 0) != 0) return false;
    }
    return true;
}

// Gives the new file what the old one has: owner and group first (a change
// of owner clears the set-ID bits), then the attributes, then the mode. False
// when any of it cannot be given; the new file then must not take the name.
bool keepWhatTheFileHas(int fd, const WalkedPath& old) {
    struct stat mine;
    if (::fstat(fd, &mine) != 0) return false;
    if ((mine.st_uid != old.status.st_uid || mine.st_gid != old.status.st_gid) &&
        ::fchown(fd, old.status.st_uid, old.status.st_gid) != 0)
        return false;
    if (!copyAttributes(old.fileFd, fd)) return false;
    return ::fchmod(fd, old.status.st_mode & 07777) == 0;
}

bool hasWriteBits(const struct stat& status) { return (status.st_mode & 0222) != 0; }

// An existing regular file that is not read-only and that this user may write.
void checkWritable(const WalkedPath& place, const std::string& cause) {
    if (!S_ISREG(place.status.st_mode)) fail(cause + ": it is not a regular file");
    // Root may write where the bits say no; the bits still say what the owner wants.
    if (!hasWriteBits(place.status)) fail(cause + ": the file is read-only");
    if (::access(heldFilePath(place.fileFd).c_str(), W_OK) != 0) failWithErrno(cause);
}

// A temporary being written: removed, and its name dropped from the files to
// remove at a fatal signal, unless it took the target's name.
struct Temporary {
    int directoryFd = -1;
    std::string name;
    int fd = -1;
    int pendingSlot = -1;

    ~Temporary() { discard(); }
    void discard() {
        if (fd >= 0) closeQuietly(fd);
        fd = -1;
        if (!name.empty()) {
            int error = errno;
            ::unlinkat(directoryFd, name.c_str(), 0);
            errno = error;
        }
        name.clear();
        dropPendingRemoval(pendingSlot);
        pendingSlot = -1;
    }
};

// Creates a temporary beside the walked file, locked for as long as it is open.
bool createTemporary(const WalkedPath& place, Temporary& temporary) {
    std::string name = temporaryNameFor(place.name);
    // Kept ready before it exists, so that a fault at no moment of its life leaves it behind.
    int slot = addPendingRemoval(place.directoryFd, name.c_str());
    int fd = tryOpenAt(place.directoryFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0) {
        int error = errno;
        dropPendingRemoval(slot);
        errno = error;
        return false;
    }
    temporary.directoryFd = place.directoryFd;
    temporary.name = name;
    temporary.fd = fd;
    temporary.pendingSlot = slot;
    ::flock(fd, LOCK_EX);  // a new file: nobody else can hold it
    return true;
}

bool processIsGone(long pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// Removes the temporaries of this file that earlier runs left when they were
// killed: a regular file of this user, under the program's own name for them,
// whose writer is gone and which nobody holds locked.
void removeLeftTemporaries(const WalkedPath& place) {
    int listing = tryOpenAt(place.directoryFd, ".", O_RDONLY | O_DIRECTORY);
    if (listing < 0) return;  // a directory that may not be read: nothing can be found
    DIR* directory = ::fdopendir(listing);
    if (!directory) {
        ::close(listing);
        return;
    }
    std::vector<std::string> left;
    while (struct dirent* entry = ::readdir(directory)) {
        long pid = 0;
        if (isTemporaryOf(place.name, entry->d_name, pid) && pid != long(getpid()) && processIsGone(pid))
            left.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    for (const std::string& name : left) {
        int held = tryOpenAt(place.directoryFd, name, O_PATH | O_NOFOLLOW);
        if (held < 0) continue;
        struct stat status;
        if (::fstat(held, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
            int fd = tryReopen(held, O_RDONLY);
            if (fd < 0) fd = tryReopen(held, O_WRONLY);
            struct stat now;
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                ::fstatat(place.directoryFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, status))
                ::unlinkat(place.directoryFd, name.c_str(), 0);
            if (fd >= 0) ::close(fd);
        }
        ::close(held);
    }
}

// The file itself, written anew where it is. Its room is reserved before a
// byte of it changes, so that a full disk fails with the old content whole;
// then the new content goes over the old and the rest is cut off.
void writeInPlace(const WalkedPath& place, std::string_view content) {
    checkEndSignal();  // a signal that came meanwhile leaves the old file as it is
    const std::string cause = "Cannot replace " + place.given;
    int fd = openWalkedFile(place, O_WRONLY, cause);
    const std::string writeCause = "Cannot write " + place.given;
    off_t size = off_t(content.size());
    bool reserved = size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0;
    if (!reserved && errno != EOPNOTSUPP && errno != ENOSYS) closeAndFail(fd, writeCause);
    // A file system that cannot reserve room: emptied first, as it always was.
    if (!reserved && ::ftruncate(fd, 0) != 0) closeAndFail(fd, "Cannot empty " + place.given);
    if (!writeAll(fd, content.data(), content.size())) closeAndFail(fd, writeCause);
    if (::ftruncate(fd, size) != 0) closeAndFail(fd, writeCause);
    if (::fsync(fd) != 0) closeAndFail(fd, "Cannot sync " + place.given);
    if (::close(fd) != 0 && errno != EINTR) failWithErrno("Cannot close " + place.given);
}

}  // namespace

bool isTemporaryOf(const std::string& name, const std::string& entry, long& writerPid) {
    const std::string prefix = temporaryPrefix(name);
    if (entry.compare(0, prefix.size(), prefix) != 0) return false;
    size_t at = prefix.size();
    size_t digits = 0;
    long pid = 0;
    while (at < entry.size() && entry[at] >= '0' && entry[at] <= '9' && digits < 10) {
        pid = pid * 10 + (entry[at++] - '0');
        ++digits;
    }
    if (digits == 0 || at >= entry.size() || entry[at++] != '-') return false;
    if (entry.size() - at != randomLetters) return false;
    for (; at < entry.size(); ++at)
        if (!std::isxdigit(static_cast<unsigned char>(entry[at])) || std::isupper(static_cast<unsigned char>(entry[at])))
            return false;
    writerPid = pid;
    return true;
}

void checkReplaceable(const std::string& path) {
    const std::string cause = "Cannot replace " + path;
    WalkedPath place = walkPath(path, cause);
    if (place.error != 0) {
        errno = place.error;
        failWithErrno(cause + ": directory " + directoryOf(place.leadsTo));
    }
    if (exists(place)) {
        checkWritable(place, cause);  // replaced beside it, or else written in place
        return;
    }
    struct stat directory;
    if (::fstat(place.directoryFd, &directory) != 0) failWithErrno(cause + ": directory " + directoryOf(place.leadsTo));
    if (!hasWriteBits(directory)) fail(cause + ": its directory is read-only");
    // Whether a file can be made there, as the new file will be.
    Temporary probe;
    if (!createTemporary(place, probe)) failWithErrno("Cannot create a file in directory " + directoryOf(place.leadsTo));
}

void replaceFile(const std::string& path, std::string_view content) {
    WalkedPath place = walkPath(path, "Cannot replace " + path);
    replaceWalkedFile(place, content);
}

void replaceWalkedFile(const WalkedPath& place, std::string_view content) {
    const std::string& path = place.given;
    const std::string cause = "Cannot replace " + path;
    if (place.error != 0)
        failMissing(place, place.error, place.error == ENOENT || place.error == ENOTDIR ? "Cannot create " + path : cause);
    bool regular = exists(place) && S_ISREG(place.status.st_mode);
    if (exists(place) && S_ISDIR(place.status.st_mode)) {
        errno = EISDIR;  // as a rename over it would say
        failWithErrno(cause);
    }
    if (exists(place)) checkWritable(place, cause);
    removeLeftTemporaries(place);

    Temporary temporary;
    if (createTemporary(place, temporary)) {
        if (!regular || keepWhatTheFileHas(temporary.fd, place)) {
            const std::string shown = besideTarget(place, temporary.name);
            if (!writeAll(temporary.fd, content.data(), content.size())) failWithErrno("Cannot write " + shown);
            if (::fsync(temporary.fd) != 0) failWithErrno("Cannot sync " + shown);
            int fd = std::exchange(temporary.fd, -1);
            if (::close(fd) != 0 && errno != EINTR) failWithErrno("Cannot close " + shown);
            // A signal meanwhile ends the run with the old file still in place.
            checkEndSignal();
            if (::renameat(place.directoryFd, temporary.name.c_str(), place.directoryFd, place.name.c_str()) != 0)
                failWithErrno(cause);
            temporary.name.clear();  // it is the file now
            temporary.discard();
            syncDirectory(place.directoryFd);
            return;
        }
        temporary.discard();
    } else if (!regular || (errno != EACCES && errno != EPERM)) {
        // Said of the target, not of a temporary name the SysOp never chose.
        if (errno == ENOENT || errno == ENOTDIR) failWithErrno("Cannot create " + path);
        failWithErrno("Cannot create " + path + ": directory " + directoryOf(place.leadsTo) + " refuses a new file");
    }
    writeInPlace(place, content);
}
