#pragma once
// The few system calls the text files share, each raising RunFailure with
// the caller's cause and the system's reason.
#include <sys/stat.h>

#include <string>

// A file by device and inode: the same file under any of its names.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// open(2), again when interrupted. A path holding a NUL byte is refused
// (EINVAL) rather than silently cut short. -1 with errno set where it fails.
int tryOpenPath(const std::string& path, int flags);

// The same, raising RunFailure with the cause and the system's reason.
int openPath(const std::string& path, int flags, const std::string& cause);

// fstat(2); on failure the descriptor is closed before raising.
struct stat statusOf(int fd, const std::string& cause);

FileIdentity identityOf(const struct stat& status);

// Drops O_NONBLOCK, with which a FIFO was opened so that opening cannot hang.
void makeBlocking(int fd, const std::string& cause);

// close(2) for a failure or an unwinding path: errors are of no further use.
// errno is kept.
void closeQuietly(int fd);

// Closes the descriptor quietly and raises RunFailure with the cause and the
// reason errno holds.
[[noreturn]] void closeAndFail(int fd, const std::string& cause);
