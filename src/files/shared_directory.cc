/*
 * Decides from a directory's status and a name's owner whether that name may be acted on, and
 * words the refusal. Both draw on the list from trustedIn, so a cause names exactly the users whom
 * mayActOn would have accepted.
 */
#include "files/shared_directory.h"

#include <unistd.h>

#include <vector>

#include "files/user_names.h"

namespace kudomatic {

std::vector<uid_t> trustedIn(const struct stat& directory) {
    std::vector<uid_t> users;
    for (uid_t uid : {::geteuid(), directory.st_uid, uid_t(0)}) {
        bool known = false;
        // A run as root in a directory of root's yields one entry, not three.
        for (uid_t user : users) known = known || user == uid;
        if (!known) users.push_back(uid);
    }
    return users;
}

std::string namesOf(const std::vector<uid_t>& users) {
    std::string names;
    for (size_t i = 0; i < users.size(); ++i) {
        if (i > 0) names += i + 1 == users.size() ? " or " : ", ";
        names += userNameOf(users[i]);
    }
    return names;
}

bool mayActOn(const struct stat& directory, uid_t owner) {
    if ((directory.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    for (uid_t user : trustedIn(directory))
        if (user == owner) return true;
    return false;
}

std::string plantedOwnerText(uid_t owner, const struct stat& directory) {
    return "belongs to " + userNameOf(owner) + ", not to " + namesOf(trustedIn(directory)) +
           ", in a directory others may write";
}

}  // namespace kudomatic
