#pragma once
// The few system calls the file-safety code shares, each raising RunFailure
// with the caller's cause and the system's reason.
#include <sys/stat.h>

#include <string>

// A file by device and inode: the same file under any of its names.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// open(2), again when interrupted. A path holding a NUL byte is refused
// (EINVAL) rather than silently cut short. -1 with errno set where it fails.
// A file it creates is open only to this user (0600) until the caller gives
// it its mode.
int tryOpenPath(const std::string& path, int flags);

// openat(2) the same way, relative to an open directory.
int tryOpenAt(int directoryFd, const std::string& name, int flags);

// The name under /proc/self/fd of the file a descriptor holds: for the calls
// that take only a path, without looking its own name up again.
std::string heldFilePath(int heldFd);

// Whether the files held can be reached through /proc/self/fd, as every
// step after a walk reaches them; and what a cause says where they cannot.
bool heldFilesReachable();
inline constexpr const char* noProcText = "/proc is not mounted, and without it no file is opened safely";

// Opens anew, with `flags`, the very file that an O_PATH descriptor holds,
// through /proc/self/fd: no name is looked up again, so nothing swapped in
// meanwhile can be opened instead. -1 with errno set where it fails.
int tryReopen(int heldFd, int flags);

// fstat(2); on failure the descriptor is closed before raising.
struct stat statusOf(int fd, const std::string& cause);

FileIdentity identityOf(const struct stat& status);

bool sameFile(const struct stat& status, FileIdentity identity);

// The mode of a file the program makes: what the umask leaves of 0666, but
// always read and write for its owner and never write for others, so that
// the program's own rules accept it on the next run.
mode_t modeForNewFile();

bool sameFile(const struct stat& a, const struct stat& b);

// Writes all of `size` bytes at the descriptor's offset, again when
// interrupted; false with errno set (ENOSPC for a write that takes nothing).
bool writeAll(int fd, const char* data, size_t size);

// close(2) for a failure or an unwinding path: errors are of no further use.
// errno is kept.
void closeQuietly(int fd);

// Closes the descriptor quietly and raises RunFailure with the cause and the
// reason errno holds.
[[noreturn]] void closeAndFail(int fd, const std::string& cause);
