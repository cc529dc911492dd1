#pragma once
// The few system calls the file-safety code shares. Each gives back what
// the call gave, the error number with it (see path_walk.h for how the
// layer reports a failure), so that the caller says what failed.
#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/descriptor.h"

namespace kudomatic {

// A file by device and inode: the same file under any of its names.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// A file opened, or why not.
struct Opened {
    Descriptor fd;
    int error = 0;  // errno of the open; 0 where it is open
    // tryReopen only: the file held could not be reached as /proc is not
    // mounted (error is then ENOENT, which says nothing of the SysOp's file).
    bool withoutProc = false;
};

// open(2). A path holding a NUL byte is refused (EINVAL) rather than
// silently cut short. A file it creates is open only to this user (0600)
// until the caller gives it its mode. An open that a signal interrupts (one
// kept waiting for a lease, say) is made again, unless the signal asked the
// run to end or was a keyboard break: that end is raised then
// (checkBreakOrEnd), so that no open outlasts it.
Opened tryOpenPath(const std::string& path, int flags);

// openat(2) the same way, relative to an open directory.
Opened tryOpenAt(int directoryFd, const std::string& name, int flags);

// The name under /proc/self/fd of the file a descriptor holds: for the calls
// that take only a path, without looking its own name up again.
std::string heldFilePath(int heldFd);

// Whether the files held can be reached through /proc/self/fd, as every
// step after a walk reaches them; and what a cause says where they cannot.
bool heldFilesReachable();
inline constexpr const char* noProcText = "/proc is not mounted, and without it no file is opened safely";

// Opens anew, with `flags`, the very file that an O_PATH descriptor holds,
// through /proc/self/fd: no name is looked up again, so nothing swapped in
// meanwhile can be opened instead.
Opened tryReopen(int heldFd, int flags);

// tryReopen for an existing file, which its owner may hold a lease on
// (fcntl F_SETLEASE): an open then waits for that owner to let go, as long
// as the kernel's lease-break time (45 s by default). The run waits so only
// for a file of its own user's: any other file (`status` says whose) is
// opened without waiting, and one that is leased fails at once with
// EWOULDBLOCK, for the caller to skip or refuse. Once open, the file is
// read and written as any other.
Opened tryReopenLeasable(int heldFd, const struct stat& status, int flags);

// The names in the directory a descriptor holds, read through "." of it:
// the same directory, not a name looked up again. Closes itself.
struct DirectoryListing {
    DIR* stream = nullptr;  // for readdir(3); none where it could not be opened
    int error = 0;          // why not; 0 where it is open

    explicit DirectoryListing(int directoryFd);
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;
    ~DirectoryListing();
};

// fstat(2); raises RunFailure with the cause where it fails.
struct stat statusOf(int fd, const std::string& cause);

FileIdentity identityOf(const struct stat& status);

bool sameFile(const struct stat& status, FileIdentity identity);

// The mode of a file the program makes: what the umask leaves of 0666, but
// always read and write for its owner and never write for others, so that
// the program's own rules accept it on the next run.
mode_t modeForNewFile();

bool sameFile(const struct stat& a, const struct stat& b);

// What writeAll did: the bytes written, and the error number that stopped
// it (ENOSPC for a write that takes nothing); 0 where all were written.
struct Written {
    size_t count = 0;
    int error = 0;
};

// Writes all of `bytes` at the descriptor's offset, again when interrupted,
// unless a signal asked the run to end or a keyboard break came: then it
// stops with EINTR, which failWithError turns into that end.
Written writeAll(int fd, std::string_view bytes);

// 0 for a system call that returned 0 or more, else errno: for the steps
// that give their error number back.
int errorOf(long returned);

}  // namespace kudomatic
