#include "files/user_names.h"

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

}  // namespace kudomatic
