/*
 * Drives a TextFileWriter against real files in a scratch directory and checks what is on disk at
 * chosen moments. Lines go in through writeLine, sit in the writer's buffer, and leave it when a
 * block fills, at a flush, at a close or when the writer is destroyed. The size on disk between
 * calls therefore tells buffered bytes from written ones. Failures are read as the text of their
 * cause, which starts with the step that failed and the path.
 */
#include "text/text_file_writer.h"
#include "text/text_file_writer_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "support/failure_cause.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

struct TextFileWriterTest : ::testing::Test {
    ScratchDir scratch;
};

}  // namespace

TEST_F(TextFileWriterTest, LinesEndWithCrLfAndNothingFollowsTheLast) {
    std::string path = scratch.file("out.txt");
    TextFileWriter writer;
    openExclusive(writer, path);
    writeLine(writer, "first");
    writeLine(writer, "");
    // The length 11 is given because the text holds a NUL, which would end a plain literal. The
    // quote, the comma and the inner CR LF must come through unescaped: 7 + 2 + 13 bytes make the
    // 22 expected below.
    writeLine(writer, std::string_view("a\"b,c\r\nd\0\x1A\xFF", 11));
    closeWriter(writer);
    EXPECT_EQ(readFile(path), std::string("first\r\n\r\na\"b,c\r\nd\0\x1A\xFF\r\n", 22));
}

TEST_F(TextFileWriterTest, BytesReachTheDiskAFullBufferAtATime) {
    std::string path = scratch.file("buffered.txt");
    TextFileWriter writer;
    openExclusive(writer, path);
    writeLine(writer, std::string(500, 'x'));  // 502 bytes: still in the buffer
    EXPECT_EQ(sizeOnDisk(path), 0);
    // 502 + 22 = 524, so 12 bytes stay behind until the flush.
    writeLine(writer, std::string(20, 'y'));  // 524 bytes: one block of 512 out
    EXPECT_EQ(sizeOnDisk(path), 512);
    flushWriter(writer);
    EXPECT_EQ(sizeOnDisk(path), 524);
    // 2002 bytes meet an empty buffer: three blocks of 512 go out and 466 bytes wait for the
    // close.
    writeLine(writer, std::string(2000, 'z'));  // a long line goes out in whole blocks
    EXPECT_EQ(sizeOnDisk(path), 524 + 1536);
    closeWriter(writer);
    EXPECT_EQ(readFile(path),
              std::string(500, 'x') + "\r\n" + std::string(20, 'y') + "\r\n" + std::string(2000, 'z') + "\r\n");
}

TEST_F(TextFileWriterTest, ABiggerBufferHoldsMoreBeforeWriting) {
    std::string path = scratch.file("big.txt");
    TextFileWriter writer;
    writer.bufferSize = 65536;
    openExclusive(writer, path);
    for (int i = 0; i < 1000; ++i) writeLine(writer, std::string(30, 'n'));  // 32000 bytes
    EXPECT_EQ(sizeOnDisk(path), 0);
    // 2100 lines of 32 bytes make 67200: one block of 65536 goes out and 1664 bytes wait for the
    // close.
    for (int i = 0; i < 1100; ++i) writeLine(writer, std::string(30, 'n'));
    EXPECT_EQ(sizeOnDisk(path), 65536);
    closeWriter(writer);
    EXPECT_EQ(sizeOnDisk(path), 2100 * 32);
}

