#pragma once
// Users as the user database names them, for the causes a run gives and for
// taking on another user's rights.
#include <sys/types.h>

#include <string>

namespace kudomatic {

struct UserEntry {
    bool found = false;  // false: the database has no entry for the uid
    std::string name;
    gid_t group = 0;  // the entry's group
    int error = 0;    // why the database could not say (not "no such user"), or 0
};

// The entry of the uid. Where the database cannot say, `error` holds why:
// a run must not take a user it could not look up for one unknown.
UserEntry userEntryOf(uid_t uid);

// The user's name, or its number where the database has none or cannot say:
// a cause that names a user is not to be lost to the database.
std::string userNameOf(uid_t uid);

// The group's name, or its number where the database has none.
std::string groupNameOf(gid_t gid);

}  // namespace kudomatic
