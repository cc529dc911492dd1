// What the manual page promises a SysOp where no other case would notice a
// change: a Ctrl+C during the MONO bulletin leaves the ANSI one as it was,
// every replaced file is on the device before its new name is, and a run
// waits 10 seconds for another run's directory before it gives up.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};
const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
const std::string oldPlain = "OLD MONO\r\n", oldAnsi = "OLD ANSI\r\n";

void makeBoard(const ScratchDir& board) {
    writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    writeFile(board.file("BULLET8.BBS"), oldPlain);
    writeFile(board.file("BULLET8.ANS"), oldAnsi);
}

// A break while the MONO bulletin is written lets that one finish (or keeps
// it old), and the run ends before the ANSI bulletin is touched.
TEST(Promises, CtrlCDuringTheMonoBulletinKeepsTheAnsiBulletin) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the moment cannot be caught";
    ScratchDir board;
    makeBoard(board);
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
    ASSERT_TRUE(holdAt(run, {CallKind::writing, "/BULLET8.BBS.new"}));
    releaseProgram(run, SIGINT);  // as Ctrl+C would, noticed once the bulletin is done
    EXPECT_EQ(hitAnyKeyAfterBreak(run), 130) << screenText(run.screen);
    expectTerminalGivenBack(run);
    const std::string plain = readFile(board.file("BULLET8.BBS"));
    if (plain != oldPlain) {
        EXPECT_EQ(plain, expectedPlainBulletin(BoardConfig{}, listed));
    }
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), oldAnsi);
    EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
}

// The system calls of one whole run (bulletins) or setup, each line as strace
// writes it with the paths of the descriptors shown.
std::vector<std::string> tracedCalls(ProgramRun& run, const std::string& log) {
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    std::vector<std::string> lines;
    std::istringstream in(readFile(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

RunOptions underStrace(RunOptions options, const std::string& log, std::vector<std::string> programArgs) {
    options.args = {"-f",           "-qq", "-y", "-o", log, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                    options.program};
    for (std::string& arg : programArgs) options.args.push_back(arg);
    options.program = "/usr/bin/strace";
    // The sanitizer build's leak check cannot work under a tracer.
    options.extraEnvironment.push_back("ASAN_OPTIONS=detect_leaks=0");
    return options;
}

// For each file that a run replaces: its temporary is synced before the
// rename gives it the file's name, and the directory after, so that a crash
// just after the run leaves the old file or the whole new one, never an
// empty one.
void expectSyncedAroundEachRename(const std::vector<std::string>& calls, const std::vector<std::string>& targets) {
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        const std::regex rename("rename(at2?)?\\(.*\"(" + target + "\\.new-[^\"]*)\".*\"" + target + "\".*\\) = 0");
        int renamedAt = -1;
        std::string temporary;
        for (size_t i = 0; i < calls.size(); ++i) {
            std::smatch found;
            if (std::regex_search(calls[i], found, rename)) {
                renamedAt = int(i);
                temporary = found[2];
            }
        }
        ASSERT_GE(renamedAt, 0) << "no rename to " << target;
        bool fileSynced = false, directorySynced = false;
        for (int i = 0; i < renamedAt; ++i)
            if (calls[i].find("sync(") != std::string::npos &&
                calls[i].find("/" + temporary + ">") != std::string::npos &&
                calls[i].find(") = 0") != std::string::npos)
                fileSynced = true;
        for (size_t i = size_t(renamedAt) + 1; i < calls.size(); ++i)
            if (calls[i].find("sync(") != std::string::npos && calls[i].find(") = 0") != std::string::npos &&
                calls[i].find(".new-") == std::string::npos)
                directorySynced = true;
        EXPECT_TRUE(fileSynced) << "the temporary " << temporary << " was renamed before it was synced";
        EXPECT_TRUE(directorySynced) << "the directory was not synced after the rename";
    }
}

TEST(Promises, EveryReplacedFileIsSyncedBeforeItsRename) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: strace cannot follow the program";
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace to see the order of the calls";
    ScratchDir board;
    makeBoard(board);
    const std::string log = board.path + ".calls";
    {
        ProgramRun run;
        startProgram(run, underStrace(kudomaticIn(board.path), log, {}));
        expectSyncedAroundEachRename(tracedCalls(run, log), {"BULLET8.BBS", "BULLET8.ANS"});
    }
    {
        ProgramRun setup;
        RunOptions options = underStrace(kudomaticIn(board.path), log, {"SETUP"});
        options.input = Input::pipe;
        startProgram(setup, options);
        sendKeys(setup, "BBS\nSYSOP\nUSERS.DAT\nBULLET8.BBS\nBULLET8.ANS\nONE\nTWO\n20\n0\n0\n");
        closeInput(setup);
        expectSyncedAroundEachRename(tracedCalls(setup, log), {"kudomat.cfg"});
    }
    ::unlink(log.c_str());
}

// The manual page says 10 seconds. The run's own clock starts no sooner
// than this test's, so a run still waiting 9.5 seconds after it was started
// cannot have been given a shorter wait, however slow the machine.
TEST(Promises, ARunWaitsTenSecondsForAnotherRunsDirectory) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the holder cannot be held";
    ScratchDir board;
    makeBoard(board);
    ProgramRun holder;
    ASSERT_TRUE(startHeld(holder, kudomaticIn(board.path)));
    ASSERT_TRUE(holdAt(holder, {CallKind::opening, "kudomat2.dat"}));
    ProgramRun second;
    startProgram(second, kudomaticIn(board.path));
    EXPECT_FALSE(waitForText(second, 13, 18, "ERROR:", 9500)) << "gave up within 9.5 s";
    ASSERT_TRUE(waitForText(second, 13, 18, "ERROR:", 3 * patientMs)) << screenText(second.screen);
    EXPECT_EQ(pressKeyUntilExit(second, " "), 1);
    expectErrorScreen(second, "Another Kudomatic run is using this directory");
    releaseProgram(holder);
    EXPECT_EQ(waitForExit(holder), 0) << screenText(holder.screen);
}

}  // namespace
