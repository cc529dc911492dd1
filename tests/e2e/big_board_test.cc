// The status screen of a big board: counts past five digits are shown whole,
// and the label and percentage beside them move right to make room.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "harness/program_run.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/case_name.h"
#include "support/scratch_dir.h"

namespace {

std::string trimmedFrom(const TerminalScreen& screen, int row, int column) {
    std::string text = rowText(screen, row).substr(column - 1);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Every record but one in `every` is all NUL bytes: a user at level 0,
// searched as the first level; the others are at level 20, the second.
struct ManyUsers {
    const char* what;  // names the case
    uint64_t records, every;
    int16_t everyLevel;
    std::string total, row10, row13;
};

const ManyUsers boards[] = {
    {"a board of 99999 users", 99'999, 99'999, 0, "Total Users: 99999", "# Found = 99999 % of Users: 100",
     "# Found = 0     % of Users: 0"},
    {"a board of 1500000 users", 1'500'000, 5, 20, "Total Users: 1500000", "# Found = 1200000 % of Users: 80",
     "# Found = 300000 % of Users: 20"},
    {"a board of 16777216 users", 16'777'216, 16'777'216, 0, "Total Users: 16777216",
     "# Found = 16777216 % of Users: 100", "# Found = 0     % of Users: 0"},
};

void PrintTo(const ManyUsers& board, std::ostream* out) { *out << board.what; }

class CountsPastFiveDigits : public testing::TestWithParam<ManyUsers> {};

TEST_P(CountsPastFiveDigits, AreShownWholeBesideTheirLabels) {
    const ManyUsers& c = GetParam();
    ScratchDir board;
    BoardConfig config;
    config.level1 = "0";
    config.level2 = "20";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeSparseUserFile(board.file("USERS.DAT"), c.records, c.every, {"SOME USER", "SOMEWHERE", c.everyLevel});
    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run, 300000), 0) << screenText(run.screen);
    EXPECT_EQ(trimmedFrom(run.screen, 7, 34), c.total);
    EXPECT_EQ(trimmedFrom(run.screen, 10, 27), c.row10);
    EXPECT_EQ(trimmedFrom(run.screen, 13, 27), c.row13);
    EXPECT_EQ(trimmedFrom(run.screen, 16, 27), "# Found = 0     % of Users: 0");
    // The label and the percentage keep their colours where they stand.
    int label = 26 + static_cast<int>(c.row10.find('%')) + 1;
    EXPECT_EQ(pcColorOf(foregroundOf(run.screen, 10, label)), 13);
    EXPECT_EQ(pcColorOf(foregroundOf(run.screen, 10, label + 12)), 15);
    EXPECT_TRUE(fileExists(board.file("BULLET8.BBS")));
    EXPECT_FALSE(fileExists(board.file("kudomat1.dat")));
}

INSTANTIATE_TEST_SUITE_P(BigBoard, CountsPastFiveDigits, testing::ValuesIn(boards),
                         [](const testing::TestParamInfo<ManyUsers>& each) { return caseName(each.param.what); });

}  // namespace
