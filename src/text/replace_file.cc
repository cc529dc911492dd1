#include "text/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "shell/run_failure.h"

namespace {

// An unguessable name in the target's directory, so that nobody can plant
// anything under it beforehand.
std::string temporaryNameFor(const std::string& target) {
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        // Without the random bytes the name is still new to this run.
        unsigned value = unsigned(getpid());
        for (unsigned char& byte : random) byte = static_cast<unsigned char>(value >>= 3);
    }
    char suffix[2 * sizeof random + 1];
    for (size_t i = 0; i < sizeof random; ++i) std::snprintf(suffix + 2 * i, 3, "%02x", random[i]);
    return target + ".new-" + suffix;
}

void syncDirectory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the file is in place; only its durability is less certain
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

ReplacementFile::~ReplacementFile() {
    if (!committed && !temporary.empty()) ::unlink(temporary.c_str());
}

void beginReplacement(ReplacementFile& file, const std::string& targetPath) {
    file.target = targetPath;
    file.committed = false;
    struct stat status;
    if (::stat(targetPath.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) {
            if ((status.st_mode & 0222) == 0) fail("Cannot replace " + targetPath + ": the file is read-only");
            if (::access(targetPath.c_str(), W_OK) != 0) failWithErrno("Cannot replace " + targetPath);
        } else if (!S_ISDIR(status.st_mode)) {
            // A device or a FIFO: renaming over it would put a plain file in its place.
            fail("Cannot replace " + targetPath + ": it is not a regular file");
        }
    }
    // Said of the target, not of a temporary name the SysOp never chose.
    if (::access(directoryOf(targetPath).c_str(), W_OK) != 0) failWithErrno("Cannot create " + targetPath);
    std::string temporary = temporaryNameFor(targetPath);
    openExclusive(file.writer, temporary);
    file.temporary = temporary;  // ours from here on, to remove if not committed
}

void commitReplacement(ReplacementFile& file) {
    struct stat status;
    if (::stat(file.target.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::fchmod(file.writer.fd, status.st_mode & 07777) != 0)
        failWithErrno("Cannot set the permissions of " + file.temporary);
    syncAndClose(file.writer);
    if (::rename(file.temporary.c_str(), file.target.c_str()) != 0)
        failWithErrno("Cannot replace " + file.target);
    file.committed = true;
    syncDirectory(directoryOf(file.target));
}
