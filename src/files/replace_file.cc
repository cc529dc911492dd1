#include "files/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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
#include "base/standard_error.h"
#include "files/missing_file.h"
#include "files/path_walk.h"
#include "files/refused_file.h"
#include "files/replace_file_internal.h"
#include "files/system_file.h"

namespace kudomatic {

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
std::string besideTarget(const WalkedPath& walked, const std::string& name) {
    size_t slash = walked.leadsTo.rfind('/');
    return slash == std::string::npos ? name : walked.leadsTo.substr(0, slash + 1) + name;
}

void syncDirectory(int directoryFd) {
    Opened directory = tryOpenAt(directoryFd, ".", O_RDONLY | O_DIRECTORY);
    if (!directory.fd.isOpen()) return;  // the file is in place; only its durability is less certain
    ::fsync(directory.fd.get());
}

// The extended attributes of the walked file (ACLs among them), copied onto
// the open file. 0, or the error number where one cannot be read or given.
int copyAttributes(int heldFd, int fd) {
    const std::string path = heldFilePath(heldFd);  // the file held, not a name
    ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    std::vector<char> names(size_t(size) + 1);
    size = ::listxattr(path.c_str(), names.data(), names.size());
    if (size < 0) return errno;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        ssize_t length = ::getxattr(path.c_str(), name, nullptr, 0);
        if (length < 0) return errno;
        std::vector<char> value(size_t(length) + 1);
        length = ::getxattr(path.c_str(), name, value.data(), value.size());
        if (length < 0) return errno;
        if (int error = errorOf(::fsetxattr(fd, name, value.data(), size_t(length), 0))) return error;
    }
    return 0;
}

// Gives the complete new file what the old one has: owner and group first (a
// change of owner clears the set-ID bits), then the attributes, then the
// mode; a file new to its name gets the mode of a new file. Until then only
// this user may open it. The error number where any of it cannot be given
// (the new file then must not take the name), else 0.
int keepWhatTheFileHas(int fd, const WalkedPath& walked, bool regular) {
    if (!regular) return errorOf(::fchmod(fd, modeForNewFile()));
    struct stat mine;
    if (::fstat(fd, &mine) != 0) return errno;
    if (mine.st_uid != walked.status.st_uid || mine.st_gid != walked.status.st_gid)
        if (int error = errorOf(::fchown(fd, walked.status.st_uid, walked.status.st_gid))) return error;
    if (int error = copyAttributes(walked.fileFd.get(), fd)) return error;
    return errorOf(::fchmod(fd, walked.status.st_mode & 07777));
}

// Whether this user can give a file the old one's owner and group, as far as
// can be told before trying: root can, anybody else only their own user and
// one of their groups. Known before a byte is written, so that a full disk
// still finds the room of the old file for a write in place.
bool mayGiveOwner(const struct stat& old) {
    if (::geteuid() == 0) return true;
    if (old.st_uid != ::geteuid()) return false;
    if (old.st_gid == ::getegid()) return true;
    int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(count > 0 ? count : 0));
    count = ::getgroups(int(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[size_t(i)] == old.st_gid) return true;
    return false;
}

bool hasWriteBits(const struct stat& status) { return (status.st_mode & 0222) != 0; }

// An existing regular file that is not read-only and that this user may write.
void checkWritable(const WalkedPath& walked, const std::string& cause) {
    if (!S_ISREG(walked.status.st_mode)) fail(cause + ": it is not a regular file");
    // Root may write where the bits say no; the bits still say what the owner wants.
    if (!hasWriteBits(walked.status)) fail(cause + ": the file is read-only" + ownerMend(walked, FileUse::write));
    if (::access(heldFilePath(walked.fileFd.get()).c_str(), W_OK) != 0)
        failRefused(cause, errno, walked, FileUse::write);
}

// A temporary being written: removed, and its name dropped from the files to
// remove at a fatal signal, unless it took the target's name.
struct Temporary {
    int directoryFd = -1;
    std::string name;
    Descriptor fd;
    int pendingSlot = -1;

