#include "text/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/run_failure.h"
#include "text/test_scratch.h"

namespace {

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

std::string causeOf(void (*step)(ReplacementFile&, const std::string&), const std::string& path) {
    ReplacementFile file;
    try {
        step(file, path);
        commitReplacement(file);
    } catch (const RunFailure& failure) {
        return failure.cause;
    }
    return "(replaced)";
}

TEST(ReplaceFile, CommitPutsTheWholeNewFileInPlaceWithTheOldPermissions) {
    ScratchDirectory scratch;
    std::string target = scratch.file("BULLET8.BBS");
    putFileBytes(target, std::string(5000, 'o'));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    {
        ReplacementFile file;
        beginReplacement(file, target);
        // Beside the target, a file of its own, while the target is untouched.
        EXPECT_EQ(std::filesystem::path(file.temporary).parent_path(), scratch.path);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file.temporary)));
        writeLine(file.writer, "new");
        flushWriter(file.writer);
        EXPECT_EQ(fileBytes(target), std::string(5000, 'o'));
        commitReplacement(file);
    }
    EXPECT_EQ(fileBytes(target), "new\r\n");
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(namesIn(scratch.path), std::vector<std::string>{"BULLET8.BBS"});
}

TEST(ReplaceFile, ANewTargetIsCreated) {
    ScratchDirectory scratch;
    std::string target = scratch.file("BULLET8.ANS");
    {
        ReplacementFile file;
        beginReplacement(file, target);
        writeLine(file.writer, "x");
        commitReplacement(file);
    }
    EXPECT_EQ(fileBytes(target), "x\r\n");
    EXPECT_EQ(namesIn(scratch.path), std::vector<std::string>{"BULLET8.ANS"});
}

TEST(ReplaceFile, AnUnfinishedReplacementLeavesTheTargetAndNoTemporary) {
    ScratchDirectory scratch;
    std::string target = scratch.file("BULLET8.BBS");
    putFileBytes(target, "old bulletin\r\n");
    try {
        ReplacementFile file;
        beginReplacement(file, target);
        file.writer.bufferSize = 4;  // reaches the temporary file at once
        writeLine(file.writer, "half a new bulletin");
        fail("Cannot write " + target + ": No space left on device");
    } catch (const RunFailure&) {
    }
    EXPECT_EQ(fileBytes(target), "old bulletin\r\n");
    EXPECT_EQ(namesIn(scratch.path), std::vector<std::string>{"BULLET8.BBS"});
}

TEST(ReplaceFile, RefusedTargetsLeaveNothingBehind) {
    ScratchDirectory scratch;
    std::string readOnly = scratch.file("READONLY.BBS");
    putFileBytes(readOnly, "keep");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    std::string directory = scratch.file("A DIRECTORY");
    ASSERT_TRUE(std::filesystem::create_directory(directory));
    std::string missing = scratch.file("none/BULLET8.BBS");
    std::string fifo = scratch.file("FIFO.BBS");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    EXPECT_EQ(causeOf(beginReplacement, readOnly), "Cannot replace " + readOnly + ": the file is read-only");
    EXPECT_EQ(causeOf(beginReplacement, directory), "Cannot replace " + directory + ": Is a directory");
    EXPECT_EQ(causeOf(beginReplacement, missing), "Cannot create " + missing + ": No such file or directory");
    EXPECT_EQ(causeOf(beginReplacement, fifo), "Cannot replace " + fifo + ": it is not a regular file");

    EXPECT_EQ(fileBytes(readOnly), "keep");
    struct stat status;
    EXPECT_TRUE(::stat(fifo.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) << "the FIFO is still there";
    EXPECT_EQ(namesIn(scratch.path), (std::vector<std::string>{"A DIRECTORY", "FIFO.BBS", "READONLY.BBS"}));
    EXPECT_TRUE(namesIn(directory).empty());
}

// The links a SysOp sets up (the display directory elsewhere, a bulletin
// that points at another name) are followed: the file they lead to is
// replaced in its own directory, and every link stays as it was.
TEST(ReplaceFile, LinksOnTheWayAreFollowedAndStay) {
    ScratchDirectory scratch;
    ASSERT_TRUE(std::filesystem::create_directory(scratch.file("real")));
    putFileBytes(scratch.file("real/b.bbs"), "old");
    ASSERT_EQ(::symlink("real", scratch.file("display").c_str()), 0);
    ASSERT_EQ(::symlink("../real/./b.bbs", scratch.file("real/link").c_str()), 0);
    const std::string path = scratch.file("display/link");
    EXPECT_EQ(followTrustedLinks(path, "Cannot replace"), scratch.file("real/../real/b.bbs"));
    EXPECT_EQ(followTrustedLinks(scratch.file("real/../real/b.bbs"), "Cannot replace"),
              scratch.file("real/../real/b.bbs"))
        << "a path without links as it is";
    {
        ReplacementFile file;
        beginReplacement(file, path);
        EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(file.temporary).parent_path(),
                                                scratch.file("real")));
        writeLine(file.writer, "new");
        commitReplacement(file);
    }
    EXPECT_EQ(fileBytes(scratch.file("real/b.bbs")), "new\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("display")));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("real/link")));
    EXPECT_EQ(namesIn(scratch.file("real")), (std::vector<std::string>{"b.bbs", "link"}));

    ASSERT_EQ(::symlink("loop", scratch.file("loop").c_str()), 0);
    EXPECT_EQ(causeOf(beginReplacement, scratch.file("loop")),
              "Cannot replace " + scratch.file("loop") + ": Too many levels of symbolic links");
}

// A name as long as a name may be still has room for a temporary one beside it.
TEST(ReplaceFile, TheTemporaryNameDoesNotGrowWithTheTargets) {
    ScratchDirectory scratch;
    const std::string target = scratch.file(std::string(255, 'L'));
    ReplacementFile file;
    beginReplacement(file, target);
    EXPECT_LE(std::filesystem::path(file.temporary).filename().string().size(), 64u);
    writeLine(file.writer, "x");
    commitReplacement(file);
    EXPECT_EQ(fileBytes(target), "x\r\n");
}

}  // namespace
