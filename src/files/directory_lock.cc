#include "files/directory_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/end_signal.h"
#include "base/pending_removals.h"
#include "base/run_failure.h"
#include "files/shared_directory.h"
#include "files/refused_file.h"
#include "files/system_file.h"
#include "files/user_names.h"

namespace kudomatic {

namespace {

// Made when needed, as every text is: an object at namespace scope that
// needs memory would be made before main, where exhausted memory ends the
// program with an abort rather than at the error screen.
std::string cannotLock() { return "Cannot lock the working directory"; }

struct stat workingDirectory() {
    struct stat status;
    if (::stat(".", &status) != 0) failWithErrno(cannotLock());
    return status;
}

// Whether kudomat.lck is still the file that fd holds.
bool stillNamed(int fd) {
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::fstatat(AT_FDCWD, lockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(held, named);
}

// Who may open the file: its owner, the directory's group where that group may
// write the directory, everybody where everybody may.
mode_t modeForWritersOf(const struct stat& directory, const struct stat& file) {
    mode_t mode = 0600;
    if ((directory.st_mode & S_IWGRP) && file.st_gid == directory.st_gid) mode |= 0060;
    if (directory.st_mode & S_IWOTH) mode |= 0006;
    return mode;
}

// A new kudomat.lck is opened to every user who may write the directory, so
// that any run may take over one a killed run left, and to no other.
void shareWithWritersOfDirectory(int fd) {
    struct stat directory = workingDirectory();
    // It gets the directory's group where that group may write. Where that
    // is refused it stays closer, which costs only the taking over. (Root
    // runs only in root's own directories, so the file is the owner's.)
    if (directory.st_mode & S_IWGRP) (void)!::fchown(fd, uid_t(-1), directory.st_gid);
    struct stat file;
    if (::fstat(fd, &file) == 0) (void)!::fchmod(fd, modeForWritersOf(directory, file));
}

// What makes an existing kudomat.lck one that no run could have made, one
// that another user may have planted, or one that a user who may not write
// the directory may open; empty when it is sound. Where everybody may write
// the directory, nobody is such a user.
std::string faultOf(const struct stat& file, const struct stat& directory) {
    if (!mayActOn(directory, file.st_uid)) return plantedOwnerText(file.st_uid, directory);
    if (!S_ISREG(file.st_mode)) return "is not a regular file";
    if (file.st_nlink > 1) return "has another name too (a hard link)";
    mode_t allowed = (directory.st_mode & S_IWOTH) ? 0666 : modeForWritersOf(directory, file);
    if ((file.st_mode & 07777 & ~allowed) != 0) return "may be opened by users who may not write this directory";
    return "";
}

// The process and, where /proc shows it, its user.
LockHolder holderOfProcess(pid_t pid) {
    LockHolder holder;
    if (pid <= 0) return holder;  // in another PID namespace
    holder.pid = pid;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream ids(line.substr(4));
        unsigned long uid;
        if (ids >> uid) holder.user = userNameOf(uid_t(uid));
    }
    return holder;
}

// Where /proc hides the holder's user (another user's process under
// hidepid, ProtectProc=invisible), what can be seen instead: whose the file is.
void nameFileOwner(LockHolder& holder, const struct stat& file) {
    if (holder.user.empty()) holder.fileOwner = userNameOf(file.st_uid);
}

LockHolder holderOf(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return {};
    LockHolder holder = holderOfProcess(probe.l_pid);
    struct stat file;
    if (::fstat(fd, &file) == 0) nameFileOwner(holder, file);
    return holder;
}

// For a kudomat.lck this user may not open: its holder as /proc/locks names it
// ("1: POSIX  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"). `seen` is false where
// this user may not read the system's locks (ProcSubset=pid hides them): then
// nothing is known. Locks of processes in other PID namespaces are not listed.
LockHolder holderInProcLocks(const struct stat& file, bool& seen) {
    std::ifstream locks("/proc/locks");
    seen = locks.is_open();
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, type, mode, access, pid, device;
        words >> number >> type >> mode >> access >> pid >> device;
        if (type == "->") continue;  // a waiter, not a holder
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (major == ::major(file.st_dev) && minor == ::minor(file.st_dev) && inode == file.st_ino)
            return holderOfProcess(pid_t(std::atol(pid.c_str())));
    }
    return {};
}

// What became of the kudomat.lck that was there.
enum class ExistingLockFile {
    opened,          // open for writing, in `fd`
    nameChanged,     // gone, or about to go, meanwhile: another turn
    heldUnopenable,  // this user may not open it, and a run holds it, or that cannot be told
};

// Opens the kudomat.lck that is there for writing: looked at first, so that
// nothing but a sound lock file is ever opened, then that same file opened.
ExistingLockFile openExisting(Descriptor& fd, LockHolder& holder) {
    Opened look = tryOpenPath(lockFileName, O_PATH | O_NOFOLLOW);
    if (!look.fd.isOpen()) {
        if (look.error == ENOENT) return ExistingLockFile::nameChanged;
        failWithError(cannotLock() + ": cannot look at " + lockFileName, look.error);
    }
    struct stat file = statusOf(look.fd.get(), cannotLock() + ": cannot look at " + lockFileName);
    if (file.st_nlink == 0) return ExistingLockFile::nameChanged;  // removed by its holder as it ended
    std::string fault = faultOf(file, workingDirectory());
    if (!fault.empty()) {
        // Such a file is never opened; and never named for removal while a
        // process may hold it (a live run's file given a second name).
        look.fd.reset();
        bool seen = false;
        LockHolder held = holderInProcLocks(file, seen);
        std::string cause = cannotLock() + ": " + lockFileName + " " + fault;
        if (held.pid != 0) {
            nameFileOwner(held, file);
            fail(cause + ", and " + describeHolder(held) + " holds it");
        }
        fail(cause + (seen ? "; remove it" : "; remove it once no Kudomatic run is under way here"));
    }
    Opened opened = tryReopenLeasable(look.fd.get(), file, O_RDWR);
    // As for every file the run opens: never by its name once more.
    if (opened.withoutProc) fail(cannotLock() + ": " + noProcText);
    look.fd.reset();  // before the lock is taken: closing it later would end that lock
    // A run's lock file is held open for writing, which no lease allows: a leased one is no run's.
    if (opened.error == EWOULDBLOCK)
        fail(cannotLock() + ": a process holds a lease on " + lockFileName + ", which is " + userNameOf(file.st_uid) +
             "'s; no run takes one, so it may be removed");
    if (opened.error == EACCES) {
        // Removing a lock file that a live run holds would let two runs work
        // here at once: that is said only where no process can hold it.
        bool seen = false;
        holder = holderInProcLocks(file, seen);
        if (!seen) {
            holder = {};
            holder.fileOwner = userNameOf(file.st_uid);
            holder.cannotTell = true;
            return ExistingLockFile::heldUnopenable;
        }
        if (holder.pid != 0) {
            nameFileOwner(holder, file);
            return ExistingLockFile::heldUnopenable;
        }
        fail(cannotLock() + ": " + lockFileName + " belongs to " + userNameOf(file.st_uid) +
             ", and this user may not open it; no process holds it, so it may be removed");
    }
    if (!opened.fd.isOpen()) failWithError(cannotLock() + ": cannot open " + lockFileName, opened.error);
    fd = std::move(opened.fd);
    return ExistingLockFile::opened;
}

}  // namespace

