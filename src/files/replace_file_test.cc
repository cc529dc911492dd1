/*
 * Runs replacements on real files in scratch directories and checks both the outcome and what lies
 * beside it: content, permission bits, links and the list of names, where a leftover temporary
 * would show. Refusals are compared by their exact cause text, and failureCause reports a call
 * that went through as "(no failure)". The tests that touch files each build their own ScratchDir,
 * so they share no state.
 */
#include "files/replace_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/descriptor.h"
#include "base/run_failure.h"
#include "files/path_walk.h"
#include "files/replace_file_test_support.h"
#include "support/failure_cause.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

mode_t modeOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// The path is walked afresh here, so the cause may come from the walk or from the replacement
// itself.
std::string causeOf(const std::string& path) {
    return failureCause([&] { replaceFile(path, "new\r\n"); });
}

TEST(ReplaceFile, TheWholeNewFileTakesThePlaceWithTheOldPermissions) {
    ScratchDir scratch;
    std::string target = scratch.file("BULLET8.BBS");
    // Far longer than the five bytes that replace it: had they been written over the start without
    // cutting the rest, 4995 old bytes would still follow.
    writeFile(target, std::string(5000, 'o'));
    // Differs from the 0644 that a new file gets under a umask of 022, so finding 0640 afterwards
    // shows that the bits came from the old file.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    struct stat before;
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    replaceFile(target, "new\r\n");
    EXPECT_EQ(readFile(target), "new\r\n");
    EXPECT_EQ(modeOf(target), 0640u);
    struct stat after;
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file, renamed over the old one";
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{"BULLET8.BBS"});

    std::string fresh = scratch.file("BULLET8.ANS");
    replaceFile(fresh, "x\r\n");
    EXPECT_EQ(readFile(fresh), "x\r\n");
    EXPECT_EQ(fileNames(scratch.path), (std::vector<std::string>{"BULLET8.ANS", "BULLET8.BBS"}));
}

TEST(ReplaceFile, RefusedTargetsLeaveNothingBehind) {
    ScratchDir scratch;
    std::string readOnly = scratch.file("READONLY.BBS");
    writeFile(readOnly, "keep");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    std::string directory = scratch.file("A DIRECTORY");
    ASSERT_TRUE(std::filesystem::create_directory(directory));
    std::string missing = scratch.file("none/BULLET8.BBS");
    std::string fifo = scratch.file("FIFO.BBS");
    // Opening a FIFO for writing waits until a reader comes, so a replacement that simply opened
    // it would hang here rather than fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    EXPECT_EQ(causeOf(readOnly),
              "Cannot replace " + readOnly + ": the file is read-only; Kudomatic needs chmod u+w " + readOnly);
    EXPECT_EQ(causeOf(directory), "Cannot replace " + directory + ": Is a directory");
    EXPECT_EQ(causeOf(missing), "Cannot create " + missing + ": No such file or directory");
    EXPECT_EQ(causeOf(fifo), "Cannot replace " + fifo + ": it is not a regular file");
    EXPECT_EQ(causeOf(readOnly + "/x"), "Cannot create " + readOnly + "/x: Not a directory");

    EXPECT_EQ(readFile(readOnly), "keep");
    struct stat status;
    EXPECT_TRUE(::stat(fifo.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) << "the FIFO is still there";
    EXPECT_EQ(fileNames(scratch.path), (std::vector<std::string>{"A DIRECTORY", "FIFO.BBS", "READONLY.BBS"}));
    EXPECT_TRUE(fileNames(directory).empty());
}

