// What a SysOp sees of a good bulletin run, and what it leaves on disk: the
// status screen read through a terminal emulator, both bulletins byte for
// byte, and nothing else behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness/program_run.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

// Names and cities the match-list files carry only when read back whole: a
// quote, a comma, code page 437 letters, an empty name.
const std::vector<BoardUser> users = {
    {"ANN", "ROME", 20},
    {"BOB", "OSLO", 10},
    {"", "NOWHERE", 30},
    {"O\"BRIEN, PAT", "DUBLIN, IE", 20},
    {"H\x82L\x8aNE",
     "QU\x82"
     "BEC",
     20},
};
const std::vector<BulletinRow> listed = {
    {1, "ANN", "ROME"},
    {2, "", "NOWHERE"},
    {3, "O\"BRIEN, PAT", "DUBLIN, IE"},
    {4, "H\x82L\x8aNE",
     "QU\x82"
     "BEC"},
};

// 5 records and 232 bytes: 5.90625 users; 3 at level 20 are 50 %, 1 at 30 is 16 %.
const std::string finalScreen =
    std::string(17, ' ') + "Kudomatic 1.0 - TriBBS User Bulletin Generator\n" + std::string(32, ' ') +
    "By: QZ Software\n\n" + std::string(20, ' ') + "Released as free software (MIT License).\n\n\n" +
    std::string(33, ' ') + "Total Users: 5.90625\n\n" + std::string(25, ' ') + "Searching for Security Level: 20\n" +
    std::string(26, ' ') + "# Found = 3     % of Users: 50\n\n" + std::string(25, ' ') +
    "Searching for Security Level: 30\n" + std::string(26, ' ') + "# Found = 1     % of Users: 16\n\n" +
    std::string(25, ' ') + "Searching for Security Level: N/A\n" + std::string(26, ' ') +
    "# Found = 0     % of Users: 0\n\n" + std::string(31, ' ') + "Creating MONO screen.\n" + std::string(31, ' ') +
    "Creating ANSI screen.\n";

void makeBoard(const ScratchDir& board, const BoardConfig& config) {
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("USERS.DAT"), userFileBytes(users) + std::string(232, 'x'));
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(BulletinRun, TheStatusScreenAndBothBulletins) {
    ScratchDir board;
    BoardConfig config;
    makeBoard(board, config);
    // Left by a run that ended early: none of it may reach these bulletins.
    writeFile(board.file("kudomat1.dat"), "\"GHOST\"\r\n");
    writeFile(board.file("kudomat2.dat"), "\"LIMBO\"\r\n");
    // An earlier bulletin, readable by the board's group only.
    writeFile(board.file("BULLET8.BBS"), "yesterday's bulletin\r\n");
    ASSERT_EQ(::chmod(board.file("BULLET8.BBS").c_str(), 0640), 0);

    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(screenText(run.screen), finalScreen);
    struct Colour {
        int row, column, colour;
    } colours[] = {
        {7, 34, 7},   {7, 47, 15},  {9, 26, 12},  {9, 56, 14},  {10, 27, 3},  {10, 37, 15}, {10, 43, 13},
        {10, 55, 15}, {12, 56, 14}, {13, 37, 15}, {15, 56, 14}, {16, 37, 15}, {18, 32, 7},  {19, 32, 9},
    };
    for (const Colour& c : colours) {
        EXPECT_EQ(pcColorOf(foregroundOf(run.screen, c.row, c.column)), c.colour) << c.row << "," << c.column;
        EXPECT_EQ(pcColorOf(backgroundOf(run.screen, c.row, c.column)), 0) << c.row << "," << c.column;
    }
    EXPECT_EQ(cursorRow(run.screen), 20);
    EXPECT_EQ(cursorColumn(run.screen), 1);

    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(config, listed));
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(config, listed));
    EXPECT_EQ(modeOf(board.file("BULLET8.BBS")), 0640u) << "the bulletin keeps its permission bits";
    EXPECT_EQ(fileNames(board.path),
              (std::vector<std::string>{"BULLET8.ANS", "BULLET8.BBS", "USERS.DAT", "kudomat.cfg"}))
        << "the match lists are gone, and no temporary file is left";
}

TEST(BulletinRun, WithoutATerminalTheFinalScreenIsWrittenAsText) {
    ScratchDir board;
    BoardConfig config;
    makeBoard(board, config);
    RunOptions options = kudomaticIn(board.path);
    options.input = Input::nullDevice;
    options.output = Output::file;
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(redirectedOutput(run), finalScreen);
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(config, listed));
}

