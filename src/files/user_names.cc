#include "files/user_names.h"

#include <grp.h>
#include <pwd.h>

#include <vector>

namespace kudomatic {

UserEntry userEntryOf(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry, *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return {true, entry.pw_name, entry.pw_gid};
}

std::string userNameOf(uid_t uid) {
    UserEntry entry = userEntryOf(uid);
    return entry.found ? entry.name : std::to_string(uid);
}

std::string groupNameOf(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry, *found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::to_string(gid);
    return entry.gr_name;
}

}  // namespace kudomatic
