// SIGINT, SIGTERM and SIGHUP at each step of both modes, and a terminal that
// goes away. A termination request or a hang-up ends the run at once and
// leaves the files as a failure would: the match lists hold every line of
// the records finished, no temporary file stays behind, the old bulletins
// and the old kudomat.cfg are whole; the terminal is given back, and the
// program ends by the signal. Ctrl+C is the keyboard break, exit status 130.
// Each moment is caught exactly by holding the program at a system call.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/case_name.h"
#include "support/scratch_dir.h"

namespace {

const std::string oldPlain = "yesterday's MONO bulletin\r\n";
const std::string oldAnsi = "yesterday's ANSI bulletin\r\n";
const std::string oldConfig = configBytes(BoardConfig{});
const BoardUser everywhere = {"ONE PER BLOCK", "EVERYWHERE", 20};
constexpr uint64_t boardRecords = uint64_t(1) << 22;  // a scan of a good part of a second
constexpr uint64_t oneUserEvery = 4096;               // one match in every block the scan reads
constexpr size_t allMatches = boardRecords / oneUserEvery;

// A board whose run takes long enough to be broken off in the middle of its scan.
void makeBoard(const ScratchDir& board) {
    writeFile(board.file("kudomat.cfg"), oldConfig);
    writeSparseUserFile(board.file("USERS.DAT"), boardRecords, oneUserEvery, everywhere);
    writeFile(board.file("BULLET8.BBS"), oldPlain);
    writeFile(board.file("BULLET8.ANS"), oldAnsi);
}

std::vector<BulletinRow> listedRows() {
    std::vector<BulletinRow> rows;
    for (int slot = 1; slot <= 150; ++slot) rows.push_back({slot, everywhere.name, everywhere.city});
    return rows;
}

// Where a run of the board was when the signal came.
enum class Stage { beforeScan, duringScan, afterScan };

struct Step {
    const char* what;
    CallPoint point;
    Stage stage;
    bool lastStep = false;  // a break noticed after it is too late to stop anything
};

const Step bulletinRunSteps[] = {
    {"loading kudomat.cfg", {CallKind::opening, "kudomat.cfg"}, Stage::beforeScan},
    {"opening the user file", {CallKind::opening, "USERS.DAT"}, Stage::duringScan},
    {"in the middle of the scan", {CallKind::reading, "/USERS.DAT", 300}, Stage::duringScan},
    {"the match lists written whole", {CallKind::writing, "/kudomat2.dat"}, Stage::afterScan},
    {"writing the MONO bulletin", {CallKind::opening, "BULLET8.BBS.new-"}, Stage::afterScan},
    {"writing the ANSI bulletin", {CallKind::opening, "BULLET8.ANS.new-"}, Stage::afterScan},
    {"after the ANSI bulletin is in place", {CallKind::renaming, "BULLET8.ANS.new-"}, Stage::afterScan},
    // The first removal of kudomat1.dat is of leftovers, at the start of the scan.
    {"removing the match lists", {CallKind::removing, "kudomat1.dat", 2}, Stage::afterScan, true},
};

std::string signalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "?";
}

// The files of the board after a run that ended at the given stage.
void expectBoardFiles(const ScratchDir& board, Stage stage) {
    EXPECT_EQ(readFile(board.file("kudomat.cfg")), oldConfig);
    EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
    BoardConfig config;
    std::string plain = readFile(board.file("BULLET8.BBS")), ansi = readFile(board.file("BULLET8.ANS"));
    bool plainIsNew = plain == expectedPlainBulletin(config, listedRows());
    bool ansiIsNew = ansi == expectedAnsiBulletin(config, listedRows());
    EXPECT_TRUE(plainIsNew || plain == oldPlain) << "the MONO bulletin is the old one or the whole new one";
    EXPECT_TRUE(ansiIsNew || ansi == oldAnsi) << "the ANSI bulletin is the old one or the whole new one";
    EXPECT_TRUE(plainIsNew || !ansiIsNew) << "the ANSI bulletin is written after the MONO one";

    bool names = fileExists(board.file("kudomat1.dat")), cities = fileExists(board.file("kudomat2.dat"));
    if (stage == Stage::beforeScan) {
        EXPECT_FALSE(names || cities) << "no match list before the scan";
        EXPECT_EQ(plain, oldPlain);
        EXPECT_EQ(ansi, oldAnsi);
        return;
    }
    if (stage == Stage::duringScan) {
        EXPECT_EQ(plain, oldPlain);
        EXPECT_EQ(ansi, oldAnsi);
    }
    if (!names && !cities) {
        EXPECT_TRUE(plainIsNew && ansiIsNew) << "the match lists go only after both bulletins";
        return;
    }
    std::vector<std::string> nameLines, cityLines;
    ASSERT_TRUE(names && cities);
    ASSERT_TRUE(matchListLines(board.file("kudomat1.dat"), nameLines)) << "names file: whole lines only";
    ASSERT_TRUE(matchListLines(board.file("kudomat2.dat"), cityLines)) << "cities file: whole lines only";
    EXPECT_EQ(nameLines.size(), cityLines.size());
    for (const std::string& name : nameLines) EXPECT_EQ(name, everywhere.name);
    if (stage == Stage::afterScan) {
        EXPECT_EQ(nameLines.size(), allMatches) << "the scan was over";
    } else {
        EXPECT_GT(nameLines.size(), 0u) << "the lines of the records finished are written";
        EXPECT_LT(nameLines.size(), allMatches) << "the scan was broken off";
    }
}

