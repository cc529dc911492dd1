#include "files/directory_lock.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/failure_cause.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

mode_t modeOf(int fd) {
    struct stat status {};
    EXPECT_EQ(fstat(fd, &status), 0);
    return status.st_mode & 07777;
}

// The lock file is opened to those who may write the directory, and to no
// one else, whatever the umask; and it is gone once the lock is let go.
TEST(DirectoryLock, TheLockFileIsForTheDirectorysWritersAndGoneAfterwards) {
    struct Case {
        mode_t directory, lockFile;
    } cases[] = {{0755, 0600}, {0700, 0600}, {0775, 0660}, {01777, 0666}, {0733, 0666}, {0703, 0606}};
    mode_t umaskBefore = umask(0077);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.directory));
        ScratchWorkingDirectory scratch;
        ASSERT_EQ(chmod(".", c.directory), 0);
        {
            DirectoryLock lock;
            LockHolder holder;
            ASSERT_TRUE(tryLockWorkingDirectory(lock, holder));
            EXPECT_EQ(modeOf(lock.fd.get()), c.lockFile);
            EXPECT_TRUE(fileExists(scratch.file(lockFileName)));
        }
        EXPECT_FALSE(fileExists(scratch.file(lockFileName)));
        chmod(".", 0700);
    }
    umask(umaskBefore);
}

// Another process holds the directory: this one is told which, and gets it
// once that process has ended.
TEST(DirectoryLock, AnotherProcessHoldingItIsNamed) {
    ScratchWorkingDirectory scratch;
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
        ::close(release[1]);
        DirectoryLock lock;
        LockHolder holder;
        char byte = tryLockWorkingDirectory(lock, holder) ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        _exit(0);  // without removing the file: as a killed run ends
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    DirectoryLock lock;
    LockHolder holder;
    EXPECT_FALSE(tryLockWorkingDirectory(lock, holder));
    EXPECT_EQ(holder.pid, child);
    passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(describeHolder(holder), "process " + std::to_string(child) + " of " + me->pw_name);

    ::close(release[1]);
    int status;
    waitpid(child, &status, 0);
    EXPECT_TRUE(fileExists(scratch.file(lockFileName))) << "left as a killed run leaves it";
    EXPECT_TRUE(tryLockWorkingDirectory(lock, holder)) << "taken over";
    EXPECT_EQ(describeHolder(LockHolder{}), "a process not known here");
}

}  // namespace

}  // namespace kudomatic
