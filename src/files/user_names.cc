#include "files/user_names.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <vector>

#include "files/user_names_internal.h"

namespace kudomatic {

namespace {

// Room for one entry; a longer one grows it. Beyond this no entry is taken.
constexpr size_t firstBufferSize = 16384;
constexpr size_t largestBufferSize = size_t(1) << 24;

}  // namespace

UserEntry userEntryOf(uid_t uid, size_t bufferSize) {
    std::vector<char> buffer(bufferSize);
    passwd entry, *found = nullptr;
    for (;;) {
        int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == 0) break;
        // Only "not found" means the database has no such user; anything else it could not say.
        if (error != ERANGE || buffer.size() >= largestBufferSize) {
            UserEntry unsaid;
            unsaid.error = error;
            return unsaid;
        }
        buffer.resize(buffer.size() * 2);
    }
    if (!found) return {};
    return {true, entry.pw_name, entry.pw_gid};
}

UserEntry userEntryOf(uid_t uid) { return userEntryOf(uid, firstBufferSize); }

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
