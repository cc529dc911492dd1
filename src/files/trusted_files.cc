#include "files/trusted_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/run_failure.h"

namespace {

std::string userNamed(uid_t uid) { return uid == 0 ? "root" : std::to_string(uid); }

}  // namespace

void refuseDirectoryOthersMayWrite() {
    if (::geteuid() != 0) return;
    struct stat status;
    if (::stat(".", &status) == 0 && (status.st_mode & S_IWOTH) && !(status.st_mode & S_ISVTX))
        fail("Others may write this directory; as root Kudomatic needs chmod o-w or +t on it");
}

void refuseUntrustedOrders(const WalkedPath& file) {
    if (::geteuid() != 0 || !exists(file)) return;
    // Anything but a regular file fails when it is read, with its own cause.
    if (!S_ISREG(file.status.st_mode)) return;
    if (file.status.st_mode & S_IWOTH)
        fail("Others may write " + file.given + "; as root Kudomatic needs chmod o-w " + file.given);
    struct stat directory;
    if (file.directoryFd < 0 || ::fstat(file.directoryFd, &directory) != 0)
        failWithErrno("Cannot check the directory of " + file.given);
    uid_t owner = file.status.st_uid;
    if (owner == 0 || owner == directory.st_uid) return;
    // Root, or the owner of the directory, who could replace it anyway.
    fail(file.given + " belongs to user " + userNamed(owner) + "; as root Kudomatic needs chown " +
         userNamed(directory.st_uid) + " " + file.given);
}