// The count of row 10 ("# Found = n"), as the status screen left it.
std::string countShown(const ProgramRun& run) {
    std::string row = rowText(run.screen, 10);
    std::string count = row.size() > 36 ? row.substr(36, 6) : "";
    count.erase(count.find_last_not_of(' ') + 1);
    return count;
}

void PrintTo(const Step& step, std::ostream* out) { *out << step.what; }

class AtEachStepOfTheBulletinRun : public testing::TestWithParam<std::tuple<Step, int>> {};

TEST_P(AtEachStepOfTheBulletinRun, TheRunEndsWithEveryFileOldOrWhole) {
    SKIP_WITHOUT_TRACING();
    const auto& [step, signal] = GetParam();
    ScratchDir board;
    makeBoard(board);
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
    ASSERT_TRUE(holdAt(run, step.point));
    releaseProgram(run, signal);
    if (signal == SIGINT) {
        // The key once the break waits for it (unless the run ends first).
        if (waitForKeyWait(run)) sendKeys(run, " ");
        int status = waitForExit(run);
        if (step.lastStep) {
            EXPECT_TRUE(status == 130 || status == 0) << status;
        } else {
            EXPECT_EQ(status, 130);
            EXPECT_TRUE(hasText(run.screen, 0, 0, "*Break*")) << screenText(run.screen);
        }
    } else {
        EXPECT_EQ(waitForExit(run), 128 + signal) << screenText(run.screen);
        EXPECT_TRUE(hasText(run.screen, 1, 18, "Kudomatic 1.0")) << "the last screen stays";
    }
    expectTerminalGivenBack(run);
    expectBoardFiles(board, step.stage);
    if (step.stage == Stage::duringScan && fileExists(board.file("kudomat1.dat"))) {
        std::vector<std::string> lines;
        matchListLines(board.file("kudomat1.dat"), lines);
        EXPECT_EQ(countShown(run), std::to_string(lines.size())) << "the screen counts what was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, AtEachStepOfTheBulletinRun,
                         testing::Combine(testing::ValuesIn(bulletinRunSteps),
                                          testing::Values(SIGTERM, SIGHUP, SIGINT)),
                         [](const testing::TestParamInfo<AtEachStepOfTheBulletinRun::ParamType>& each) {
                             return signalName(std::get<1>(each.param)) + "_" + caseName(std::get<0>(each.param).what);
                         });

// A board whose user file is missing: the run waits on the error screen.
TEST(Signals, OnTheErrorScreen) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalName(signal));
        ScratchDir board;
        BoardConfig config;
        config.userFilePath = "GONE.DAT";
        writeFile(board.file("kudomat.cfg"), configBytes(config));
        ProgramRun run;
        startProgram(run, kudomaticIn(board.path));
        ASSERT_TRUE(waitForText(run, 15, 18, "Cannot open user file GONE.DAT")) << screenText(run.screen);
        sendSignal(run, signal);
        if (signal == SIGINT) {
            EXPECT_EQ(pressKeyUntilExit(run, " "), 130);
        } else {
            EXPECT_EQ(waitForExit(run), 128 + signal);
            expectErrorScreen(run, "Cannot open user file GONE.DAT");
        }
        expectTerminalGivenBack(run);
        EXPECT_EQ(fileNames(board.path), std::vector<std::string>{"kudomat.cfg"});
    }
}

TEST(Signals, WhileTheBreakWaitsForAKey) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalName(signal));
        ScratchDir board;
        makeBoard(board);
        ProgramRun run;
        startProgram(run, kudomaticIn(board.path));
        ASSERT_TRUE(waitForText(run, 10, 27, "# Found =")) << screenText(run.screen);
        sendKeys(run, "\x03");
        ASSERT_TRUE(waitForText(run, 0, 0, "Hit any key to return to system")) << screenText(run.screen);
        sendSignal(run, signal);
        EXPECT_EQ(waitForExit(run), 128 + signal);
        expectTerminalGivenBack(run);
        expectBoardFiles(board, Stage::duringScan);
    }
}

