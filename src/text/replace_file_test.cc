/*
 * Tests of replacing a file as a whole, run on real files in a scratch directory. A
 * ReplacementFile is opened on a target with beginReplacement, filled through its writer and
 * finished with commitReplacement; one that is destroyed uncommitted stands for a failure on the
 * way. Besides the target's content, many tests compare the directory's full list of names, since
 * a forgotten temporary file would show up only there. Other tests cover refused targets, the
 * check made beforehand, symbolic links and very long names.
 */
#include "text/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/run_failure.h"
#include "harness/failure_cause.h"
#include "harness/scratch_dir.h"

namespace {

// The mask drops the file type that st_mode also carries and keeps the permission, set-id and
// sticky bits, so a regular file with mode 0640 gives exactly 0640.
mode_t modeOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Runs one step and then the commit, and turns the outcome into text to compare. The
// ReplacementFile is destroyed before the caller sees the result, so a directory listing made
// afterwards also covers its cleanup.
std::string causeOf(void (*step)(ReplacementFile&, const std::string&), const std::string& path) {
    ReplacementFile file;
    try {
        step(file, path);
        commitReplacement(file);
    } catch (const RunFailure& failure) {
        return failure.cause;
    }
    // Reached only when both calls succeed, so a target that should have been refused shows as a
    // mismatch and not as an empty string.
    return "(replaced)";
}

TEST(ReplaceFile, CommitPutsTheWholeNewFileInPlaceWithTheOldPermissions) {
    ScratchDir scratch;
    std::string target = scratch.file("BULLET8.BBS");
    // Far longer than the new content of 5 bytes, so any old bytes left behind the new ones would
    // be seen in the final comparison.
    writeFile(target, std::string(5000, 'o'));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    {
        ReplacementFile file;
        beginReplacement(file, target);
        // Beside the target, a file of its own, while the target is untouched.
        EXPECT_EQ(std::filesystem::path(file.temporary).parent_path(), scratch.path);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file.temporary)));
        writeLine(file.writer, "new");
        // The line is 5 bytes, far below the writer's 512-byte buffer. Without this flush the next
        // check would prove nothing, as no new byte would have reached any file yet.
        flushWriter(file.writer);
        EXPECT_EQ(readFile(target), std::string(5000, 'o'));
        commitReplacement(file);
    }
    EXPECT_EQ(readFile(target), "new\r\n");
    // The new content arrives in a file of its own, so the mode matches only if it was carried
    // over from the old one.
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{"BULLET8.BBS"});
}

TEST(ReplaceFile, ANewTargetIsCreated) {
    ScratchDir scratch;
    std::string target = scratch.file("BULLET8.ANS");
    {
        ReplacementFile file;
        // With no old file there is no mode or owner to take over, and the rename has nothing to
        // replace.
        beginReplacement(file, target);
        writeLine(file.writer, "x");
        commitReplacement(file);
    }
    EXPECT_EQ(readFile(target), "x\r\n");
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{"BULLET8.ANS"});
}

TEST(ReplaceFile, AnUnfinishedReplacementLeavesTheTargetAndNoTemporary) {
    ScratchDir scratch;
    std::string target = scratch.file("BULLET8.BBS");
    writeFile(target, "old bulletin\r\n");
    try {
        ReplacementFile file;
        beginReplacement(file, target);
        // The line takes 21 bytes with its CR LF, so 21 / 4 * 4 = 20 bytes go out during writeLine
        // and one stays in the buffer. The failure therefore hits a temporary file that already
        // has content.
        file.writer.bufferSize = 4;  // reaches the temporary file at once
        writeLine(file.writer, "half a new bulletin");
        // Raised by hand in place of a real full disk. Unwinding destroys the uncommitted
        // ReplacementFile before the handler is entered, so the checks below see the state after
        // its cleanup.
        fail("Cannot write " + target + ": No space left on device");
    } catch (const RunFailure&) {
    }
    EXPECT_EQ(readFile(target), "old bulletin\r\n");
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{"BULLET8.BBS"});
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
    // A FIFO has write permission here, so only its file type can be the ground for refusing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    EXPECT_EQ(causeOf(beginReplacement, readOnly), "Cannot replace " + readOnly + ": the file is read-only");
    EXPECT_EQ(causeOf(beginReplacement, directory), "Cannot replace " + directory + ": Is a directory");
    // The directory "none" does not exist, so it is the creation that fails and the cause says
    // "create", not "replace".
    EXPECT_EQ(causeOf(beginReplacement, missing), "Cannot create " + missing + ": No such file or directory");
    EXPECT_EQ(causeOf(beginReplacement, fifo), "Cannot replace " + fifo + ": it is not a regular file");

    EXPECT_EQ(readFile(readOnly), "keep");
    struct stat status;
    // Looks at the type and not just at the name, because a rename over the FIFO would leave a
    // plain file under the same name.
    EXPECT_TRUE(::stat(fifo.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) << "the FIFO is still there";
    EXPECT_EQ(fileNames(scratch.path), (std::vector<std::string>{"A DIRECTORY", "FIFO.BBS", "READONLY.BBS"}));
    // The refused directory is itself searched too, in case a temporary file was made inside it
    // instead of beside it.
    EXPECT_TRUE(fileNames(directory).empty());
}

