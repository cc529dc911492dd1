/*
 * Tests the scan from the matching of a single level up to whole runs over user files built in a
 * scratch directory. The level and percentage tests call the pure functions with tables of cases.
 * The others go through a fixture that writes USERS.DAT, opens it, scans it and closes it, then
 * compare the returned totals, the two list files and the cells of the screen, so that the three
 * results are checked against each other.
 */
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/run_failure.h"
#include "console/screen_test_support.h"
#include "scan/match_list.h"
#include "scan/scan_internal.h"
#include "scan/user_record_maker.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

Config levels(int16_t level1, int16_t level2, int16_t level3) {
    Config config;
    config.level1 = level1;
    config.level2 = level2;
    config.level3 = level3;
    return config;
}

// Reads the characters back cell by cell; rows and columns count from 1, as in the drawing code.
std::string textAt(const Console& console, int row, int column, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += char(cellAt(console, row, column + int(i)).character);
    return text;
}

TEST(Scan, LevelsMatchedAndCounted) {
    struct Case {
        Config config;
        int16_t level;
        bool level1, level2, level3;
    } cases[] = {
        {levels(20, 0, 30), 20, true, false, false},  {levels(20, 0, 30), 30, false, false, true},
        {levels(20, 0, 30), 0, false, false, false},  // a second level of 0 is none
        {levels(0, 0, 0), 0, true, false, false},     // the first level always takes part
        {levels(20, 20, 20), 20, true, true, true},   // counted at every level it equals
        {levels(-5, -5, -1), -5, true, false, false}, {levels(10, -1, 5), -1, false, false, false},
    };
    for (const Case& c : cases) {
        LevelHits hits = levelHits(c.level, c.config);
        EXPECT_EQ(hits.level1, c.level1) << c.level;
        EXPECT_EQ(hits.level2, c.level2) << c.level;
        EXPECT_EQ(hits.level3, c.level3) << c.level;
        // The expected result is the plain "or" of the three flags, so a user equal to several
        // levels still gives a single yes.
        EXPECT_EQ(matchesSearch(hits), c.level1 || c.level2 || c.level3);
    }
}

