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
// theirs is refused, as are loops. A path is read as the system reads it: a
// link's text whole, and a path that ends in "/" names a directory. Every
// step after the walk reaches the file through /proc/self/fd, so without
// /proc the walk of an existing file says so.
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
    bool namesDirectory = false;  // `given` ends in "/", and its last part is missing or a file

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

// For every file the program writes, before anything else is looked at:
// raises RunFailure with `cause` where the path ends in "/" ("Is a
// directory", as open(2) says of a file to be made by such a name), or where
// the file, or the directory a new one would be made in, lies on a file
// system of the kernel's own (proc, sysfs and their kind), where a write is
// no file written but a setting of the system changed.
void refuseWhatIsNoFileToWrite(const WalkedPath& path, const std::string& cause);

// walkPath and openWalkedFile(O_RDONLY) in one: a file read by the program.
int openRegularForReading(const std::string& path, const std::string& cause);
