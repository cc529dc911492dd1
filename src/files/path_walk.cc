#include "files/path_walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/run_failure.h"
#include "files/missing_file.h"
#include "files/shared_directory.h"
#include "files/refused_file.h"
#include "files/system_file.h"
#include "files/user_names.h"

namespace kudomatic {

namespace {

constexpr size_t mostLinksFollowed = 40;  // as the system itself allows

// The path's parts still to walk, the last one first; "." parts are dropped,
// but for one at the end: a path that ends in "/" (or "/.") names a
// directory, as the system reads it, so "USERS.DAT/" is no plain file.
bool endsInDirectoryMark(const std::string& text) {
    return !text.empty() && (text.back() == '/' || text == "." || text.ends_with("/."));
}

void pushParts(std::vector<std::string>& ahead, const std::string& text) {
    if (endsInDirectoryMark(text)) ahead.push_back(".");
    size_t end = text.size();
    while (end > 0) {
        size_t slash = text.rfind('/', end - 1);
        size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start && text.compare(start, end - start, ".") != 0) ahead.push_back(text.substr(start, end - start));
        if (slash == std::string::npos) break;
        end = slash;
    }
}

std::string joined(const std::string& reached, const std::string& part) {
    if (reached.empty()) return part;
    return reached.back() == '/' ? reached + part : reached + "/" + part;
}

// The text of the link that `linkFd` (O_PATH, O_NOFOLLOW) holds, whole:
// the size a file system gives a link is no promise (every link in /proc
// says 0), so the room grows until the text fits with room to spare. 0, or
// the error number of the read.
int readLinkText(int linkFd, const struct stat& status, std::string& text) {
    size_t room = std::max(size_t(status.st_size) + 1, size_t(256));
    for (;;) {
        text.assign(room, '\0');
        ssize_t length = ::readlinkat(linkFd, "", text.data(), text.size());
        if (length < 0) return errno;
        if (size_t(length) < room) {
            text.resize(size_t(length));
            return 0;
        }
        room *= 2;
    }
}

// The file systems of the kernel's own, by their magic numbers (statfs(2)).
struct KernelFileSystem {
    unsigned long magic;
    const char* name;
};
constexpr KernelFileSystem kernelFileSystems[] = {
    {PROC_SUPER_MAGIC, "proc"},       {SYSFS_MAGIC, "sysfs"},           {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},       {SECURITYFS_MAGIC, "securityfs"}, {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"}, {EFIVARFS_MAGIC, "efivarfs"},     {BPF_FS_MAGIC, "bpf"},
    {PSTOREFS_MAGIC, "pstore"},
};

// A link in /proc is the kernel's own: no user makes, swaps or plants a
// name there, whatever owner it shows (/proc/self shows the overflow uid in a
// user namespace that does not map the machine's root). It counts as root's.
bool isKernelsOwnLink(int linkFd) {
    struct statfs system;
    return ::fstatfs(linkFd, &system) == 0 && (unsigned long)(system.f_type) == PROC_SUPER_MAGIC;
}

// Notes, once, the name met in `directory` where another user may have
// planted it. ".." is no name anybody can plant.
void notePlanted(std::string& planted, const std::string& part, const std::string& shown, const struct stat& status,
                 const struct stat& directory) {
    if (!planted.empty() || part == ".." || part == "." || mayActOn(directory, status.st_uid)) return;
    const bool link = S_ISLNK(status.st_mode);
    const std::string what = link ? "link " : S_ISDIR(status.st_mode) ? "directory " : "";
    planted = what + shown + " " + plantedOwnerText(status.st_uid, directory) + "; remove it, or chown " +
              (link ? "-h " : "") + userNameOf(directory.st_uid) + " " + shown;
}

// A walk under way.
struct Walk {
    WalkedPath walked;
    std::vector<std::string> ahead;  // the parts still to walk, the next one last
    std::string reached;             // the path walked so far, through the links followed
    struct stat here {};             // of the directory held, where the next part is met
    bool slashAtEnd = false;         // the path ends in "/"
};

// Holds the directory the walk goes on from: the root, or the working
// directory where it starts.
void holdStart(Walk& walk, bool fromRoot, const std::string& cause) {
    if (fromRoot) walk.reached.assign(1, '/');  // as "/", which GCC 12 warns of here wrongly (-Wrestrict)
    else walk.reached.clear();
    Opened start = tryOpenPath(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY);
    if (!start.fd.isOpen()) failWithError(cause, start.error);
    walk.walked.directoryFd = std::move(start.fd);
    walk.here = statusOf(walk.walked.directoryFd.get(), cause);
}

std::string takeNextPart(Walk& walk) {
    std::string part = std::move(walk.ahead.back());
    walk.ahead.pop_back();
    return part;
}

// Ends the walk short of the file, at a directory on the way that could not
// be walked (`error`), holding neither.
void stopShort(Walk& walk, int error) {
    walk.walked.error = error;
    walk.walked.namesDirectory = walk.slashAtEnd && walk.ahead.size() == 1;  // only the mark is left
    walk.walked.directoryFd.reset();
}

// Ends the walk at the part `next` that could not be opened: the last one
// missing is a file yet to be made; a missing directory keeps the one that
// lacks it, for the cause's hint.
void stopAtUnopened(Walk& walk, const std::string& part, const std::string& next, int error) {
    WalkedPath& walked = walk.walked;
    walk.reached = next;
    if (walk.ahead.empty() && error == ENOENT) {
        walked.name = part;  // a file yet to be made
        return;
    }
    if (error == ENOENT) {
        walked.lackingFd = std::move(walked.directoryFd);
        walked.lacking = next;
    }
    stopShort(walk, error);
}

// Follows the link `next`: its text is walked on from the directory that
// holds it, or from the root. Its owner is noted, to be judged once the walk
// knows where it led (refuseLinksOfOtherUsers).
void followLink(Walk& walk, Descriptor link, const struct stat& status, const std::string& next,
                const std::string& cause) {
    auto& links = walk.walked.links;
    if (links.size() == mostLinksFollowed) failWithError(cause, ELOOP);
    std::string text;
    if (int error = readLinkText(link.get(), status, text)) failWithError(cause, error);
    links.emplace_back(next, isKernelsOwnLink(link.get()) ? uid_t(0) : status.st_uid);
    link.reset();
    // A relative link leads on from the directory that holds it.
    if (!text.empty() && text[0] == '/') holdStart(walk, true, cause);
    // A link to "." or "/" pushes ".", as its text ends in a directory mark.
    pushParts(walk.ahead, text);
}

// Steps onto `part`, no link: the last part is the file found; any other
// must be a directory, which the walk goes on from. Whether it goes on.
bool stepOnto(Walk& walk, const std::string& part, Descriptor fd, const struct stat& status) {
    WalkedPath& walked = walk.walked;
    if (walk.ahead.empty()) {
        walked.name = part;
        walked.fileFd = std::move(fd);
        walked.status = status;
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        fd.reset();
        stopShort(walk, ENOTDIR);
        return false;
    }
    walked.directoryFd = std::move(fd);
    walk.here = status;
    return true;
}

// Walks the next part from the directory held, and notes it where another
// user may have planted it. Whether the walk goes on.
bool walkNextPart(Walk& walk, const std::string& cause) {
    std::string part = takeNextPart(walk);
    std::string next = joined(walk.reached, part);
    // O_PATH opens nothing: a FIFO or a device is only looked at.
    Opened opened = tryOpenAt(walk.walked.directoryFd.get(), part, O_PATH | O_NOFOLLOW);
    if (!opened.fd.isOpen()) {
        stopAtUnopened(walk, part, next, opened.error);
        return false;
    }
    struct stat status = statusOf(opened.fd.get(), cause);
    const bool link = S_ISLNK(status.st_mode);
    notePlanted(link ? walk.walked.plantedLink : walk.walked.plantedName, part, next, status, walk.here);
    if (link) {
        followLink(walk, std::move(opened.fd), status, next, cause);
        return true;
    }
    walk.reached = next;
    return stepOnto(walk, part, std::move(opened.fd), status);
}

// A link is followed only where it is this user's, root's, or the owner's
// of the file it led to: another user's link is refused.
void refuseLinksOfOtherUsers(const WalkedPath& walked, const std::string& cause) {
    uid_t me = ::geteuid();
    for (const auto& [link, owner] : walked.links) {
        if (owner == me || owner == 0 || (exists(walked) && owner == walked.status.st_uid)) continue;
        fail(cause + ": link " + link + " is another user's, and leads " +
             (exists(walked) ? "to a file not theirs" : "nowhere"));
    }
}

}  // namespace

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

WalkedPath walkPath(const std::string& path, const std::string& cause) {
    Walk walk;
    WalkedPath& walked = walk.walked;
    walked.given = path;
    if (path.empty()) {
        walked.error = ENOENT;  // as the system says of an empty name
        return std::move(walk.walked);
    }
    pushParts(walk.ahead, path);
    // Ended by "/", the last part named must be a directory: where it is
    // missing or a file, the walk stops there with the path naming a directory.
    walk.slashAtEnd = path.back() == '/';
    holdStart(walk, path[0] == '/', cause);
    if (walk.ahead.empty()) walk.ahead.push_back(".");  // the directory itself, as "/" or "//"
    // One part at a time, from the directory held, until the file or a stop.
    while (!walk.ahead.empty())
        if (!walkNextPart(walk, cause)) break;
    walked.leadsTo = walked.links.empty() ? path : walk.reached;
    refuseLinksOfOtherUsers(walked, cause);
    // Every later step reaches the file through /proc/self/fd.
    if (exists(walked) && !heldFilesReachable()) fail(cause + ": " + noProcText);
    return std::move(walk.walked);
}

void refusePlantedNames(const WalkedPath& walked, bool writing, const std::string& cause) {
    if (!walked.plantedLink.empty()) fail(cause + ": " + walked.plantedLink);
    if (writing && !walked.plantedName.empty()) fail(cause + ": " + walked.plantedName);
}

Descriptor openWalkedFile(const WalkedPath& walked, int flags, const std::string& cause) {
    refusePlantedNames(walked, (flags & O_ACCMODE) != O_RDONLY, cause);
    if (walked.error != 0) failMissing(walked, walked.error, cause);
    if (!exists(walked)) failMissing(walked, ENOENT, cause);
    if (S_ISDIR(walked.status.st_mode)) failWithError(cause, EISDIR);
    if (!S_ISREG(walked.status.st_mode)) fail(cause + ": Not a regular file");
    Opened opened = tryReopenLeasable(walked.fileFd.get(), walked.status, flags);
    if (opened.withoutProc) fail(cause + ": " + noProcText);
    if (opened.error == EWOULDBLOCK)
        fail(cause + ": a process holds a lease on it, and the run waits for a lease only on a file of its own " +
             "user's, not of " + userNameOf(walked.status.st_uid) + "'s; try again once it is let go");
    if (!opened.fd.isOpen())
        failRefused(cause, opened.error, walked, (flags & O_ACCMODE) == O_RDONLY ? FileUse::read : FileUse::write);
    struct stat status = statusOf(opened.fd.get(), cause);
    if (!sameFile(status, walked.status)) fail(cause + ": the file was replaced meanwhile");
    return std::move(opened.fd);
}

void refuseWhatIsNoFileToWrite(const WalkedPath& walked, const std::string& cause) {
    if (walked.namesDirectory) failWithError(cause, EISDIR);
    refusePlantedNames(walked, true, cause);
    int fd = exists(walked) ? walked.fileFd.get() : walked.directoryFd.get();
    struct statfs system;
    if (fd < 0 || ::fstatfs(fd, &system) != 0) return;  // nothing there to write; the writer says so
    for (const KernelFileSystem& kernel : kernelFileSystems)
        if ((unsigned long)(system.f_type) == kernel.magic)
            fail(cause + ": it is on " + kernel.name + ", the kernel's own file system, where no file is written");
}

}  // namespace kudomatic
