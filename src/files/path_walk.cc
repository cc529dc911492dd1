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
#include "files/system_file.h"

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

std::string joined(const std::string& walked, const std::string& part) {
    if (walked.empty()) return part;
    return walked.back() == '/' ? walked + part : walked + "/" + part;
}

void replaceFd(int& held, int fd) {
    if (held >= 0) ::close(held);
    held = fd;
}

// The text of the link that `linkFd` (O_PATH, O_NOFOLLOW) holds, whole:
// the size a file system gives a link is no promise (every link in /proc
// says 0), so the room grows until the text fits with room to spare.
bool readLinkText(int linkFd, const struct stat& status, std::string& text) {
    size_t room = std::max(size_t(status.st_size) + 1, size_t(256));
    for (;;) {
        text.assign(room, '\0');
        ssize_t length = ::readlinkat(linkFd, "", text.data(), text.size());
        if (length < 0) return false;
        if (size_t(length) < room) {
            text.resize(size_t(length));
            return true;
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
    {PROC_SUPER_MAGIC, "proc"},
    {SYSFS_MAGIC, "sysfs"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"},
    {EFIVARFS_MAGIC, "efivarfs"},
    {BPF_FS_MAGIC, "bpf"},
    {PSTOREFS_MAGIC, "pstore"},
};

}  // namespace

WalkedPath::WalkedPath(WalkedPath&& other) noexcept
    : given(std::move(other.given)),
      leadsTo(std::move(other.leadsTo)),
      directoryFd(std::exchange(other.directoryFd, -1)),
      name(std::move(other.name)),
      fileFd(std::exchange(other.fileFd, -1)),
      status(other.status),
      error(other.error),
      links(std::move(other.links)),
      namesDirectory(other.namesDirectory) {}

WalkedPath& WalkedPath::operator=(WalkedPath&& other) noexcept {
    if (this != &other) {
        replaceFd(directoryFd, std::exchange(other.directoryFd, -1));
        replaceFd(fileFd, std::exchange(other.fileFd, -1));
        given = std::move(other.given);
        leadsTo = std::move(other.leadsTo);
        name = std::move(other.name);
        status = other.status;
        error = other.error;
        links = std::move(other.links);
        namesDirectory = other.namesDirectory;
    }
    return *this;
}

WalkedPath::~WalkedPath() {
    replaceFd(directoryFd, -1);
    replaceFd(fileFd, -1);
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

WalkedPath walkPath(const std::string& path, const std::string& cause) {
    WalkedPath walk;
    walk.given = path;
    if (path.empty()) {
        walk.error = ENOENT;  // as the system says of an empty name
        return walk;
    }
    std::vector<std::string> ahead;
    pushParts(ahead, path);
    // Ended by "/", the last part named must be a directory: where it is
    // missing or a file, the walk stops there with the path naming a directory.
    const bool slashAtEnd = path.back() == '/';
    bool absolute = !path.empty() && path[0] == '/';
    std::string walked = absolute ? "/" : "";
    int directory = tryOpenPath(absolute ? "/" : ".", O_PATH | O_DIRECTORY);
    if (directory < 0) failWithErrno(cause);
    walk.directoryFd = directory;
    auto& links = walk.links;
    if (ahead.empty()) ahead.push_back(".");  // the directory itself, as "/" or "//"
    while (!ahead.empty()) {
        std::string part = std::move(ahead.back());
        ahead.pop_back();
        std::string next = joined(walked, part);
        // O_PATH opens nothing: a FIFO or a device is only looked at.
        int fd = tryOpenAt(walk.directoryFd, part, O_PATH | O_NOFOLLOW);
        if (fd < 0) {
            if (ahead.empty() && errno == ENOENT) {
                walk.name = part;  // a file yet to be made
                walked = next;
                break;
            }
            walk.error = errno;
            walk.namesDirectory = slashAtEnd && ahead.size() == 1;  // only the mark is left
            replaceFd(walk.directoryFd, -1);
            walked = next;
            break;
        }
        struct stat status;
        if (::fstat(fd, &status) != 0) closeAndFail(fd, cause);
        if (S_ISLNK(status.st_mode)) {
            if (links.size() == mostLinksFollowed) {
                ::close(fd);
                errno = ELOOP;
                failWithErrno(cause);
            }
            std::string text;
            if (!readLinkText(fd, status, text)) closeAndFail(fd, cause);
            ::close(fd);
            links.emplace_back(next, status.st_uid);
            // A relative link leads on from the directory that holds it.
            if (!text.empty() && text[0] == '/') {
                walked.assign(1, '/');  // as "/", which GCC 12 warns of here wrongly (-Wrestrict)
                int root = tryOpenPath("/", O_PATH | O_DIRECTORY);
                if (root < 0) failWithErrno(cause);
                replaceFd(walk.directoryFd, root);
            }
            size_t before = ahead.size();
            pushParts(ahead, text);
            if (ahead.size() == before && ahead.empty()) ahead.push_back(".");  // a link to "." or "/"
            continue;
        }
        walked = next;
        if (ahead.empty()) {
            walk.name = part;
            walk.fileFd = fd;
            walk.status = status;
            break;
        }
        if (!S_ISDIR(status.st_mode)) {
            ::close(fd);
            walk.error = ENOTDIR;
            walk.namesDirectory = slashAtEnd && ahead.size() == 1;
            replaceFd(walk.directoryFd, -1);
            break;
        }
        replaceFd(walk.directoryFd, fd);
    }
    walk.leadsTo = links.empty() ? path : walked;
    uid_t me = ::geteuid();
    for (const auto& [link, owner] : links) {
        if (owner == me || owner == 0 || (exists(walk) && owner == walk.status.st_uid)) continue;
        fail(cause + ": link " + link + " is another user's, and leads " +
             (exists(walk) ? "to a file not theirs" : "nowhere"));
    }
    // Every later step reaches the file through /proc/self/fd.
    if (exists(walk) && !heldFilesReachable()) fail(cause + ": " + noProcText);
    return walk;
}

int openWalkedFile(const WalkedPath& path, int flags, const std::string& cause) {
    if (path.error != 0) failMissing(path, path.error, cause);
    if (!exists(path)) failMissing(path, ENOENT, cause);
    if (S_ISDIR(path.status.st_mode)) {
        errno = EISDIR;
        failWithErrno(cause);
    }
    if (!S_ISREG(path.status.st_mode)) fail(cause + ": Not a regular file");
    int fd = tryReopen(path.fileFd, flags);
    if (fd < 0 && errno == ENOSYS) fail(cause + ": " + noProcText);
    if (fd < 0) failWithErrno(cause);
    struct stat status = statusOf(fd, cause);
    if (!sameFile(status, path.status)) {
        ::close(fd);
        fail(cause + ": the file was replaced meanwhile");
    }
    return fd;
}

void refuseWhatIsNoFileToWrite(const WalkedPath& path, const std::string& cause) {
    if (path.namesDirectory) {
        errno = EISDIR;
        failWithErrno(cause);
    }
    int fd = exists(path) ? path.fileFd : path.directoryFd;
    struct statfs system;
    if (fd < 0 || ::fstatfs(fd, &system) != 0) return;  // nothing there to write; the writer says so
    for (const KernelFileSystem& kernel : kernelFileSystems)
        if ((unsigned long)(system.f_type) == kernel.magic)
            fail(cause + ": it is on " + kernel.name + ", the kernel's own file system, where no file is written");
}

int openRegularForReading(const std::string& path, const std::string& cause) {
    WalkedPath walk = walkPath(path, cause);
    return openWalkedFile(walk, O_RDONLY, cause);
}