// The cases guard the integer arithmetic. In double, 0.29 * 100 falls just below 29 and would
// round down to 28. The two sizes around 2^32 need 64 bits: cut to 32, the last one would be 255
// bytes and give 100 instead of 0.
TEST(Scan, PercentagesAreExactAndRoundedDown) {
    struct Case {
        uint32_t found;
        uint64_t size;
        int16_t percent;
    } cases[] = {
        {53, 100 * 256, 53},
        {59, 100 * 256, 59},
        {29, 100 * 256, 29},
        {3, 1000, 76},
        {10, 10 * 256, 100},
        {0, 256, 0},
        {0, 0, 0},
        {1, 3 * 256, 33},
        {uint32_t(1) << 24, uint64_t(1) << 32, 100},
        {1, (uint64_t(1) << 32) + 255, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(percentOfUsers(c.found, c.size), c.percent) << c.found << "/" << c.size;
}

// Members are destroyed in reverse order, so the lists go before the scratch directory their files
// are in. The lists sit behind a pointer so that a test can destroy them early and then read the
// files. With levels 20, 30 and 0, the third level counts nobody.
struct ScanFixture {
    ScratchWorkingDirectory directory;
    Console console;
    Config config = levels(20, 30, 0);
    std::unique_ptr<MatchListFiles> lists = std::make_unique<MatchListFiles>();
    ScanFixture() { clearScreen(console); }
    ScanTotals scan(const std::string& bytes) {
        writeFile("USERS.DAT", bytes);
        UserFile file = openUserFile("USERS.DAT");
        ScanTotals totals = runScan(console, config, file, *lists);
        closeUserFile(file);
        return totals;
    }
};

TEST(Scan, CountsWholeRecordsAndListsTheMatchesInOrder) {
    ScanFixture f;
    std::string bytes = makeRecord("ANN", "ROME", 20) + makeRecord("BOB", "OSLO", 10) + makeRecord("", "NOWHERE", 30) +
                        std::string(232, 'x');  // 1000 bytes
    // Three whole records take 768 bytes, and the 232 left over are no record but do count in the
    // size: 1000 / 256 = 3.90625 users, and one match is 25600 / 1000 = 25 percent. The empty name
    // still gets its line, which keeps the names and cities paired line by line.
    ScanTotals totals = f.scan(bytes);
    EXPECT_EQ(totals.recordsDone, 3u);
    EXPECT_EQ(totals.found1, 1u);
    EXPECT_EQ(totals.found2, 1u);
    EXPECT_EQ(totals.found3, 0u);
    EXPECT_EQ(readFile(namesFileName), "\"ANN\"\r\n\"\"\r\n");
    EXPECT_EQ(readFile(citiesFileName), "\"ROME\"\r\n\"NOWHERE\"\r\n");
    EXPECT_EQ(textAt(f.console, 7, 34, 21), "Total Users: 3.90625 ");
    EXPECT_EQ(textAt(f.console, 10, 36, 3), " 1 ");
    EXPECT_EQ(textAt(f.console, 10, 54, 4), " 25 ");
    EXPECT_EQ(textAt(f.console, 13, 54, 4), " 25 ");
    EXPECT_EQ(textAt(f.console, 16, 36, 3), " 0 ");
}

// 10,000 records take three blocks, so a slip at a block's edge would change the counts. Every
// third user from U0 on matches, 3334 in all, and slot 149 holds the 150th match, U447, since 149
// * 3 = 447.
TEST(Scan, ManyBlocks) {
    ScanFixture f;
    std::string bytes;
    for (int i = 0; i < 10000; ++i)
        bytes += makeRecord("U" + std::to_string(i), "C" + std::to_string(i), i % 3 == 0 ? 20 : 5);
    ScanTotals totals = f.scan(bytes);
    EXPECT_EQ(totals.recordsDone, 10000u);
    EXPECT_EQ(totals.found1, 3334u);
    const MatchList& list = f.lists->list;
    EXPECT_EQ(list.nameSlots[0].bytes.substr(0, 3), "U0 ");
    EXPECT_EQ(list.nameSlots[149].bytes.substr(0, 5), "U447 ");
    EXPECT_EQ(list.citySlots[149].bytes.substr(0, 5), "C447 ");
    EXPECT_EQ(textAt(f.console, 10, 36, 6), " 3334 ");
}

// 100 bytes hold no whole record, so the loop never runs and, with no record done, the rows are
// not drawn at all. The names left over from before must be gone even so, because the list files
// are started afresh ahead of the loop.
TEST(Scan, NoWholeRecordLeavesTheRowsEmptyAndBothListsEmpty) {
    ScanFixture f;
    writeFile(namesFileName, "\"LEFT OVER\"\r\n");
    ScanTotals totals = f.scan(std::string(100, 'x'));
    EXPECT_EQ(totals.recordsDone, 0u);
    for (int row : {7, 10, 13, 16}) EXPECT_EQ(textAt(f.console, row, 1, 80), std::string(80, ' '));
    EXPECT_EQ(readFile(namesFileName), "");
    EXPECT_TRUE(fileExists(citiesFileName));
}

TEST(Scan, ARecordWithoutNulEndsTheScanWithTheEarlierRecordsKept) {
    ScanFixture f;
    std::string broken = makeRecord("X", "Y", 20);
    // Fills the whole city field and leaves the name's NUL alone, so the message must name the
    // city. The matching record after this one must not reach the lists.
    broken.replace(cityOffset, textFieldWidth, std::string(textFieldWidth, 'C'));
    std::string bytes =
        makeRecord("ANN", "ROME", 20) + makeRecord("BOB", "OSLO", 20) + broken + makeRecord("CY", "Z", 20);
    try {
        f.scan(bytes);
        FAIL() << "scanned a record without NUL";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.cause, "Cannot read record 3 of user file USERS.DAT: its city field holds no NUL byte");
    }
    // The exception skipped closeMatchListFiles, so the lists are destroyed before their files are
    // read back.
    f.lists.reset();  // the run's end closes them
    EXPECT_EQ(readFile(namesFileName), "\"ANN\"\r\n\"BOB\"\r\n");
    EXPECT_EQ(readFile(citiesFileName), "\"ROME\"\r\n\"OSLO\"\r\n");
    // The screen holds what the last finished record left.
    EXPECT_EQ(textAt(f.console, 10, 36, 3), " 2 ");
    // The total on row 7 is drawn last and its line end moves the cursor to row 8, which shows
    // that the rows were drawn in full on the way out.
    EXPECT_EQ(f.console.row, 8);
}

}  // namespace

}  // namespace kudomatic
