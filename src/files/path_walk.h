#pragma once
// The files/ folder: how the program reaches files in directories that other
// users may write. It may include base/ only.
//
// A path is walked once, one part at a time from a directory held open, and
// from then on every step acts through what the walk holds: the directory of
// the file and the file itself. A name swapped after the walk (a directory
// replaced by a link, a file by a FIFO) changes nothing the run does. Every
// symbolic link met on the way, a directory's as well as the file's, is
// followed only when it belongs to this user, to root, or to the owner of the
// file it leads to: a link that another user planted towards a file not
// theirs is refused, as are loops.
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

struct WalkedPath {
    std::string given;      // the path as the SysOp wrote it, for causes
    std::string leadsTo;    // the path through the links followed; `given` where there were none
    int directoryFd = -1;   // the directory holding the file (O_PATH); -1 where the walk stopped short
    std::string name;       // the file's name in it, never a link
    int fileFd = -1;        // the file itself (O_PATH); -1 where it does not exist
    struct stat status {};  // of the file, where it exists
    int error = 0;          // why a directory on the way could not be walked (errno), or 0
    std::vector<std::pair<std::string, uid_t>> links;  // each link followed on the way, and its owner

    WalkedPath() = default;
    WalkedPath(WalkedPath&& other) noexcept;
    WalkedPath& operator=(WalkedPath&& other) noexcept;
    WalkedPath(const WalkedPath&) = delete;
    WalkedPath& operator=(const WalkedPath&) = delete;
    ~WalkedPath();
};

inline bool exists(const WalkedPath& path) { return path.fileFd >= 0; }

// Walks the path. A link that may not be followed, or too many links, raise
// RunFailure starting with `cause`; a missing or unreadable directory on the
// way only stops the walk (error set), for the caller to say what it meant
// to do there. A missing file is no failure either.
WalkedPath walkPath(const std::string& path, const std::string& cause);

// The directory part of a path ("." for a bare name).
std::string directoryOf(const std::string& path);

// Opens the walked file with `flags` (O_RDONLY, O_WRONLY): only a regular
// file, and only the one the walk found. Anything else (missing, a
// directory, a FIFO, a device) raises RunFailure with `cause` without ever
// having been opened.
int openWalkedFile(const WalkedPath& path, int flags, const std::string& cause);

// walkPath and openWalkedFile(O_RDONLY) in one: a file read by the program.
int openRegularForReading(const std::string& path, const std::string& cause);