TEST_F(TextFileWriterTest, ExclusiveCreatesOnlyANewFile) {
    std::string path = scratch.file("fresh.tmp");
    TextFileWriter writer;
    openExclusive(writer, path);
    writeLine(writer, "new");
    syncAndClose(writer);
    EXPECT_EQ(readFile(path), "new\r\n");

    EXPECT_EQ(failureCause([&] { openExclusive(writer, path); }), "Cannot create " + path + ": File exists");
    std::string dangling = scratch.file("dangling.tmp");
    // O_EXCL refuses a name held by a symbolic link even when its target is missing. If the link
    // were followed, the file "nowhere" would appear.
    ASSERT_EQ(::symlink(scratch.file("nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_EQ(failureCause([&] { openExclusive(writer, dangling); }), "Cannot create " + dangling + ": File exists");
    EXPECT_FALSE(fileExists(scratch.file("nowhere")));
}

TEST_F(TextFileWriterTest, CreationFailuresNameTheFileAndTheReason) {
    std::string missingDirectory = scratch.file("nodir/out.txt");
    // A NUL inside the path must be refused, since the system call would stop at it and create
    // "a". The cause keeps the three bytes.
    std::string withNul("a\0b", 3);
    TextFileWriter writer;
    EXPECT_EQ(failureCause([&] { openExclusive(writer, missingDirectory); }),
              "Cannot create " + missingDirectory + ": No such file or directory");
    EXPECT_EQ(failureCause([&] { openExclusive(writer, ""); }), "Cannot create : No such file or directory");
    EXPECT_EQ(failureCause([&] { openExclusive(writer, withNul); }), "Cannot create " + withNul + ": Invalid argument");
    // openExclusive fails before it reaches writeTo, so the writer was never given a descriptor.
    EXPECT_EQ(writer.fd.get(), -1);
}

namespace {

// A device that is always full, taken as the writer's descriptor.
void openFullDevice(TextFileWriter& writer) {
    // Writes to /dev/full fail with ENOSPC. The descriptor is set without writeTo, so the path
    // used in causes has to be set by hand.
    writer.fd.reset(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_GE(writer.fd.get(), 0);
    writer.path = "/dev/full";
}

}  // namespace

TEST_F(TextFileWriterTest, AFullDiskFailsTheWriteThatCannotBeTaken) {
    {
        TextFileWriter writer;
        openFullDevice(writer);
        writeLine(writer, "small");  // only in the buffer yet
        EXPECT_EQ(failureCause([&] { closeWriter(writer); }), "Cannot write /dev/full: No space left on device");
    }
    TextFileWriter another;
    openFullDevice(another);
    // 602 bytes overflow the buffer of 512, so writeLine itself has to write and fails. The flush
    // after it must fail again rather than pass for success.
    EXPECT_EQ(failureCause([&] { writeLine(another, std::string(600, 'x')); }),
              "Cannot write /dev/full: No space left on device");
    EXPECT_EQ(failureCause([&] { flushWriter(another); }), "Cannot write /dev/full: No space left on device");
}

TEST_F(TextFileWriterTest, WritingAfterCloseFails) {
    std::string path = scratch.file("closed.txt");
    TextFileWriter writer;
    openExclusive(writer, path);
    closeWriter(writer);
    closeWriter(writer);  // a second close does nothing
    // The 6 bytes would fit in the buffer, yet the call must fail at once: a closed writer has no
    // later flush to report the loss.
    EXPECT_EQ(failureCause([&] { writeLine(writer, "late"); }), "Cannot write " + path + ": Bad file descriptor");
}

TEST_F(TextFileWriterTest, AWriterStillOpenAtTheEndKeepsWhatItHolds) {
    std::string path = scratch.file("unwound.txt");
    try {
        TextFileWriter writer;
        openExclusive(writer, path);
        writeLine(writer, "written before the failure");
        // The exception destroys the writer while its line is still in the buffer, so the
        // destructor has to write it.
        fail("something else failed");
    } catch (const RunFailure&) {}
    EXPECT_EQ(readFile(path), "written before the failure\r\n");
}

TEST_F(TextFileWriterTest, MovedWritersCarryTheFile) {
    std::string path = scratch.file("moved.txt");
    TextFileWriter first;
    openExclusive(first, path);
    writeLine(first, "one");
    // "one" is still in the buffer here, so the move must carry the buffer along with the
    // descriptor.
    TextFileWriter second(std::move(first));
    EXPECT_EQ(first.fd.get(), -1);
    writeLine(second, "two");
    TextFileWriter third;
    third = std::move(second);
    writeLine(third, "three");
    closeWriter(third);
    // Closing writers that were moved from must do nothing, and must not touch the file third
    // wrote.
    closeWriter(first);
    closeWriter(second);
    EXPECT_EQ(readFile(path), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(TextFileWriterTest, OpeningAgainClosesTheEarlierFileFirst) {
    std::string first = scratch.file("first.txt");
    std::string second = scratch.file("second.txt");
    TextFileWriter writer;
    openExclusive(writer, first);
    writeLine(writer, "1");
    // "1" is still in the buffer. Taking the new descriptor must first write it to the earlier
    // file, or it would be lost or land in second.txt.
    openExclusive(writer, second);
    writeLine(writer, "2");
    closeWriter(writer);
    EXPECT_EQ(readFile(first), "1\r\n");
    EXPECT_EQ(readFile(second), "2\r\n");
}

}  // namespace kudomatic