TEST(ReplaceFile, WhatCannotBeReplacedIsRefusedBeforehand) {
    ScratchDir scratch;
    std::string path = scratch.file("kudomat.cfg");
    EXPECT_EQ(failureCause([&] { checkReplaceable(path); }), "(no failure)") << "no file yet";
    writeFile(path, "old");
    EXPECT_EQ(failureCause([&] { checkReplaceable(path); }), "(no failure)");
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{"kudomat.cfg"}) << "the probe is gone";

    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(failureCause([&] { checkReplaceable(path); }),
              "Cannot replace " + path + ": the file is read-only; Kudomatic needs chmod u+w " + path);
    // Writable again, so that the next checks turn on the directory's bits alone.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    // A writable file in a read-only directory is written in place; a new one cannot be made.
    ASSERT_EQ(chmod(scratch.path.c_str(), 0555), 0);
    EXPECT_EQ(failureCause([&] { checkReplaceable(path); }), "(no failure)");
    EXPECT_EQ(failureCause([&] { checkReplaceable(scratch.file("new.cfg")); }),
              "Cannot replace " + scratch.file("new.cfg") + ": its directory is read-only");
    ASSERT_EQ(chmod(scratch.path.c_str(), 0755), 0);

    std::string directory = scratch.file("sub");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    EXPECT_EQ(failureCause([&] { checkReplaceable(directory); }),
              "Cannot replace " + directory + ": it is not a regular file");
    EXPECT_EQ(failureCause([&] { checkReplaceable(scratch.file("none/kudomat.cfg")); }),
              "Cannot replace " + scratch.file("none/kudomat.cfg") + ": directory " + scratch.file("none") +
                  ": No such file or directory");
    EXPECT_EQ(readFile(path), "old");
}

