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

OwnersRights becomeDirectoryOwner() {
    if (::geteuid() != 0) return {};
    struct stat directory;
    if (::stat(".", &directory) != 0) failWithErrno("Cannot look at the working directory");
    if (directory.st_uid == 0) return {};
    const uid_t uid = directory.st_uid;
    const UserEntry entry = userEntryOf(uid);
    const std::string who = entry.found ? entry.name : "user " + std::to_string(uid);
    const std::string cause = "Cannot take the rights of " + who + ", the owner of the working directory";
    const gid_t gid = entry.found ? entry.group : directory.st_gid;
    // A directory given to a uid alone keeps root's group; that group is a
    // right of root's too.
    if (!entry.found && gid == 0)
        fail("The working directory belongs to " + who +
             ", whom the user database does not know, and to group root; as root Kudomatic needs chgrp to "
             "a group of that user");
    // Groups first, then the group, then the user: each step needs the rights the next one gives up.
    if (entry.found ? ::initgroups(entry.name.c_str(), gid) != 0 : ::setgroups(0, nullptr) != 0)
        failWithErrno(cause + ": groups");
    if (::setresgid(gid, gid, gid) != 0) failWithErrno(cause + ": group");
    if (::setresuid(uid, uid, uid) != 0) failWithErrno(cause);
    uid_t real, effective, saved;
    gid_t realGroup, effectiveGroup, savedGroup;
    if (::getresuid(&real, &effective, &saved) != 0 || !allAre(real, effective, saved, uid))
        fail(cause + ": the user did not change");
    if (::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0 ||
        !allAre(realGroup, effectiveGroup, savedGroup, gid))
        fail(cause + ": the group did not change");
    if (!entry.found && ::getgroups(0, nullptr) != 0) fail(cause + ": other groups stayed");
    // Root's rights are gone only where they cannot be had back.
    if (::setresuid(uid_t(-1), 0, uid_t(-1)) == 0 || ::setresgid(gid_t(-1), 0, gid_t(-1)) == 0)
        fail(cause + ": root's rights could be had back");
    return {true, who};
}

std::string rightsNote(const OwnersRights& rights) {
    return " (run with the rights of " + rights.user + ", the owner of the working directory)";
}

}  // namespace kudomatic
