// The board writes its user file while we scan it: the file shrinks, grows,
// is rewritten in place or replaced by another. The scan reads what it finds
// and counts exactly the records it read; a record within the count that is
// no longer there ends the run at the error screen. The user file is never
// written and never locked against the board. Each change is made while the
// program is held between two block reads, so where it lands is exact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/program_run.h"
#include "harness/terminal_screen.h"
#include "scan/user_record.h"
#include "scan/user_record_maker.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

using namespace kudomatic;

namespace {

constexpr uint64_t recordsPerRead = 4096;  // the scan reads the file in blocks of this many records
constexpr uint64_t blocks = 16;
constexpr uint64_t oneIn = 256;  // one user in 256 matches
const BoardUser sparseUser = {"ONE IN 256", "HERE", 20};
const BoardUser newcomer = {"NEWCOMER", "THERE", 20};
const std::string oldPlain = "yesterday's MONO bulletin\r\n";

std::string realPathOf(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string result = real ? real : path;
    free(real);
    return result;
}

struct Board {
    ScratchDir dir;
    std::string userFile = dir.file("USERS.DAT");
    Board() {
        writeFile(dir.file("kudomat.cfg"), configBytes(BoardConfig{}));
        writeSparseUserFile(userFile, blocks * recordsPerRead, oneIn, sparseUser);
        writeFile(dir.file("BULLET8.BBS"), oldPlain);
    }
};

// Starts the run and holds it once it has read the first two blocks.
bool startAndHoldAfterTwoBlocks(ProgramRun& run, const Board& board) {
    return startHeld(run, kudomaticIn(board.dir.path)) &&
           holdAt(run, {CallKind::reading, realPathOf(board.userFile), 2});
}

void writeRecords(const std::string& path, uint64_t first, uint64_t count, const BoardUser& user) {
    Descriptor fd(::open(path.c_str(), O_WRONLY));
    ASSERT_GE(fd.get(), 0);
    std::string record = makeRecord(user.name, user.city, user.level), bytes;
    for (uint64_t n = 0; n < count; ++n) bytes += record;
    ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), off_t(first * recordSize)), ssize_t(bytes.size()));
}

std::vector<BulletinRow> rowsOf(const std::vector<BoardUser>& listed) {
    std::vector<BulletinRow> rows;
    for (size_t k = 0; k < listed.size() && k < 150; ++k) rows.push_back({int(k + 1), listed[k].name, listed[k].city});
    return rows;
}

void expectCount(const ProgramRun& run, uint64_t found) {
    EXPECT_TRUE(hasText(run.screen, 10, 27, "# Found = " + std::to_string(found) + " ")) << rowText(run.screen, 10);
}

TEST(UserFileChanges, ShrinkingEndsAtTheErrorScreenWithTheRecordsReadCounted) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the changes cannot be placed";
    Board board;
    ProgramRun run;
    ASSERT_TRUE(startAndHoldAfterTwoBlocks(run, board));
    // Five whole blocks and 100 records of the sixth are left.
    ASSERT_EQ(::truncate(board.userFile.c_str(), off_t((5 * recordsPerRead + 100) * recordSize)), 0);
    releaseProgram(run);
    ASSERT_TRUE(waitForText(run, 15, 1, "User file USERS.DAT changed during the scan")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectTerminalGivenBack(run);
    expectErrorScreen(run, "User file USERS.DAT changed during the scan: record 20581 is no longer there");
    std::vector<std::string> names, cities;
    ASSERT_TRUE(matchListLines(board.dir.file("kudomat1.dat"), names));
    ASSERT_TRUE(matchListLines(board.dir.file("kudomat2.dat"), cities));
    EXPECT_EQ(names.size(), 5 * recordsPerRead / oneIn) << "the matches of the five whole blocks read";
    EXPECT_EQ(cities.size(), names.size());
    EXPECT_EQ(readFile(board.dir.file("BULLET8.BBS")), oldPlain);
    EXPECT_FALSE(fileExists(board.dir.file("BULLET8.ANS")));
    EXPECT_EQ(temporaryFilesIn(board.dir.path), std::vector<std::string>{});
}

