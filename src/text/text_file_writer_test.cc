#include "text/text_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "text/field_line_reader.h"
#include "harness/failure_cause.h"
#include "harness/scratch_dir.h"

namespace {

struct TextFileWriterTest : ::testing::Test {
    ScratchDir scratch;
};

std::string appendedTo(const std::string& path, std::string_view old, std::string_view line) {
    writeFile(path, old);
    TextFileWriter writer;
    openForAppend(writer, path);
    writeLine(writer, line);
    close(writer);
    return readFile(path);
}

}  // namespace

TEST_F(TextFileWriterTest, LinesEndWithCrLfAndNothingFollowsTheLast) {
    std::string path = scratch.file("out.txt");
    TextFileWriter writer;
    openForOutput(writer, path);
    writeLine(writer, "first");
    writeLine(writer, "");
    writeLine(writer, std::string_view("a\"b,c\r\nd\0\x1A\xFF", 11));
    close(writer);
    EXPECT_EQ(readFile(path), std::string("first\r\n\r\na\"b,c\r\nd\0\x1A\xFF\r\n", 22));
}

TEST_F(TextFileWriterTest, OutputEmptiesAnExistingFile) {
    std::string path = scratch.file("old.txt");
    writeFile(path, "old content that is longer\r\n");
    TextFileWriter writer;
    openForOutput(writer, path);
    close(writer);
    EXPECT_EQ(readFile(path), "");

    writeFile(path, "old content that is longer\r\n");
    openForOutput(writer, path);
    writeLine(writer, "new");
    close(writer);
    EXPECT_EQ(readFile(path), "new\r\n");
}

TEST_F(TextFileWriterTest, BytesReachTheDiskAFullBufferAtATime) {
    std::string path = scratch.file("buffered.txt");
    TextFileWriter writer;
    openForOutput(writer, path);
    writeLine(writer, std::string(500, 'x'));  // 502 bytes: still in the buffer
    EXPECT_EQ(sizeOnDisk(path), 0);
    writeLine(writer, std::string(20, 'y'));  // 524 bytes: one block of 512 out
    EXPECT_EQ(sizeOnDisk(path), 512);
    flushWriter(writer);
    EXPECT_EQ(sizeOnDisk(path), 524);
    writeLine(writer, std::string(2000, 'z'));  // a long line goes out in whole blocks
    EXPECT_EQ(sizeOnDisk(path), 524 + 1536);
    close(writer);
    EXPECT_EQ(readFile(path), std::string(500, 'x') + "\r\n" + std::string(20, 'y') + "\r\n" +
                                   std::string(2000, 'z') + "\r\n");
}

TEST_F(TextFileWriterTest, ABiggerBufferHoldsMoreBeforeWriting) {
    std::string path = scratch.file("big.txt");
    TextFileWriter writer;
    writer.bufferSize = 65536;
    openForOutput(writer, path);
    for (int i = 0; i < 1000; ++i) writeLine(writer, std::string(30, 'n'));  // 32000 bytes
    EXPECT_EQ(sizeOnDisk(path), 0);
    for (int i = 0; i < 1100; ++i) writeLine(writer, std::string(30, 'n'));
    EXPECT_EQ(sizeOnDisk(path), 65536);
    close(writer);
    EXPECT_EQ(sizeOnDisk(path), 2100 * 32);
}

TEST_F(TextFileWriterTest, AppendCreatesAMissingFile) {
    std::string path = scratch.file("new.dat");
    TextFileWriter writer;
    openForAppend(writer, path);
    close(writer);
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(readFile(path), "");
}

TEST_F(TextFileWriterTest, AppendFollowsContentWithoutAByte26) {
    std::string path = scratch.file("list.dat");
    EXPECT_EQ(appendedTo(path, "", "c"), "c\r\n");
    EXPECT_EQ(appendedTo(path, "\"a\"\r\n", "\"b\""), "\"a\"\r\n\"b\"\r\n");
    // A byte 26 more than 128 bytes before the end is old data like any other.
    std::string old = "\x1A" + std::string(128, 'o');
    EXPECT_EQ(appendedTo(path, old, "c"), old + "c\r\n");
}