DirectoryLock::~DirectoryLock() {
    if (!fd.isOpen()) return;
    // Removed while still held: a run that waits on this file finds, once it
    // has the lock, that the name has gone, and makes a file of its own.
    if (stillNamed(fd.get())) ::unlinkat(AT_FDCWD, lockFileName, 0);
    dropPendingRemoval(removalSlot);
    fd.reset();  // only now: the lock ends with it
}

std::string describeHolder(const LockHolder& holder) {
    if (holder.pid == 0) return "a process not known here";
    std::string text = "process " + std::to_string(holder.pid);
    if (!holder.user.empty()) text += " of " + holder.user;
    else if (!holder.fileOwner.empty()) text += ", whose lock file is " + holder.fileOwner + "'s";
    return text;
}

bool tryLockWorkingDirectory(DirectoryLock& lock, LockHolder& holder) {
    holder = {};
    // Another turn only where the name changed between the look and the lock.
    for (int turn = 0; turn < 8; ++turn) {
        Descriptor fd(
            ::openat(AT_FDCWD, lockFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
        if (fd.isOpen()) {
            shareWithWritersOfDirectory(fd.get());
        } else if (errno == EEXIST) {
            ExistingLockFile existing = openExisting(fd, holder);
            if (existing == ExistingLockFile::nameChanged) continue;
            if (existing == ExistingLockFile::heldUnopenable) return false;
        } else if (errno == EINTR) {
            checkBreakOrEnd();  // else a resize or a stop came: another turn
            continue;
        } else {
            failCreatingInWorkingDirectory(lockFileName, errno);
        }
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(fd.get(), F_SETLK, &whole) != 0) {
            int lockError = errno;
            if (lockError == EAGAIN || lockError == EACCES) holder = holderOf(fd.get());
            fd.reset();
            if (lockError == EAGAIN || lockError == EACCES || lockError == EINTR) return false;
            failWithError(cannotLock(), lockError);
        }
        // The holder before us removed it as we opened it: its lock is no one's.
        if (!stillNamed(fd.get())) continue;
        lock.fd = std::move(fd);
        lock.removalSlot = addPendingRemoval(AT_FDCWD, lockFileName);
        return true;
    }
    return false;
}

void checkLockable() {
    if (::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) != 0) failCreatingInWorkingDirectory(lockFileName, errno);
}

}  // namespace kudomatic
