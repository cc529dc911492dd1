#include "text/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/pending_removals.h"
#include "base/run_failure.h"
#include "text/system_file.h"

namespace {

// At most this much of the target's name starts the temporary name, so that
// a target whose name is as long as a name may be still has one.
constexpr size_t namePartOfTemporary = 32;
constexpr int mostLinksFollowed = 40;  // as the system itself allows

// An unguessable name in the target's directory, so that nobody can plant
// anything under it beforehand; it starts with the target's name, so that a
// SysOp who finds one knows what it was for.
std::string temporaryNameFor(const std::string& target) {
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        // Without the random bytes the name is still new to this run.
        unsigned value = unsigned(getpid());
        for (unsigned char& byte : random) byte = static_cast<unsigned char>(value >>= 3);
    }
    char suffix[2 * sizeof random + 1];
    for (size_t i = 0; i < sizeof random; ++i) std::snprintf(suffix + 2 * i, 3, "%02x", random[i]);
    size_t slash = target.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameStart) + target.substr(nameStart, namePartOfTemporary) + ".new-" + suffix;
}

void syncDirectory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the file is in place; only its durability is less certain
    ::fsync(fd);
    ::close(fd);
}

// The extended attributes of the file at path (ACLs among them), copied onto
// the open file. False when one cannot be read or given.
bool copyAttributes(const std::string& path, int fd) {
    ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> names(size_t(size) + 1);
    size = ::llistxattr(path.c_str(), names.data(), names.size());
    if (size < 0) return false;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        ssize_t length = ::lgetxattr(path.c_str(), name, nullptr, 0);
        if (length < 0) return false;
        std::vector<char> value(size_t(length) + 1);
        length = ::lgetxattr(path.c_str(), name, value.data(), value.size());
        if (length < 0 || ::fsetxattr(fd, name, value.data(), size_t(length), 0) != 0) return false;
    }
    return true;
}

