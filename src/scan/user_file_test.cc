/*
 * Tests opening, reading and refusing user files against real files in a temporary directory.
 * Files of chosen sizes show how the whole records and the fractional count come from the size,
 * and a block read is compared with the bytes written. For failures, the exact cause text is
 * compared. Two tests resize a file with truncate, one to reach the record limit without writing
 * data, the other to take records away from a file already open.
 */
#include "scan/user_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "base/run_failure.h"

namespace kudomatic {

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        // mkdtemp replaces the X's in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/kudo-userfile-XXXXXX";
        path = mkdtemp(name);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name, const std::string& bytes) const {
        std::string full = path + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which writes out and
        // closes the file before its path is handed on.
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }
};

std::string causeOfOpening(const std::string& path) {
    try {
        openUserFile(path);
    } catch (const RunFailure& failure) {
        return failure.cause;
    }
    // Equals none of the expected causes, so a file opened by mistake shows up as a plain
    // mismatch.
    return "(opened)";
}

TEST(UserFile, CountKeepsTheFractionAndReadsOnlyWholeRecords) {
    Scratch scratch;
    // The counts are multiples of 1/256 that a float holds exactly, such as 100 / 256 = 0.390625,
    // so they can be compared for equality.
    struct Case {
        size_t size;
        uint32_t whole;
        float count;
    } cases[] = {{0, 0, 0.0f}, {100, 0, 0.390625f}, {1000, 3, 3.90625f}, {2560, 10, 10.0f}};
    for (const Case& c : cases) {
        UserFile file = openUserFile(scratch.file("USERS.DAT", std::string(c.size, 'x')));
        EXPECT_EQ(file.wholeRecords, c.whole) << c.size;
        EXPECT_EQ(file.recordCount, c.count) << c.size;
        EXPECT_EQ(file.sizeInBytes, c.size);
        closeUserFile(file);
    }
}

TEST(UserFile, BlocksHoldTheRecordsInOrder) {
    Scratch scratch;
    std::string bytes;
    for (char c : std::string("abc")) bytes += std::string(recordSize, c);
    UserFile file = openUserFile(scratch.file("USERS.DAT", bytes + "partial"));
    // Starting at record 2 checks the 1-based offset: the block must begin with the b's, at byte
    // 256.
    readRecordBlock(file, 2, 2);
    EXPECT_EQ(std::string(file.block.get(), 2 * recordSize), bytes.substr(recordSize));
}

TEST(UserFile, RefusesWhatItCannotScan) {
    Scratch scratch;
    std::string fifo = scratch.path + "/fifo";
    // Opening a FIFO for reading waits for a writer and this one has none, so the refusal has to
    // come before the open.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, cause;
    } cases[] = {
        {scratch.path + "/missing", "Cannot open user file " + scratch.path + "/missing: No such file or directory"},
        {scratch.path + "/none/USERS.DAT",
         "Cannot open user file " + scratch.path + "/none/USERS.DAT: No such file or directory"},
        {"", "Cannot open user file : No such file or directory"},
        {scratch.path, "Cannot open user file " + scratch.path + ": Not a regular file"},
        {fifo, "Cannot open user file " + fifo + ": Not a regular file"},  // must not hang
        {"/dev/zero", "Cannot open user file /dev/zero: Not a regular file"},
    };
    for (const Case& c : cases) EXPECT_EQ(causeOfOpening(c.path), c.cause);
}

TEST(UserFile, CountsUpTo2To24RecordsAndNoMore) {
    Scratch scratch;
    // Sparse files: nothing is read, only the size counts.
    std::string path = scratch.file("USERS.DAT", "");
    // The 255 extra bytes are the longest tail that is still no record; one more byte makes 2^24 +
    // 1 whole records, the size refused below.
    ASSERT_EQ(truncate(path.c_str(), off_t(largestRecordCount) * 256 + 255), 0);
    UserFile largest = openUserFile(path);
    EXPECT_EQ(largest.wholeRecords, largestRecordCount);
    closeUserFile(largest);
    ASSERT_EQ(truncate(path.c_str(), off_t(largestRecordCount + 1) * 256), 0);
    EXPECT_EQ(causeOfOpening(path), "User file too large: " + path);
}

TEST(UserFile, ARecordGoneDuringTheScanIsAFailure) {
    Scratch scratch;
    std::string path = scratch.file("USERS.DAT", std::string(3 * recordSize, 'u'));
    UserFile file = openUserFile(path);
    // Leaves 266 bytes, record 1 and 10 bytes of record 2. The read gets those and then meets the
    // end of the file, and 266 / 256 + 1 names record 2 as the first one not whole.
    ASSERT_EQ(truncate(path.c_str(), off_t(recordSize + 10)), 0);
    try {
        readRecordBlock(file, 1, 3);
        FAIL() << "read a record that is no longer there";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.cause, "User file " + path + " changed during the scan: record 2 is no longer there");
    }
}

}  // namespace

}  // namespace kudomatic
