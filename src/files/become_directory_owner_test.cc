/*
 * Checks whose rights a run would take by changing the owner of a scratch working directory and
 * asking again after each change. The process itself never switches user, so it keeps the rights
 * that the later chown calls need. Without root only the first checks run, and the rest is
 * skipped.
 */
#include "files/become_directory_owner.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/failure_cause.h"
#include "support/scratch_dir.h"
#include "support/user_process.h"

namespace kudomatic {

namespace {

// Whose rights a run takes is the working directory's owner's, and only for
// a run of root's in a directory not root's. Taking them is tried end to end.
TEST(BecomeDirectoryOwner, OnlyRootInAnotherUsersDirectoryTakesThatUsersRights) {
    ScratchWorkingDirectory scratch;
    DirectoryOwner mine = directoryOwnerToBecome();
    EXPECT_FALSE(mine.other) << "root's own directory, or a run that is not root";
    // With no other owner this returns before any system call that changes the process's ids.
    EXPECT_FALSE(becomeDirectoryOwner(mine).taken);
    if (::geteuid() != 0) GTEST_SKIP() << "only root takes another user's rights";

    SystemUser board;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", board);
    ASSERT_EQ(::chown(".", board.uid, board.gid), 0);
    DirectoryOwner theirs = directoryOwnerToBecome();
    EXPECT_TRUE(theirs.other);
    EXPECT_EQ(theirs.uid, board.uid);
    EXPECT_EQ(theirs.name, "kudotest");
    EXPECT_EQ(theirs.group, board.gid) << "the user's group, not the directory's";

    // The directory's group is now 0 while its owner stays, so an answer of board.gid comes from
    // the user's database entry.
    ASSERT_EQ(::chown(".", board.uid, 0), 0);
    EXPECT_EQ(directoryOwnerToBecome().group, board.gid);

    // The refusal needs a uid without an entry; one that this system knows would yield an owner
    // instead of a failure.
    const uid_t unknown = 4242;
    if (::getpwuid(unknown) != nullptr) GTEST_SKIP() << "uid 4242 is known here; it must have no entry";
    ASSERT_EQ(::chown(".", unknown, unknown), 0);
    EXPECT_EQ(failureCause([] { directoryOwnerToBecome(); }),
              "The working directory belongs to user 4242, whom the user database does not know; as root Kudomatic "
              "runs only with the rights of a known user: chown the directory to the board's user");
}

TEST(BecomeDirectoryOwner, TheRightsNoteNamesTheOwner) {
    EXPECT_EQ(rightsNote({true, "bbs"}), " (run with the rights of bbs, the owner of the working directory)");
}

}  // namespace

}  // namespace kudomatic