// The links a SysOp sets up (the display directory elsewhere, a bulletin
// that points at another name) are followed: the file they lead to is
// replaced in its own directory, and every link stays as it was.
TEST(ReplaceFile, LinksOnTheWayAreFollowedAndStay) {
    ScratchDir scratch;
    ASSERT_TRUE(std::filesystem::create_directory(scratch.file("real")));
    writeFile(scratch.file("real/b.bbs"), "old");
    ASSERT_EQ(::symlink("real", scratch.file("display").c_str()), 0);
    // The link is read from the directory it lies in: ".." leads from real up to the scratch
    // directory, "real" back down, and "." drops out, which gives real/../real/b.bbs. The ".."
    // stays in leadsTo as written.
    ASSERT_EQ(::symlink("../real/./b.bbs", scratch.file("real/link").c_str()), 0);
    const std::string path = scratch.file("display/link");
    EXPECT_EQ(walkPath(path, "Cannot replace").leadsTo, scratch.file("real/../real/b.bbs"));
    EXPECT_EQ(walkPath(scratch.file("real/../real/b.bbs"), "Cannot replace").leadsTo,
              scratch.file("real/../real/b.bbs"))
        << "a path without links as it is";
    replaceFile(path, "new\r\n");
    EXPECT_EQ(readFile(scratch.file("real/b.bbs")), "new\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("display")));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("real/link")));
    EXPECT_EQ(fileNames(scratch.file("real")), (std::vector<std::string>{"b.bbs", "link"}));

    // Points at itself, so following it never ends in a file and the walk has to give up with
    // ELOOP.
    ASSERT_EQ(::symlink("loop", scratch.file("loop").c_str()), 0);
    EXPECT_EQ(causeOf(scratch.file("loop")),
              "Cannot replace " + scratch.file("loop") + ": Too many levels of symbolic links");
}

// A name as long as a name may be still has room for a temporary one beside it.
TEST(ReplaceFile, ANameAsLongAsANameMayBe) {
    ScratchDir scratch;
    // 255 bytes is the usual limit for one name on Linux, so the full name with a suffix would
    // fail with ENAMETOOLONG. Cut to 32 letters, a temporary's name needs 32 + 5 for ".new-" + the
    // process id + 1 + 12, which is 57 for a seven-digit id.
    const std::string target = scratch.file(std::string(255, 'L'));
    replaceFile(target, "x\r\n");
    EXPECT_EQ(readFile(target), "x\r\n");
    EXPECT_EQ(fileNames(scratch.path).size(), 1u);
}

// An accepted name is the file's name, ".new-", a decimal process id, "-" and twelve lowercase
// hexadecimal digits; the refused entries each break this shape in some part.
TEST(ReplaceFile, TheTemporariesOfAFileAreKnownByTheirNames) {
    struct Case {
        const char* entry;
        long pid;  // 0: not a temporary of BULLET8.BBS
    } cases[] = {
        {"BULLET8.BBS.new-123-0123456789ab", 123},
        {"BULLET8.BBS.new-7-ffffffffffff", 7},
        {"BULLET8.BBS.new-0123456789ab", 0},     // an older run's name: no writer to ask about
        {"BULLET8.BBS.new-123-0123456789a", 0},  // one letter short
        {"BULLET8.BBS.new-123-0123456789abc", 0},
        {"BULLET8.BBS.new-123-0123456789AB", 0},
        {"BULLET8.BBS.new--0123456789ab", 0},
        {"BULLET8.BBS.new-12x-0123456789ab", 0},
        {"BULLET8.ANS.new-123-0123456789ab", 0},  // another file's
        {"BULLET8.BBS", 0},
    };
    for (const Case& c : cases) {
        long pid = 0;
        EXPECT_EQ(isTemporaryOf("BULLET8.BBS", c.entry, pid), c.pid != 0) << c.entry;
        if (c.pid != 0) {
            EXPECT_EQ(pid, c.pid) << c.entry;
        }
    }
    // A long name keeps only its first 32 letters in its temporaries.
    long pid = 0;
    EXPECT_TRUE(isTemporaryOf(std::string(255, 'L'), std::string(32, 'L') + ".new-9-0123456789ab", pid));
}

// A process that has ended, for a temporary whose writer is gone.
long goneProcess() {
    pid_t child = ::fork();
    // _exit ends the child without flushing the test's buffered output a second time or running
    // its exit handlers.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // waitpid has reaped the child by now; as a zombie it would still count as an existing process
    // to kill(pid, 0).
    return long(child);
}

TEST(ReplaceFile, TemporariesThatKilledRunsLeftAreRemovedAndNothingElse) {
    ScratchDir scratch;
    const std::string target = scratch.file("BULLET8.BBS");
    writeFile(target, "old");
    const std::string gone = std::to_string(goneProcess());
    const std::string living = std::to_string(::getppid());
    // The one name that meets every condition for removal: a regular file of this user, unlocked,
    // whose writer is gone.
    const std::string left = "BULLET8.BBS.new-" + gone + "-0123456789ab";
    const std::string locked = "BULLET8.BBS.new-" + gone + "-aaaaaaaaaaaa";
    // Each of these departs from `left` in one respect that must save it, so a dropped check shows
    // as a missing name.
    const std::vector<std::string> kept = {
        "BULLET8.BBS.new-" + living + "-0123456789ab",  // its writer still runs
        locked,                                         // somebody holds it
        "BULLET8.BBS.new-" + gone + "-bbbbbbbbbbbb",    // a link, not a file
        "BULLET8.BBS.new-" + gone + "-cccccccccccc",    // a directory
        "BULLET8.ANS.new-" + gone + "-0123456789ab",    // another file's
        "BULLET8.BBS.new-0123456789ab",                 // of an older run, whose writer nobody can ask
    };
    writeFile(scratch.file(left), "half");
    writeFile(scratch.file(kept[0]), "half");
    writeFile(scratch.file(locked), "half");
    // Leads to a regular file of this user, so a check that followed the link would take it for a
    // removable temporary.
    ASSERT_EQ(::symlink("BULLET8.BBS", scratch.file(kept[2]).c_str()), 0);
    ASSERT_EQ(::mkdir(scratch.file(kept[3]).c_str(), 0755), 0);
    writeFile(scratch.file(kept[4]), "half");
    writeFile(scratch.file(kept[5]), "half");
    // flock belongs to the open file, not to the process, so this lock also stands against the
    // replacement's own open in the same process. It lasts until `lock` is closed at the end of
    // the test.
    Descriptor lock(::open(scratch.file(locked).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(lock.isOpen());
    ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);

    replaceFile(target, "new\r\n");
    EXPECT_EQ(readFile(target), "new\r\n");
    // `left` is not among them: its removal is the one change expected in the list of names.
    // Sorted, because the lists are compared in order.
    std::vector<std::string> expected = kept;
    expected.push_back("BULLET8.BBS");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fileNames(scratch.path), expected);
}

}  // namespace

}  // namespace kudomatic