TEST(UserFileChanges, RecordsAppendedDuringTheScanAreNotRead) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the changes cannot be placed";
    Board board;
    ProgramRun run;
    ASSERT_TRUE(startAndHoldAfterTwoBlocks(run, board));
    writeRecords(board.userFile, blocks * recordsPerRead, recordsPerRead, newcomer);
    releaseProgram(run);
    EXPECT_EQ(waitForExit(run), 0);
    expectTerminalGivenBack(run);
    EXPECT_TRUE(hasText(run.screen, 7, 34, "Total Users: 65536 "));
    expectCount(run, blocks * recordsPerRead / oneIn);
    EXPECT_EQ(readFile(board.dir.file("BULLET8.BBS")),
              expectedPlainBulletin(BoardConfig{}, rowsOf(std::vector<BoardUser>(150, sparseUser))));
}

TEST(UserFileChanges, RecordsRewrittenAheadOfTheScanAreReadAsTheyNowStand) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the changes cannot be placed";
    Board board;
    ProgramRun run;
    ASSERT_TRUE(startAndHoldAfterTwoBlocks(run, board));
    // Every record from the third block on is now a matching newcomer.
    writeRecords(board.userFile, 2 * recordsPerRead, (blocks - 2) * recordsPerRead, newcomer);
    releaseProgram(run);
    EXPECT_EQ(waitForExit(run), 0);
    expectTerminalGivenBack(run);
    uint64_t early = 2 * recordsPerRead / oneIn;
    expectCount(run, early + (blocks - 2) * recordsPerRead);
    std::vector<BoardUser> listed(size_t(early), sparseUser);
    listed.resize(150, newcomer);
    EXPECT_EQ(readFile(board.dir.file("BULLET8.BBS")), expectedPlainBulletin(BoardConfig{}, rowsOf(listed)));
}

TEST(UserFileChanges, AFileRenamedOverTheUserFileIsNotTheOneScanned) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the changes cannot be placed";
    Board board;
    ProgramRun run;
    ASSERT_TRUE(startAndHoldAfterTwoBlocks(run, board));
    std::string replacement = userFileBytes({newcomer, newcomer});
    writeFile(board.dir.file("USERS.NEW"), replacement);
    ASSERT_EQ(::rename(board.dir.file("USERS.NEW").c_str(), board.userFile.c_str()), 0);
    releaseProgram(run);
    EXPECT_EQ(waitForExit(run), 0);
    expectCount(run, blocks * recordsPerRead / oneIn);
    EXPECT_EQ(readFile(board.userFile), replacement) << "the board's new file is left alone";
}

TEST(UserFileChanges, TheUserFileIsOpenReadOnlyUnlockedAndNeverWritten) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the changes cannot be placed";
    Board board;
    std::string before = readFile(board.userFile);
    struct stat statusBefore {};
    ASSERT_EQ(::stat(board.userFile.c_str(), &statusBefore), 0);
    ProgramRun run;
    ASSERT_TRUE(startAndHoldAfterTwoBlocks(run, board));
    int flags = openFlagsOf(run.pid, realPathOf(board.userFile));
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY) << "flags " << flags;
    EXPECT_FALSE(holdsLockOn(run.pid, board.userFile));
    // The board can still open it for writing and lock all of it.
    Descriptor boardFd(::open(board.userFile.c_str(), O_RDWR));
    ASSERT_GE(boardFd.get(), 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(boardFd.get(), F_SETLK, &whole), 0) << "a write lock over the whole file";
    EXPECT_EQ(::flock(boardFd.get(), LOCK_EX | LOCK_NB), 0) << "an exclusive flock";
    releaseProgram(run);
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    boardFd.reset();
    struct stat statusAfter {};
    ASSERT_EQ(::stat(board.userFile.c_str(), &statusAfter), 0);
    EXPECT_EQ(readFile(board.userFile), before);
    EXPECT_EQ(statusAfter.st_mtim.tv_sec, statusBefore.st_mtim.tv_sec);
    EXPECT_EQ(statusAfter.st_mtim.tv_nsec, statusBefore.st_mtim.tv_nsec);
}

}  // namespace
