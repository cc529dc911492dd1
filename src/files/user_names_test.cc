/*
 * Checks the look-up of users by uid against the machine's own database, through the overload that
 * takes a buffer size, so that the growing of the buffer is run with a real entry.
 */
#include "files/user_names.h"
#include "files/user_names_internal.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include <string>

#include "support/failure_cause.h"

namespace kudomatic {

namespace {

// An entry longer than the room given (ERANGE) is no unknown user: the room grows until it fits.
TEST(UserNames, AnEntryTooLongForTheBufferIsStillFound) {
    const passwd* root = getpwuid(0);
    ASSERT_NE(root, nullptr) << "the machine's user database has no root";
    // Name and group are copied before the loop, as getpwuid returns static storage that a later
    // look-up may overwrite.
    const std::string name = root->pw_name;
    const gid_t group = root->pw_gid;
    // The room doubles on each ERANGE: 7 bytes become 14, then 28, until root's entry fits.
    for (size_t size : {size_t(1), size_t(7), size_t(16384)}) {
        SCOPED_TRACE("a buffer of " + std::to_string(size) + " bytes");
        UserEntry entry;
        EXPECT_EQ(failureCause([&] { entry = userEntryOf(0, size); }), "(no failure)");
        EXPECT_TRUE(entry.found);
        EXPECT_EQ(entry.name, name);
        EXPECT_EQ(entry.group, group);
    }
}

TEST(UserNames, AUidWithoutAnEntryIsUnknownAndNamedByItsNumber) {
    constexpr uid_t unknownUid = 4242;
    if (getpwuid(unknownUid) != nullptr) GTEST_SKIP() << "uid 4242 is known here; it must have no entry";
    EXPECT_FALSE(userEntryOf(unknownUid, 1).found);
    EXPECT_EQ(userNameOf(unknownUid), "4242");
}

}  // namespace

}  // namespace kudomatic