// Gives the new file what the old one has: owner and group first (a change
// of owner clears the set-ID bits), then the attributes, then the mode. False
// when any of it cannot be given; the new file then must not take the name.
bool keepWhatTheFileHas(int fd, const std::string& oldPath, const struct stat& old) {
    struct stat mine;
    if (::fstat(fd, &mine) != 0) return false;
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    if (!copyAttributes(oldPath, fd)) return false;
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool hasWriteBits(const struct stat& status) { return (status.st_mode & 0222) != 0; }

// An existing regular file that is not read-only and that this user may write.
void checkWritable(const std::string& path, const struct stat& status, const std::string& cause) {
    if (!S_ISREG(status.st_mode)) fail(cause + ": it is not a regular file");
    // Root may write where the bits say no; the bits still say what the owner wants.
    if (!hasWriteBits(status)) fail(cause + ": the file is read-only");
    if (::access(path.c_str(), W_OK) != 0) failWithErrno(cause);
}

void discardTemporary(ReplacementFile& file) {
    ::unlink(file.temporary.c_str());
    dropPendingRemoval(std::exchange(file.pendingSlot, -1));
    file.temporary.clear();
}

}  // namespace

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string followTrustedLinks(const std::string& path, const std::string& cause) {
    // The path's parts still to walk, the last one first; and the walked part,
    // in which no part is a link.
    std::vector<std::string> ahead;
    auto pushParts = [&ahead](const std::string& text) {
        size_t end = text.size();
        while (end > 0) {
            size_t slash = text.rfind('/', end - 1);
            size_t start = slash == std::string::npos ? 0 : slash + 1;
            if (end > start && text.compare(start, end - start, ".") != 0)
                ahead.push_back(text.substr(start, end - start));
            if (slash == std::string::npos) break;
            end = slash;
        }
    };
    pushParts(path);
    std::string walked = !path.empty() && path[0] == '/' ? "/" : "";
    std::vector<std::pair<std::string, uid_t>> links;  // each link followed, and its owner
    while (!ahead.empty()) {
        std::string part = std::move(ahead.back());
        ahead.pop_back();
        std::string next = walked.empty() ? part : walked.back() == '/' ? walked + part : walked + "/" + part;
        struct stat status;
        if (::lstat(next.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            walked = next;  // a missing part is for the opening to report
            continue;
        }
        if (links.size() == mostLinksFollowed) {
            errno = ELOOP;
            failWithErrno(cause);
        }
        links.emplace_back(next, status.st_uid);
        std::string text(size_t(status.st_size) + 1, '\0');
        ssize_t length = ::readlink(next.c_str(), text.data(), text.size());
        if (length < 0) failWithErrno(cause);
        text.resize(size_t(length));
        // A relative link leads on from the directory that holds it.
        if (!text.empty() && text[0] == '/') walked = "/";
        pushParts(text);
    }
    if (links.empty()) return path;  // as given, for the causes the SysOp reads
    struct stat leadsTo;
    bool exists = ::lstat(walked.c_str(), &leadsTo) == 0;
    uid_t me = ::geteuid();
    for (const auto& [link, owner] : links) {
        if (owner == me || owner == 0 || (exists && owner == leadsTo.st_uid)) continue;
        fail(cause + ": link " + link + " is another user's, and leads " +
             (exists ? "to a file not theirs" : "nowhere"));
    }
    return walked;
}

ReplacementFile::~ReplacementFile() {
    if (!committed && !temporary.empty()) ::unlink(temporary.c_str());
    dropPendingRemoval(pendingSlot);
}

void checkReplaceable(const std::string& path) {
    const std::string cause = "Cannot replace " + path;
    std::string finalPath = followTrustedLinks(path, cause);
    struct stat status;
    if (::lstat(finalPath.c_str(), &status) == 0) {
        // Replaced beside it, or else written in place.
        checkWritable(finalPath, status, cause);
        return;
    }
    if (errno != ENOENT) failWithErrno(cause);
    const std::string directory = directoryOf(finalPath);
    if (::stat(directory.c_str(), &status) != 0) failWithErrno(cause + ": directory " + directory);
    if (!hasWriteBits(status)) fail(cause + ": its directory is read-only");
    // Whether a file can be made there, as the new file will be.
    std::string probe = temporaryNameFor(finalPath);
    int slot = addPendingRemoval(AT_FDCWD, probe.c_str());
    int fd = tryOpenPath(probe, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0) {
        dropPendingRemoval(slot);  // errno stays
        failWithErrno("Cannot create a file in directory " + directory);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    dropPendingRemoval(slot);
}

void beginReplacement(ReplacementFile& file, const std::string& targetPath) {
    file.target = targetPath;
    file.committed = false;
    file.temporary.clear();
    const std::string cause = "Cannot replace " + targetPath;
    file.finalPath = followTrustedLinks(targetPath, cause);
    struct stat old;
    bool exists = ::lstat(file.finalPath.c_str(), &old) == 0;
    if (!exists && errno != ENOENT && errno != ENOTDIR) failWithErrno(cause);
    bool regular = exists && S_ISREG(old.st_mode);
    if (exists && !S_ISDIR(old.st_mode)) checkWritable(file.finalPath, old, cause);

    std::string temporary = temporaryNameFor(file.finalPath);
    // Kept ready before it exists, so that no moment of its life is missed.
    file.pendingSlot = addPendingRemoval(AT_FDCWD, temporary.c_str());
    if (tryOpenExclusive(file.writer, temporary)) {
        file.temporary = temporary;  // ours from here on, to remove if not committed
        if (!regular || keepWhatTheFileHas(file.writer.fd, file.finalPath, old)) return;
        close(file.writer);
        discardTemporary(file);
    } else {
        dropPendingRemoval(std::exchange(file.pendingSlot, -1));  // nothing was made; errno stays
        if (!regular || (errno != EACCES && errno != EPERM)) {
            // Said of the target, not of a temporary name the SysOp never chose.
            if (errno == ENOENT || errno == ENOTDIR) failWithErrno("Cannot create " + targetPath);
            failWithErrno("Cannot create " + targetPath + ": directory " + directoryOf(file.finalPath) +
                          " refuses a new file");
        }
    }
    openInPlace(file.writer, file.finalPath, identityOf(old));
}

void commitReplacement(ReplacementFile& file) {
    syncAndClose(file.writer);
    if (!file.temporary.empty()) {
        if (::rename(file.temporary.c_str(), file.finalPath.c_str()) != 0)
            failWithErrno("Cannot replace " + file.target);
        dropPendingRemoval(std::exchange(file.pendingSlot, -1));
        syncDirectory(directoryOf(file.finalPath));
    }
    file.committed = true;
}