TEST(BulletinRun, AUserFileWithoutAWholeRecordGivesBulletinsWithoutRows) {
    ScratchDir board;
    BoardConfig config;
    config.plainBulletinPath = config.ansiBulletinPath = "BULLET8.SAME";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("USERS.DAT"), std::string(100, 'x'));
    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run), 0);
    for (int row : {7, 10, 13, 16}) EXPECT_EQ(rowText(run.screen, row), std::string(80, ' ')) << row;
    EXPECT_TRUE(hasText(run.screen, 19, 32, "Creating ANSI screen."));
    std::string bulletin = readFile(board.file("BULLET8.SAME"));
    EXPECT_EQ(bulletin, expectedAnsiBulletin(config, {})) << "one path for both: the ANSI bulletin, written last";
    EXPECT_EQ(bulletin.size(), 561u);
    EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"BULLET8.SAME", "USERS.DAT", "kudomat.cfg"}));
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// A large user file: the counts run up frame by frame, each frame showing
// what the records finished by then give, and the terminal gets a few
// kilobytes however many records there are.
TEST(BulletinRun, TheCountsRunUpWhileTheScanWorks) {
    ScratchDir board;
    BoardConfig config;
    config.plainBulletinPath = "B.BBS";
    config.ansiBulletinPath = "B.ANS";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    const uint64_t records = uint64_t(1) << 22, every = 4096;  // 1 GiB, one user at level 20 per MiB
    writeSparseUserFile(board.file("USERS.DAT"), records, every, {"ONE PER BLOCK", "EVERYWHERE", 20});

    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run, 120000), 0);
    EXPECT_TRUE(hasText(run.screen, 10, 27, "# Found = 1024  % of Users: 0"));
    EXPECT_LT(bytesFromProgram(run), size_t(64 * 1024));

    // Replay what the terminal was sent and read row 10 between frames. A
    // frame places the cursor ever further right and down; a placement back
    // up or left starts the next one.
    TerminalScreen replay;
    openScreen(replay, 25, 80);
    std::vector<long> counts;
    int lastPlace = 0;
    for (std::string_view piece : piecesAtEscapes(run.screen.received)) {
        int row = 0, column = 0;
        char end = 0;
        std::string text(piece);
        bool placement = std::sscanf(text.c_str(), "\x1b[%d;%d%c", &row, &column, &end) == 3 && end == 'H';
        if (placement && row * 100 + column <= lastPlace && hasText(replay, 10, 43, "% of Users:")) {
            long count = std::stol(rowText(replay, 10).substr(36, 6));
            if (counts.empty() || counts.back() != count) counts.push_back(count);
            EXPECT_EQ(trimmed(rowText(replay, 10).substr(53, 5)), "0");
        }
        if (placement) lastPlace = row * 100 + column;
        feedScreen(replay, piece);
    }
    long last = std::stol(rowText(replay, 10).substr(36, 6));
    if (counts.empty() || counts.back() != last) counts.push_back(last);
    ASSERT_FALSE(counts.empty());
    EXPECT_GT(counts.size(), 2u) << "the counts did not visibly run up";
    for (size_t i = 1; i < counts.size(); ++i) EXPECT_GT(counts[i], counts[i - 1]);
    EXPECT_EQ(counts.back(), 1024);
    EXPECT_EQ(readFile(board.file("B.BBS")).size(), 459u + 150 * 68);
}

TEST(BulletinRun, CtrlCDuringTheScanLeavesTheMatchListsOfTheRecordsFinished) {
    ScratchDir board;
    BoardConfig config;
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("BULLET8.BBS"), "yesterday's bulletin\r\n");
    writeSparseUserFile(board.file("USERS.DAT"), uint64_t(1) << 24, 4096, {"ONE PER BLOCK", "EVERYWHERE", 20});

    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    ASSERT_TRUE(waitForText(run, 10, 27, "# Found =")) << screenText(run.screen);
    sendKeys(run, "\x03");
    ASSERT_TRUE(waitForText(run, 8, 1, "*Break*")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 130);

    // The screen shows the counts of the records finished; the names file holds their names.
    std::string count = trimmed(rowText(run.screen, 10).substr(36, 6));
    ASSERT_FALSE(count.empty());
    std::string names = readFile(board.file("kudomat1.dat"));
    size_t lines = 0;
    for (size_t at = names.find("\"ONE PER BLOCK\"\r\n"); at != std::string::npos;
         at = names.find("\"ONE PER BLOCK\"\r\n", at + 1))
        ++lines;
    EXPECT_EQ(names.size(), lines * 17) << "nothing but whole lines";
    EXPECT_EQ(std::to_string(lines), count);
    EXPECT_LT(lines, 4096u) << "the break came before the scan was over";
    EXPECT_EQ(readFile(board.file("kudomat2.dat")).size(), lines * 14);
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), "yesterday's bulletin\r\n");
    EXPECT_FALSE(fileExists(board.file("BULLET8.ANS")));
}

}  // namespace
