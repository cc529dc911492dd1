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

}  // namespace

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

WalkedPath walkPath(const std::string& path, const std::string& cause) {
    WalkedPath walked;
    walked.given = path;
    if (path.empty()) {
        walked.error = ENOENT;  // as the system says of an empty name
        return walked;
    }
    std::vector<std::string> ahead;
    pushParts(ahead, path);
    // Ended by "/", the last part named must be a directory: where it is
    // missing or a file, the walk stops there with the path naming a directory.
    const bool slashAtEnd = path.back() == '/';
    const bool absolute = path[0] == '/';
    std::string reached = absolute ? "/" : "";
    Opened start = tryOpenPath(absolute ? "/" : ".", O_PATH | O_DIRECTORY);
    if (!start.fd.isOpen()) failWithError(cause, start.error);
    walked.directoryFd = std::move(start.fd);
    struct stat here = statusOf(walked.directoryFd.get(), cause);  // the directory the next part is met in
    auto& links = walked.links;
    if (ahead.empty()) ahead.push_back(".");  // the directory itself, as "/" or "//"
    while (!ahead.empty()) {
        std::string part = std::move(ahead.back());
        ahead.pop_back();
        std::string next = joined(reached, part);
        // O_PATH opens nothing: a FIFO or a device is only looked at.
        Opened opened = tryOpenAt(walked.directoryFd.get(), part, O_PATH | O_NOFOLLOW);
        if (!opened.fd.isOpen()) {
            if (ahead.empty() && opened.error == ENOENT) {
                walked.name = part;  // a file yet to be made
                reached = next;
                break;
            }
            walked.error = opened.error;
            walked.namesDirectory = slashAtEnd && ahead.size() == 1;  // only the mark is left
            if (opened.error == ENOENT) {
                walked.lackingFd = std::move(walked.directoryFd);
                walked.lacking = next;
            }
            walked.directoryFd.reset();
            reached = next;
            break;
        }
        Descriptor fd = std::move(opened.fd);
        struct stat status = statusOf(fd.get(), cause);
        notePlanted(S_ISLNK(status.st_mode) ? walked.plantedLink : walked.plantedName, part, next, status, here);
        if (S_ISLNK(status.st_mode)) {
            if (links.size() == mostLinksFollowed) failWithError(cause, ELOOP);
            std::string text;
            if (int error = readLinkText(fd.get(), status, text)) failWithError(cause, error);
            links.emplace_back(next, isKernelsOwnLink(fd.get()) ? uid_t(0) : status.st_uid);
            fd.reset();
            // A relative link leads on from the directory that holds it.
            if (!text.empty() && text[0] == '/') {
                reached.assign(1, '/');  // as "/", which GCC 12 warns of here wrongly (-Wrestrict)
                Opened root = tryOpenPath("/", O_PATH | O_DIRECTORY);
                if (!root.fd.isOpen()) failWithError(cause, root.error);
                walked.directoryFd = std::move(root.fd);
                here = statusOf(walked.directoryFd.get(), cause);
            }
            // A link to "." or "/" pushes ".", as its text ends in a directory mark.
            pushParts(ahead, text);
            continue;
        }
        reached = next;
        if (ahead.empty()) {
            walked.name = part;
            walked.fileFd = std::move(fd);
            walked.status = status;
            break;
        }
        if (!S_ISDIR(status.st_mode)) {
            fd.reset();
            walked.error = ENOTDIR;
            walked.namesDirectory = slashAtEnd && ahead.size() == 1;
            walked.directoryFd.reset();
            break;
        }
        walked.directoryFd = std::move(fd);
        here = status;
    }
    walked.leadsTo = links.empty() ? path : reached;
    uid_t me = ::geteuid();
    for (const auto& [link, owner] : links) {
        if (owner == me || owner == 0 || (exists(walked) && owner == walked.status.st_uid)) continue;
        fail(cause + ": link " + link + " is another user's, and leads " +
             (exists(walked) ? "to a file not theirs" : "nowhere"));
    }
    // Every later step reaches the file through /proc/self/fd.
    if (exists(walked) && !heldFilesReachable()) fail(cause + ": " + noProcText);
    return walked;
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