TEST_F(TextFileWriterTest, AppendOverwritesFromTheFirstByte26OfTheLast128Bytes) {
    std::string path = scratch.file("list.dat");
    EXPECT_EQ(appendedTo(path, "ab\x1Axyz", "c"), "abc\r\nz");
    EXPECT_EQ(appendedTo(path, "ab\x1A", "c"), "abc\r\n");
    EXPECT_EQ(appendedTo(path, "\x1A", "c"), "c\r\n");
    EXPECT_EQ(appendedTo(path, "a\x1A\x1A\x1A\x1A\x1A\x1A", "b"), "ab\r\n\x1A\x1A\x1A");
    EXPECT_EQ(appendedTo(path, "ab\x1Axy\x1Az", "longer"), "ablonger\r\n");
    // Exactly 128 bytes from the end it still counts.
    std::string old = "p\x1A" + std::string(127, 'o');
    EXPECT_EQ(appendedTo(path, old, "c"), "pc\r\n" + std::string(125, 'o'));
}

TEST_F(TextFileWriterTest, AppendedLinesAfterEachOtherAcrossOpenings) {
    std::string path = scratch.file("names.dat");
    for (const char* name : {"one", "two", "three"}) {
        TextFileWriter writer;
        openForAppend(writer, path);
        writeLine(writer, name);
        close(writer);
    }
    EXPECT_EQ(readFile(path), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(TextFileWriterTest, AFileAlreadyOpenIsNotOpenedAgainForWriting) {
    std::string path = scratch.file("busy.dat");
    writeFile(path, "kept\r\n");
    TextFileWriter first;
    openForAppend(first, path);
    TextFileWriter second;
    EXPECT_EQ(failureCause([&] { openForOutput(second, path); }),
              "Cannot open " + path + " for output: File already open");
    EXPECT_EQ(failureCause([&] { openForAppend(second, path); }),
              "Cannot open " + path + " for appending: File already open");
    // Another name of the same file is the same file.
    std::string link = scratch.file("link.dat");
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    EXPECT_EQ(failureCause([&] { openForOutput(second, link); }),
              "Cannot open " + link + " for output: File already open");
    EXPECT_EQ(failureCause([&] { openForOutput(second, scratch.path + "/./busy.dat"); }),
              "Cannot open " + scratch.path + "/./busy.dat for output: File already open");
    close(first);
    EXPECT_EQ(readFile(path), "kept\r\n");  // the refused output did not empty it

    openForOutput(second, path);
    close(second);
    EXPECT_EQ(readFile(path), "");
}

TEST_F(TextFileWriterTest, AFileOpenForReadingIsNotOpenedForWriting) {
    std::string path = scratch.file("kudomat.cfg");
    writeFile(path, "\"x\"\r\n");
    TextFileWriter writer;
    {
        FieldLineReader reader;
        openForReading(reader, path);
        EXPECT_EQ(failureCause([&] { openForOutput(writer, path); }),
                  "Cannot open " + path + " for output: File already open");
    }
    openForOutput(writer, path);  // the reader's destructor let go of it
    close(writer);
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
    ASSERT_EQ(::symlink(scratch.file("nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_EQ(failureCause([&] { openExclusive(writer, dangling); }), "Cannot create " + dangling + ": File exists");
    EXPECT_FALSE(fileExists(scratch.file("nowhere")));
}

TEST_F(TextFileWriterTest, OpenFailuresNameTheFileAndTheReason) {
    std::string missingDirectory = scratch.file("nodir/out.txt");
    TextFileWriter writer;
    EXPECT_EQ(failureCause([&] { openForOutput(writer, missingDirectory); }),
              "Cannot open " + missingDirectory + " for output: No such file or directory");
    EXPECT_EQ(failureCause([&] { openForAppend(writer, missingDirectory); }),
              "Cannot open " + missingDirectory + " for appending: No such file or directory");
    EXPECT_EQ(failureCause([&] { openForOutput(writer, scratch.path); }),
              "Cannot open " + scratch.path + " for output: Is a directory");
    EXPECT_EQ(failureCause([&] { openForOutput(writer, ""); }), "Cannot open  for output: No such file or directory");
    std::string withNul("a\0b", 3);
    EXPECT_EQ(failureCause([&] { openForOutput(writer, withNul); }),
              "Cannot open " + withNul + " for output: Invalid argument");
    // A FIFO nobody reads fails at once instead of hanging.
    std::string fifo = scratch.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(failureCause([&] { openForOutput(writer, fifo); }),
              "Cannot open " + fifo + " for output: No such device or address");
}

TEST_F(TextFileWriterTest, AFullDiskFailsTheWriteThatCannotBeTaken) {
    {
        TextFileWriter writer;
        openForOutput(writer, "/dev/full");
        writeLine(writer, "small");  // only in the buffer yet
        EXPECT_EQ(failureCause([&] { close(writer); }), "Cannot write /dev/full: No space left on device");
    }
    TextFileWriter another;
    openForAppend(another, "/dev/full");
    EXPECT_EQ(failureCause([&] { writeLine(another, std::string(600, 'x')); }),
              "Cannot write /dev/full: No space left on device");
    EXPECT_EQ(failureCause([&] { flushWriter(another); }), "Cannot write /dev/full: No space left on device");
}

TEST_F(TextFileWriterTest, WritingAfterCloseFails) {
    std::string path = scratch.file("closed.txt");
    TextFileWriter writer;
    openForOutput(writer, path);
    close(writer);
    close(writer);  // a second close does nothing
    EXPECT_EQ(failureCause([&] { writeLine(writer, "late"); }), "Cannot write " + path + ": Bad file descriptor");
}

TEST_F(TextFileWriterTest, AWriterStillOpenAtTheEndKeepsWhatItHolds) {
    std::string path = scratch.file("unwound.txt");
    try {
        TextFileWriter writer;
        openForOutput(writer, path);
        writeLine(writer, "written before the failure");
        fail("something else failed");
    } catch (const RunFailure&) {
    }
    EXPECT_EQ(readFile(path), "written before the failure\r\n");
    TextFileWriter again;
    openForAppend(again, path);  // and it is no longer counted as open
    close(again);
}

TEST_F(TextFileWriterTest, MovedWritersCarryTheFile) {
    std::string path = scratch.file("moved.txt");
    TextFileWriter first;
    openForOutput(first, path);
    writeLine(first, "one");
    TextFileWriter second(std::move(first));
    EXPECT_EQ(first.fd, -1);
    writeLine(second, "two");
    TextFileWriter third;
    third = std::move(second);
    writeLine(third, "three");
    close(third);
    close(first);
    close(second);
    EXPECT_EQ(readFile(path), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(TextFileWriterTest, OpeningAgainClosesTheEarlierFileFirst) {
    std::string first = scratch.file("first.txt");
    std::string second = scratch.file("second.txt");
    TextFileWriter writer;
    openForOutput(writer, first);
    writeLine(writer, "1");
    openForOutput(writer, second);
    writeLine(writer, "2");
    close(writer);
    EXPECT_EQ(readFile(first), "1\r\n");
    EXPECT_EQ(readFile(second), "2\r\n");
    openForAppend(writer, first);  // reopening its own earlier file is no conflict
    writeLine(writer, "3");
    openForAppend(writer, first);
    writeLine(writer, "4");
    close(writer);
    EXPECT_EQ(readFile(first), "1\r\n3\r\n4\r\n");
}