TEST(Signals, AtEachQuestionOfSetup) {
    for (int question : {1, 5, 8, 10}) {
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(signalName(signal) + " at question " + std::to_string(question));
            ScratchDir board;
            writeFile(board.file("kudomat.cfg"), oldConfig);
            ProgramRun run;
            startSetup(run, board.path);
            for (int n = 1; n < question; ++n) answer(run, n, n < 8 ? "new" : "1");
            ASSERT_TRUE(waitForQuestion(run, question));
            sendKeys(run, "12");
            ASSERT_TRUE(waitForText(run, answerRowOf(question), answerColumnOf(question), "12"));
            sendSignal(run, signal);
            if (signal == SIGINT) {
                EXPECT_EQ(hitAnyKeyAfterBreak(run), 130);
            } else {
                EXPECT_EQ(waitForExit(run), 128 + signal);
                EXPECT_TRUE(hasText(run.screen, answerRowOf(question), answerColumnOf(question), "12"))
                    << "the question stays on the screen";
            }
            expectTerminalGivenBack(run);
            EXPECT_EQ(readFile(board.file("kudomat.cfg")), oldConfig);
            EXPECT_EQ(fileNames(board.path), std::vector<std::string>{"kudomat.cfg"});
        }
    }
}

const ConfigAnswers newAnswers = {{"new", "new", "new", "new", "new", "new", "new"}, {1, 1, 1}};

TEST(Signals, WhileSetupReplacesKudomatCfg) {
    SKIP_WITHOUT_TRACING();
    const CallPoint points[] = {{CallKind::opening, "kudomat.cfg.new-"}, {CallKind::renaming, "kudomat.cfg.new-"}};
    for (const CallPoint& point : points) {
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(signalName(signal) + " after a call on " + point.pathPart +
                         (point.kind == CallKind::opening ? " (opening)" : " (renaming)"));
            ScratchDir board;
            writeFile(board.file("kudomat.cfg"), oldConfig);
            ProgramRun run;
            startSetup(run, board.path);
            for (int n = 1; n < 10; ++n) answer(run, n, n < 8 ? "new" : "1");
            ASSERT_TRUE(waitForQuestion(run, 10));
            ASSERT_TRUE(holdNow(run));  // before the last answer is in
            sendKeys(run, "1\r");
            ASSERT_TRUE(holdAt(run, point));
            releaseProgram(run, signal);
            int status = signal == SIGINT ? pressKeyUntilExit(run, " ") : waitForExit(run);
            if (signal == SIGINT) {
                EXPECT_TRUE(status == 0 || status == 130) << status;
            } else {
                EXPECT_EQ(status, 128 + signal);
            }
            expectTerminalGivenBack(run);
            std::string config = readFile(board.file("kudomat.cfg"));
            EXPECT_TRUE(config == oldConfig || config == configBytes(newAnswers)) << "old or whole new";
            if (point.kind == CallKind::renaming) {
                EXPECT_EQ(config, configBytes(newAnswers)) << "in place before the signal";
            }
            EXPECT_EQ(fileNames(board.path), std::vector<std::string>{"kudomat.cfg"});
        }
    }
}

// The terminal itself goes away (the window is closed, the line drops): the
// program gets SIGHUP from the system, and its screen can no longer be written.
TEST(Signals, TheTerminalGoesAwayDuringTheScan) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    makeBoard(board);
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
    ASSERT_TRUE(holdAt(run, {CallKind::reading, "/USERS.DAT", 100}));
    run.master.reset();
    run.outputEnded = true;
    releaseProgram(run);
    EXPECT_EQ(waitForExit(run), 128 + SIGHUP);
    expectBoardFiles(board, Stage::duringScan);
}

// From a shell that goes with the terminal, the hang-up comes twice: once
// passed on by the shell, once from the system as the shell ends. The second
// one, here while the match lists are being written out, changes nothing.
TEST(Signals, AHangUpThatComesTwice) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    makeBoard(board);
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
    ASSERT_TRUE(holdAt(run, {CallKind::reading, "/USERS.DAT", 100}));
    sendSignal(run, SIGHUP);  // it arrives as the program goes on, still held at its next stop
    ASSERT_TRUE(holdAt(run, {CallKind::writing, "/kudomat2.dat"}));
    releaseProgram(run, SIGHUP);
    EXPECT_EQ(waitForExit(run), 128 + SIGHUP);
    expectTerminalGivenBack(run);
    expectBoardFiles(board, Stage::duringScan);
}

TEST(Signals, TheTerminalGoesAwayAtAQuestion) {
    ScratchDir board;
    writeFile(board.file("kudomat.cfg"), oldConfig);
    ProgramRun run;
    startSetup(run, board.path);
    answer(run, 1, "new");
    ASSERT_TRUE(waitForQuestion(run, 2));
    run.master.reset();
    run.outputEnded = true;
    EXPECT_EQ(waitForExit(run), 128 + SIGHUP);
    EXPECT_EQ(readFile(board.file("kudomat.cfg")), oldConfig);
    EXPECT_EQ(fileNames(board.path), std::vector<std::string>{"kudomat.cfg"});
}

}  // namespace