    ~Temporary() { discard(); }
    void discard() {
        fd.reset();
        if (!name.empty()) ::unlinkat(directoryFd, name.c_str(), 0);
        name.clear();
        dropPendingRemoval(pendingSlot);
        pendingSlot = -1;
    }
};

// Creates a temporary beside the walked file, locked for as long as it is
// open: 0, or the error number of its creation.
int createTemporary(const WalkedPath& walked, Temporary& temporary) {
    std::string name = temporaryNameFor(walked.name);
    // Kept ready before it exists, so that a fault at no moment of its life leaves it behind.
    int slot = addPendingRemoval(walked.directoryFd.get(), name.c_str());
    Opened opened = tryOpenAt(walked.directoryFd.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (!opened.fd.isOpen()) {
        dropPendingRemoval(slot);
        return opened.error;
    }
    temporary.directoryFd = walked.directoryFd.get();
    temporary.name = name;
    temporary.fd = std::move(opened.fd);
    temporary.pendingSlot = slot;
    // Never waited for: only this user may open the new file, and should a
    // process of its own hold it already, the live process id in its name
    // keeps every clean-up away from it all the same.
    (void)::flock(temporary.fd.get(), LOCK_EX | LOCK_NB);
    return 0;
}

bool processIsGone(long pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// Said where no screen is, once, as the directory then keeps what it holds.
void sayCleanUpSkipped(const WalkedPath& walked, int error) {
    if (::isatty(2)) return;
    tellStandardError("Temporary files that killed runs left beside " + walked.given + " are not removed",
                      std::strerror(error));
}

// Removes the leftover `name` (whose look was `status`) when nobody holds it
// locked and the name still stands for it. 0, or the error number (out of
// descriptors) that kept it from being opened to try the lock.
int removeIfUnlocked(int directoryFd, const char* name, const struct stat& status) {
    Opened held = tryOpenAt(directoryFd, name, O_PATH | O_NOFOLLOW);
    if (!held.fd.isOpen()) return outOfDescriptors(held.error) ? held.error : 0;
    struct stat now;
    if (::fstat(held.fd.get(), &now) != 0 || !sameFile(now, status) || !S_ISREG(now.st_mode)) return 0;
    // Never waited for: a leftover that a process holds a lease on is left, as a locked one is.
    Opened file = tryReopen(held.fd.get(), O_RDONLY | O_NONBLOCK);
    if (!file.fd.isOpen() && !outOfDescriptors(file.error)) file = tryReopen(held.fd.get(), O_WRONLY | O_NONBLOCK);
    held.fd.reset();
    if (!file.fd.isOpen()) return outOfDescriptors(file.error) ? file.error : 0;
    if (::flock(file.fd.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(directoryFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, status))
        ::unlinkat(directoryFd, name, 0);
    return 0;
}

// Removes the temporaries of this file that earlier runs left when they were
// killed: a regular file under the program's own name for them, of this user
// or of the file's owner (to whom a run as root hands its temporary before
// the rename), whose writer is gone and which nobody holds locked. The
// directory is read and acted on as it goes, so a directory that others fill
// costs no memory; a name of anybody else costs one look. 0, or the error
// number (out of descriptors) that stopped it short.
int removeLeftTemporariesListed(const WalkedPath& walked, const DirectoryListing& listing) {
    const int directoryFd = walked.directoryFd.get();
    const uid_t me = ::geteuid();
    const bool haveOwner = exists(walked) && S_ISREG(walked.status.st_mode);
    const long myPid = long(getpid());
    int stopped = 0;  // why the clean-up stopped short
    while (stopped == 0) {
        struct dirent* entry = ::readdir(listing.stream);
        if (!entry) break;
        long pid = 0;
        if (!isTemporaryOf(walked.name, entry->d_name, pid) || pid == myPid) continue;
        struct stat status;
        if (::fstatat(directoryFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(status.st_mode)) continue;
        if (status.st_uid != me && !(haveOwner && status.st_uid == walked.status.st_uid)) continue;
        if (processIsGone(pid)) stopped = removeIfUnlocked(directoryFd, entry->d_name, status);
    }
    return stopped;
}

void removeLeftTemporaries(const WalkedPath& walked) {
    int stopped = 0;
    {
        DirectoryListing listing(walked.directoryFd.get());
        // A directory that may not be read: nothing can be found there.
        if (listing.stream == nullptr) stopped = outOfDescriptors(listing.error) ? listing.error : 0;
        else stopped = removeLeftTemporariesListed(walked, listing);
    }  // closed before anything is said
    if (stopped != 0) sayCleanUpSkipped(walked, stopped);
}

// Whether the directory is append-only or immutable (chattr +a, +i): no name
// in it can be renamed or removed, so a temporary made there would stay.
bool refusesRenames(int directoryFd) {
    Opened directory = tryReopen(directoryFd, O_RDONLY | O_DIRECTORY);
    if (!directory.fd.isOpen()) return false;
    int flags = 0;
    return ::ioctl(directory.fd.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

std::string appendOnlyCause(const WalkedPath& walked) {
    return "Cannot create " + walked.given + ": directory " + directoryOf(walked.leadsTo) +
           " is append-only or immutable (chattr), so no new file can take a name there";
}

// The file itself, written anew where it is. Its room is reserved before a
// byte of it changes, so that a full disk fails with the old content whole;
// then the new content goes over the old and the rest is cut off.
void writeInPlace(const WalkedPath& walked, std::string_view content) {
    checkEndSignal();  // a signal that came meanwhile leaves the old file as it is
    const std::string cause = "Cannot replace " + walked.given;
    Descriptor fd = openWalkedFile(walked, O_WRONLY, cause);
    const std::string writeCause = "Cannot write " + walked.given;
    off_t size = off_t(content.size());
    int reserveError = size == 0 ? 0 : errorOf(::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, size));
    if (reserveError != 0 && reserveError != EOPNOTSUPP && reserveError != ENOSYS)
        failWithError(writeCause, reserveError);
    // A file system that cannot reserve room: emptied first, as it always was.
    if (reserveError != 0 && ::ftruncate(fd.get(), 0) != 0) failWithErrno("Cannot empty " + walked.given);
    if (Written written = writeAll(fd.get(), content); written.error != 0) failWithError(writeCause, written.error);
    if (::ftruncate(fd.get(), size) != 0) failWithErrno(writeCause);
    if (::fsync(fd.get()) != 0) failWithErrno("Cannot sync " + walked.given);
    if (int error = closeNow(fd)) failWithError("Cannot close " + walked.given, error);
}

// What no replacement is made for: a name that is no file to write, a
// directory on the way that is missing or may not be walked, a directory
// (as a rename over it would say) and a file this user may not write.
void refuseWhatCannotBeReplaced(const WalkedPath& walked, const std::string& cause) {
    refuseWhatIsNoFileToWrite(walked, cause);
    if (walked.error != 0)
        failMissing(walked, walked.error,
                    walked.error == ENOENT || walked.error == ENOTDIR ? "Cannot create " + walked.given : cause);
    if (exists(walked) && S_ISDIR(walked.status.st_mode)) failWithError(cause, EISDIR);
    if (exists(walked)) checkWritable(walked, cause);
}

// Whether a file whose temporary could not be created (`createError`) is
// written in place instead: only an existing regular file, and only where
// its directory refuses this user a new name (EACCES, EPERM) while the file
// itself may be written.
bool writableInPlaceInstead(bool regular, int createError) {
    return regular && (createError == EACCES || createError == EPERM);
}

// Raises RunFailure for a new file that its directory did not take, said of
// the target, not of a temporary name the SysOp never chose: a directory
// that is not there (ENOENT, ENOTDIR) as the system says it, any other cause
// as the directory's refusal.
[[noreturn]] void failCreatingNewFile(const WalkedPath& walked, int createError) {
    const std::string cause = "Cannot create " + walked.given;
    if (createError == ENOENT || createError == ENOTDIR) failWithError(cause, createError);
    failWithError(cause + ": directory " + directoryOf(walked.leadsTo) + " refuses a new file", createError);
}

// The complete temporary takes the walked file's name; the directory is
// synced after it so that the new name lasts too.
void renameOverWalkedFile(const WalkedPath& walked, Temporary& temporary, const std::string& cause) {
    const int directoryFd = walked.directoryFd.get();
    // A signal meanwhile ends the run with the old file still in place.
    checkEndSignal();
    if (::renameat(directoryFd, temporary.name.c_str(), directoryFd, walked.name.c_str()) != 0) failWithErrno(cause);
    temporary.name.clear();  // it is the file now
    temporary.discard();
    syncDirectory(directoryFd);
}

// Writes the content into the temporary, gives it what the walked file has,
// puts it on the device and renames it over the file: true. False where an
// existing regular file's owner, group or attributes cannot be given: the
// temporary is removed, and the file is to be written in place.
bool replacedThroughTemporary(const WalkedPath& walked, Temporary& temporary, std::string_view content, bool regular,
                              const std::string& cause) {
    const std::string shown = besideTarget(walked, temporary.name);
    if (Written written = writeAll(temporary.fd.get(), content); written.error != 0)
        failWithError("Cannot write " + shown, written.error);
    if (int keepError = keepWhatTheFileHas(temporary.fd.get(), walked, regular); keepError != 0) {
        if (!regular) failWithError("Cannot create " + walked.given, keepError);
        temporary.discard();
        return false;
    }
    if (::fsync(temporary.fd.get()) != 0) failWithErrno("Cannot sync " + shown);
    if (int error = closeNow(temporary.fd)) failWithError("Cannot close " + shown, error);
    renameOverWalkedFile(walked, temporary, cause);
    return true;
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
        if (!std::isxdigit(static_cast<unsigned char>(entry[at])) ||
            std::isupper(static_cast<unsigned char>(entry[at])))
            return false;
    writerPid = pid;
    return true;
}

void checkReplaceable(const std::string& path) {
    const std::string cause = "Cannot replace " + path;
    WalkedPath walked = walkPath(path, cause);
    refuseWhatIsNoFileToWrite(walked, cause);
    if (walked.error != 0) failWithError(cause + ": directory " + directoryOf(walked.leadsTo), walked.error);
    if (exists(walked)) {
        checkWritable(walked, cause);  // replaced beside it, or else written in place
        return;
    }
    struct stat directory;
    if (::fstat(walked.directoryFd.get(), &directory) != 0)
        failWithErrno(cause + ": directory " + directoryOf(walked.leadsTo));
    if (!hasWriteBits(directory)) fail(cause + ": its directory is read-only");
    if (refusesRenames(walked.directoryFd.get())) fail(appendOnlyCause(walked));
    // Whether a file can be made there, as the new file will be.
    Temporary probe;
    if (int error = createTemporary(walked, probe))
        failWithError("Cannot create a file in directory " + directoryOf(walked.leadsTo), error);
}

void replaceWalkedFile(const WalkedPath& walked, std::string_view content) {
    const std::string cause = "Cannot replace " + walked.given;
    refuseWhatCannotBeReplaced(walked, cause);
    const bool regular = exists(walked) && S_ISREG(walked.status.st_mode);
    removeLeftTemporaries(walked);
    if (refusesRenames(walked.directoryFd.get())) {
        // What cannot take the name could not be removed either.
        if (!regular) fail(appendOnlyCause(walked));
        writeInPlace(walked, content);
        return;
    }

    // A file that could not keep its owner or group when replaced is written in place.
    if (regular && !mayGiveOwner(walked.status)) {
        writeInPlace(walked, content);
        return;
    }
    Temporary temporary;
    if (int createError = createTemporary(walked, temporary); createError != 0) {
        if (!writableInPlaceInstead(regular, createError)) failCreatingNewFile(walked, createError);
    } else if (replacedThroughTemporary(walked, temporary, content, regular, cause)) {
        return;
    }
    writeInPlace(walked, content);
}

}  // namespace kudomatic