// The links a SysOp sets up (the display directory elsewhere, a bulletin
// that points at another name) are followed: the file they lead to is
// replaced in its own directory, and every link stays as it was.
TEST(ReplaceFile, WhatCannotBeReplacedIsRefusedBeforehand) {
    ScratchDir scratch;
    std::string path = scratch.file("kudomat.cfg");
    // A missing file passes as long as its directory would take a new one.
    EXPECT_EQ(failureCause([&] { checkReplaceable(path); }), "(no failure)") << "no file yet";
    writeFile(path, "old");
    EXPECT_EQ(failureCause([&] { checkReplaceable(path); }), "(no failure)");
    EXPECT_EQ(fileNames(scratch.path), std::vector<std::string>{"kudomat.cfg"}) << "the probe is gone";

    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(failureCause([&] { checkReplaceable(path); }),
              "Cannot replace " + path + ": the file is read-only");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    // A writable file in a read-only directory is written in place; a new one cannot be made.
    ASSERT_EQ(chmod(scratch.path.c_str(), 0555), 0);
    EXPECT_EQ(failureCause([&] { checkReplaceable(path); }), "(no failure)");
    EXPECT_EQ(failureCause([&] { checkReplaceable(scratch.file("new.cfg")); }),
              "Cannot replace " + scratch.file("new.cfg") + ": its directory is read-only");
    // Write permission has to come back before the mkdir below and before the scratch directory
    // can be emptied. The checks in between are EXPECTs, which do not end the test, so a failed
    // one still gets here.
    ASSERT_EQ(chmod(scratch.path.c_str(), 0755), 0);

    std::string directory = scratch.file("sub");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    // The wording differs from beginReplacement, which reports "Is a directory" for the same kind
    // of target.
    EXPECT_EQ(failureCause([&] { checkReplaceable(directory); }),
              "Cannot replace " + directory + ": it is not a regular file");
    EXPECT_EQ(failureCause([&] { checkReplaceable(scratch.file("none/kudomat.cfg")); }),
              "Cannot replace " + scratch.file("none/kudomat.cfg") + ": directory " + scratch.file("none") +
                  ": No such file or directory");
    EXPECT_EQ(readFile(path), "old");
}

TEST(ReplaceFile, LinksOnTheWayAreFollowedAndStay) {
    ScratchDir scratch;
    ASSERT_TRUE(std::filesystem::create_directory(scratch.file("real")));
    writeFile(scratch.file("real/b.bbs"), "old");
    ASSERT_EQ(::symlink("real", scratch.file("display").c_str()), 0);
    // A relative link counts from the directory that holds it, so this one leads from real/ up and
    // back into real/. The needless "." and ".." are there to show how they come out of the
    // resolution.
    ASSERT_EQ(::symlink("../real/./b.bbs", scratch.file("real/link").c_str()), 0);
    const std::string path = scratch.file("display/link");
    // display becomes real, then link is replaced by its text: real/ and ../real/./b.bbs give
    // real/../real/b.bbs. The "." is dropped but the ".." stays as written.
    EXPECT_EQ(followTrustedLinks(path, "Cannot replace"), scratch.file("real/../real/b.bbs"));
    EXPECT_EQ(followTrustedLinks(scratch.file("real/../real/b.bbs"), "Cannot replace"),
              scratch.file("real/../real/b.bbs"))
        << "a path without links as it is";
    {
        ReplacementFile file;
        beginReplacement(file, path);
        // The two paths are spelled differently, as the temporary's may hold a "..", so the
        // directories are compared as files on disk and not as text.
        EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(file.temporary).parent_path(),
                                                scratch.file("real")));
        writeLine(file.writer, "new");
        commitReplacement(file);
    }
    EXPECT_EQ(readFile(scratch.file("real/b.bbs")), "new\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("display")));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("real/link")));
    EXPECT_EQ(fileNames(scratch.file("real")), (std::vector<std::string>{"b.bbs", "link"}));

    // A link that names itself can never lead to a file, so following it must end in an error and
    // not run on.
    ASSERT_EQ(::symlink("loop", scratch.file("loop").c_str()), 0);
    EXPECT_EQ(causeOf(beginReplacement, scratch.file("loop")),
              "Cannot replace " + scratch.file("loop") + ": Too many levels of symbolic links");
}

// A name as long as a name may be still has room for a temporary one beside it.
TEST(ReplaceFile, TheTemporaryNameDoesNotGrowWithTheTargets) {
    ScratchDir scratch;
    // 255 bytes is the longest name that common Linux file systems take. A temporary name made by
    // adding a suffix to this one could not be created.
    const std::string target = scratch.file(std::string(255, 'L'));
    ReplacementFile file;
    beginReplacement(file, target);
    EXPECT_LE(std::filesystem::path(file.temporary).filename().string().size(), 64u);
    writeLine(file.writer, "x");
    commitReplacement(file);
    EXPECT_EQ(readFile(target), "x\r\n");
}

}  // namespace
