#include "files/refused_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "base/run_failure.h"
#include "files/system_file.h"
#include "files/user_names.h"

namespace kudomatic {

namespace {

// Deeper than any board's directories; a deeper tree gets no mend.
constexpr int mostDirectoriesUp = 256;

bool isMyGroup(gid_t gid) {
    if (gid == ::getegid()) return true;
    int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(count > 0 ? count : 0));
    count = ::getgroups(int(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[size_t(i)] == gid) return true;
    return false;
}

// Whether the directory held by `directoryFd`, or one it lies in, belongs
// to this user: one that is not root, who rules every name below it. Only
// ".." of each is looked at, and nothing is opened but to be looked at.
bool inMyTree(int directoryFd) {
    const uid_t me = ::geteuid();
    if (me == 0 || directoryFd < 0) return false;
    Opened here = tryOpenAt(directoryFd, ".", O_PATH | O_DIRECTORY);
    for (int up = 0; here.fd.isOpen() && up < mostDirectoriesUp; ++up) {
        struct stat status, parentStatus;
        if (::fstat(here.fd.get(), &status) != 0) return false;
        if (status.st_uid == me) return true;
        Opened parent = tryOpenAt(here.fd.get(), "..", O_PATH | O_DIRECTORY);
        if (!parent.fd.isOpen() || ::fstat(parent.fd.get(), &parentStatus) != 0) return false;
        if (sameFile(status, parentStatus)) return false;  // the root
        here = std::move(parent);
    }
    return false;
}

// What gives this user a file or directory to write: "chown -h bbs X",
// "chmod u+w X", or both.
std::string mendForWriting(const std::string& path, const struct stat& status) {
    std::string mend;
    if (status.st_uid != ::geteuid()) mend = "chown -h " + userNameOf(::geteuid()) + " " + path;
    if (!(status.st_mode & S_IWUSR)) mend += (mend.empty() ? "" : "; ") + std::string("chmod u+w ") + path;
    return mend;
}

const char* const needs = "; Kudomatic needs ";

}  // namespace

std::string ownerMend(const WalkedPath& walked, FileUse use) {
    const struct stat& status = walked.status;
    // The file the links led to, and -h: a mend that root types must not
    // follow a link that the directory's owner could turn elsewhere first.
    const std::string& path = walked.leadsTo;
    const bool mine = status.st_uid == ::geteuid();
    if (use == FileUse::write && mine) return status.st_mode & S_IWUSR ? "" : needs + ("chmod u+w " + path);
    if (use == FileUse::read && mine) return status.st_mode & S_IRUSR ? "" : needs + ("chmod u+r " + path);
    std::string owner = "; it belongs to " + userNameOf(status.st_uid);
    // A copy of root's (a board copied over as root) is given to this user:
    // root types the mend, and chmod would follow a link that the
    // directory's owner put there meanwhile, where chown -h follows none.
    const bool roots = status.st_uid == 0;
    if (use == FileUse::read && !roots && isMyGroup(status.st_gid)) {
        if (status.st_mode & S_IRGRP) return "";
        owner += ", group " + groupNameOf(status.st_gid);
        return inMyTree(walked.directoryFd.get()) ? owner + needs + "chmod g+r " + path : owner;
    }
    if (!inMyTree(walked.directoryFd.get())) return owner;
    if (use == FileUse::write) return owner + needs + mendForWriting(path, status);
    if (roots)
        return owner + needs + "chown -h " + userNameOf(::geteuid()) + " " + path +
               (status.st_mode & S_IRUSR ? "" : "; chmod u+r " + path);
    return owner + needs + "chgrp -h " + groupNameOf(::getegid()) + " " + path + "; chmod g+r " + path;
}

void failRefused(const std::string& cause, int error, const WalkedPath& walked, FileUse use) {
    std::string mend = error == EACCES && exists(walked) ? ownerMend(walked, use) : "";
    throw RunFailure{cause + ": " + std::strerror(error) + mend, error};
}

void failCreatingInWorkingDirectory(const std::string& name, int error) {
    char here[PATH_MAX];
    const std::string directory = ::getcwd(here, sizeof here) ? here : "the working directory";
    std::string cause = "Cannot create " + name + " in " + directory + ": " + std::strerror(error);
    struct stat status;
    if (error == EACCES && ::stat(".", &status) == 0) {
        const std::string me = userNameOf(::geteuid());
        const bool mine = status.st_uid == ::geteuid();
        if (mine) cause += "; " + me + " may not write it";
        else cause += "; it belongs to " + userNameOf(status.st_uid) + ", and " + me + " may not write it";
        // The directory is where the run was started, not a name kudomat.cfg gave.
        if (std::string mend = mendForWriting(directory, status); !mend.empty()) cause += needs + mend;
    }
    throw RunFailure{cause, error};
}

}  // namespace kudomatic
