// The keyboard break of both modes, with a second Ctrl+C or a signal at each
// moment of it: typed twice at once, within the short delay after "Hit any
// key to return to system" (thrown away with the keys typed then), and
// while the one key is awaited (that key). A second Ctrl+C is never more
// than a key; SIGTERM and SIGHUP end the program by their signal. Every end
// gives the terminal back as it was found.
#include <gtest/gtest.h>
#include <signal.h>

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

const BoardUser everywhere = {"ONE PER BLOCK", "EVERYWHERE", 20};

// Where the first Ctrl+C comes.
enum class Mode { errorScreen, scan, setupQuestion };

// Where the second comes.
enum class Phase { atOnce, withinTheDelay, whileTheKeyIsAwaited };

struct Second {
    const char* what;
    Phase phase;
    const char* keys;  // typed, or
    int signal;        // sent
};

const Second seconds[] = {
    {"Ctrl+C typed twice at once", Phase::atOnce, "\x03", 0},
    {"Ctrl+C typed within the delay", Phase::withinTheDelay, "\x03", 0},
    {"SIGINT within the delay", Phase::withinTheDelay, "", SIGINT},
    {"SIGTERM within the delay", Phase::withinTheDelay, "", SIGTERM},
    {"Ctrl+C typed while the key is awaited", Phase::whileTheKeyIsAwaited, "\x03", 0},
    {"SIGINT while the key is awaited", Phase::whileTheKeyIsAwaited, "", SIGINT},
    {"SIGHUP while the key is awaited", Phase::whileTheKeyIsAwaited, "", SIGHUP},
    {"SIGTERM while the key is awaited", Phase::whileTheKeyIsAwaited, "", SIGTERM},
};

const char* modeName(Mode mode) {
    return mode == Mode::errorScreen ? "on the error screen"
           : mode == Mode::scan      ? "during the scan"
                                     : "at a setup question";
}

// Once this shows, the next wait for a key without a time limit is the
// break's own (a setup question waits the same way, before the break).
bool waitForBreakShown(ProgramRun& run) { return waitForText(run, 0, 1, "Hit any key to return to system"); }

// Starts the program and breaks it off once, as the user would, and holds it
// right after it has shown "Hit any key to return to system" when asked.
// With `twice`, a second Ctrl+C follows the first at once.
bool breakOnce(ProgramRun& run, const ScratchDir& board, Mode mode, bool twice, bool holdAfterward) {
    if (mode == Mode::scan) {
        writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
        writeSparseUserFile(board.file("USERS.DAT"), uint64_t(1) << 22, 4096, everywhere);
        if (!startHeld(run, kudomaticIn(board.path)) || !holdAt(run, {CallKind::reading, "/USERS.DAT", 300}))
            return false;
        sendSignal(run, SIGINT);  // as Ctrl+C would, and noticed as the scan goes on
        if (!holdAfterward) {
            releaseProgram(run);
            if (twice) sendKeys(run, "\x03");
            return waitForBreakShown(run);
        }
    } else {
        if (mode == Mode::errorScreen) {
            startProgram(run, kudomaticIn(board.path));
            if (!waitForText(run, 15, 18, "Cannot open kudomat.cfg")) return false;
        } else {
            startSetup(run, board.path);
            if (!waitForQuestion(run, 1) || !waitForCursorVisible(run, true)) return false;
        }
        if (!holdAfterward) {
            sendKeys(run, twice ? "\x03\x03" : "\x03");
            return waitForBreakShown(run);
        }
        if (!holdNow(run)) return false;
        sendKeys(run, "\x03");
    }
    // Frame by frame until the one that asks for the key.
    while (!hasText(run.screen, 0, 1, "Hit any key to return to system")) {
        if (!holdAt(run, {CallKind::writing, "/dev/pts/"})) return false;
        readOutputFor(run, 20);
    }
    return true;
}

void PrintTo(Mode mode, std::ostream* out) { *out << "the first break " << modeName(mode); }
void PrintTo(const Second& second, std::ostream* out) { *out << second.what; }

class ASecondCtrlCOrASignalAtEachMomentOfTheBreak : public testing::TestWithParam<std::tuple<Mode, Second>> {};

TEST_P(ASecondCtrlCOrASignalAtEachMomentOfTheBreak, IsNoMoreThanAKeyOrEndsTheProgramByItsSignal) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the moments cannot be caught";
    const auto& [mode, second] = GetParam();
    ScratchDir board;
    ProgramRun run;
    bool withinTheDelay = second.phase == Phase::withinTheDelay;
    ASSERT_TRUE(breakOnce(run, board, mode, second.phase == Phase::atOnce, withinTheDelay)) << screenText(run.screen);
    if (withinTheDelay) {
        sendKeys(run, second.keys);
        releaseProgram(run, second.signal);
    } else if (second.phase == Phase::whileTheKeyIsAwaited) {
        ASSERT_TRUE(waitForKeyWait(run)) << screenText(run.screen);
        sendKeys(run, second.keys);
        if (second.signal) sendSignal(run, second.signal);
    }
    int status;
    if (second.signal == SIGTERM || second.signal == SIGHUP) {
        status = waitForExit(run);
        EXPECT_EQ(status, 128 + second.signal);
    } else if (second.phase == Phase::whileTheKeyIsAwaited) {
        status = waitForExit(run);
        EXPECT_EQ(status, 130) << "the second Ctrl+C is the key awaited";
    } else {
        EXPECT_TRUE(waitForKeyWait(run)) << "the second Ctrl+C was thrown away:\n" << screenText(run.screen);
        sendKeys(run, "x");
        status = waitForExit(run);
        EXPECT_EQ(status, 130) << "a key ends the wait";
    }
    EXPECT_FALSE(hasText(run.screen, 0, 0, "terminate")) << screenText(run.screen);
    EXPECT_TRUE(hasText(run.screen, 0, 0, "*Break*")) << screenText(run.screen);
    EXPECT_TRUE(hasText(run.screen, 0, 1, "Hit any key to return to system")) << screenText(run.screen);
    expectTerminalGivenBack(run);
    if (mode != Mode::scan) {
        EXPECT_EQ(fileNames(board.path), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    KeyboardBreak, ASecondCtrlCOrASignalAtEachMomentOfTheBreak,
    testing::Combine(testing::Values(Mode::errorScreen, Mode::scan, Mode::setupQuestion), testing::ValuesIn(seconds)),
    [](const testing::TestParamInfo<ASecondCtrlCOrASignalAtEachMomentOfTheBreak::ParamType>& each) {
        return caseName(modeName(std::get<0>(each.param))) + "_" + caseName(std::get<1>(each.param).what);
    });

}  // namespace
