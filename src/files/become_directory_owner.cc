#include "files/become_directory_owner.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/run_failure.h"
#include "files/user_names.h"

namespace kudomatic {

namespace {

bool allAre(uid_t real, uid_t effective, uid_t saved, uid_t wanted) {
    return real == wanted && effective == wanted && saved == wanted;
}

}  // namespace

DirectoryOwner directoryOwnerToBecome() {
    if (::geteuid() != 0) return {};
    struct stat directory;
    if (::stat(".", &directory) != 0) failWithErrno("Cannot look at the working directory");
    if (directory.st_uid == 0) return {};
    const uid_t uid = directory.st_uid;
    const UserEntry entry = userEntryOf(uid);
    if (entry.error != 0)
        failWithError("Cannot look up user " + std::to_string(uid) + " in the user database", entry.error);
    // A uid the database does not know has no groups of its own to be given,
    // and the directory's group may be one it was never in: as cron refuses
    // the crontab of an unknown user, the run is refused.
    if (!entry.found)
        fail("The working directory belongs to user " + std::to_string(uid) +
             ", whom the user database does not know; as root Kudomatic runs only with the rights of a known "
             "user: chown the directory to the board's user");
    return {true, uid, entry.name, entry.group};
}

OwnersRights becomeDirectoryOwner(const DirectoryOwner& owner) {
    if (!owner.other) return {};
    const uid_t uid = owner.uid;
    const std::string cause = "Cannot take the rights of " + owner.name + ", the owner of the working directory";
    const gid_t gid = owner.group;
    // Groups first, then the group, then the user: each step needs the rights the next one gives up.
    if (::initgroups(owner.name.c_str(), gid) != 0) failWithErrno(cause + ": groups");
    if (::setresgid(gid, gid, gid) != 0) failWithErrno(cause + ": group");
    if (::setresuid(uid, uid, uid) != 0) failWithErrno(cause);
    uid_t real, effective, saved;
    gid_t realGroup, effectiveGroup, savedGroup;
    if (::getresuid(&real, &effective, &saved) != 0 || !allAre(real, effective, saved, uid))
        fail(cause + ": the user did not change");
    if (::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0 ||
        !allAre(realGroup, effectiveGroup, savedGroup, gid))
        fail(cause + ": the group did not change");
    // Root's rights are gone only where they cannot be had back.
    if (::setresuid(uid_t(-1), 0, uid_t(-1)) == 0 || ::setresgid(gid_t(-1), 0, gid_t(-1)) == 0)
        fail(cause + ": root's rights could be had back");
    return {true, owner.name};
}

std::string rightsNote(const OwnersRights& rights) {
    return " (run with the rights of " + rights.user + ", the owner of the working directory)";
}

}  // namespace kudomatic
