#pragma once
// A path is walked once, one part at a time from a directory held open, and
// from then on every step acts through what the walk holds: the directory of
// the file and the file itself. A name swapped after the walk (a directory
// replaced by a link, a file by a FIFO) changes nothing the run does. Every
// symbolic link met on the way, a directory's as well as the file's, is
// followed only when it belongs to this user, to root, or to the owner of the
// file it leads to: a link that another user planted towards a file not
// theirs is refused, as are loops; a link in /proc is the kernel's own, as
// root's. In a directory that others may write (shared_directory.h), a
// link, a directory on the way and the file itself must be of this user,
// root or that directory's owner: the walk notes the first that is not, for
// every step that follows or writes to refuse. A path is read as the system
// reads it: a link's text whole, and a path that ends in "/" names a
// directory. Every step after the walk reaches the file through
// /proc/self/fd, so without /proc the walk of an existing file says so.
//
// A failure is reported as base/run_failure.h says for every layer.
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "base/descriptor.h"

namespace kudomatic {

struct WalkedPath {
    std::string given;       // the path as the SysOp wrote it, for causes
    std::string leadsTo;     // the path through the links followed; `given` where there were none
    Descriptor directoryFd;  // the directory holding the file (O_PATH); none where the walk stopped short
    std::string name;        // the file's name in it, never a link
    Descriptor fileFd;       // the file itself (O_PATH); none where it does not exist
    struct stat status {};   // of the file, where it exists
    int error = 0;           // why a directory on the way could not be walked (errno), or 0
    std::vector<std::pair<std::string, uid_t>> links;  // each link followed, its owner (root for /proc's)
    bool namesDirectory = false;                       // `given` ends in "/", and its last part is missing or a file
    // The first link, and the first directory or file, met in a directory
    // that others may write and not of this user, root or that directory's
    // owner: what a cause says of it, empty where none.
    std::string plantedLink, plantedName;

    // Where a directory on the way is missing: the directory that lacks it
    // (O_PATH), and its path through the links followed, for the cause's hint.
    Descriptor lackingFd;
    std::string lacking;
};

inline bool exists(const WalkedPath& walked) { return walked.fileFd.isOpen(); }

// Walks the path. A link that may not be followed, or too many links, raise
// RunFailure starting with `cause`; a missing or unreadable directory on the
// way only stops the walk (error set), for the caller to say what it meant
// to do there. A missing file is no failure either.
WalkedPath walkPath(const std::string& path, const std::string& cause);

// The directory part of a path ("." for a bare name).
std::string directoryOf(const std::string& path);

// Raises RunFailure with `cause` where the walk met a name that another
// user may have planted: a link, and for a file to be written (`writing`)
// also the file or a directory on the way.
void refusePlantedNames(const WalkedPath& walked, bool writing, const std::string& cause);

// Opens the walked file with `flags` (O_RDONLY, O_WRONLY): only a regular
// file, only the one the walk found, and none that refusePlantedNames
// refuses. Anything else (missing, a directory, a FIFO, a device) raises
// RunFailure with `cause` without ever having been opened; so does a file of
// another user's that a process holds a lease on, rather than wait for it
// (tryReopenLeasable).
Descriptor openWalkedFile(const WalkedPath& walked, int flags, const std::string& cause);

// For every file the program writes, before anything else is looked at:
// raises RunFailure with `cause` where the path ends in "/" ("Is a
// directory", as open(2) says of a file to be made by such a name), or where
// the file, or the directory a new one would be made in, lies on a file
// system of the kernel's own (proc, sysfs and their kind), where a write is
// no file written but a setting of the system changed; and where a name on
// the way is one that refusePlantedNames refuses.
void refuseWhatIsNoFileToWrite(const WalkedPath& walked, const std::string& cause);

}  // namespace kudomatic
