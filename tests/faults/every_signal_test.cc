// Every signal that would end the program, at each moment of a run where it
// may come: the scan, a bulletin being written, the error screen's pause, a
// setup question, setup saving kudomat.cfg. Whatever the signal, the
// terminal is handed back (its modes, the cursor shown, colours and cursor
// shape reset), no temporary file stays behind, the bulletins and
// kudomat.cfg are old or new and whole, and the program ends by that same
// signal. A signal the caller left ignored stays ignored; the limits on file
// size and CPU time end the run as a failure and as a signal would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <vterm.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/sanitizer_build.h"
#include "support/scratch_dir.h"

namespace {

const std::string oldPlain = "yesterday's MONO bulletin\r\n";
const std::string oldAnsi = "yesterday's ANSI bulletin\r\n";
const std::string oldConfig = configBytes(BoardConfig{});
const BoardUser member = {"JANE DOE", "SPRINGFIELD", 20};
constexpr uint64_t largestRecords = uint64_t(1) << 24;  // the most a user file may hold
const ConfigAnswers newAnswers = {{"new", "new", "new", "new", "new", "new", "new"}, {1, 1, 1}};

// Signals whose end may leave a core file: none is wanted in a board directory.
void noCoreFiles() {
    rlimit none{0, 0};
    getrlimit(RLIMIT_CORE, &none);
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
}

void makeBoard(const ScratchDir& board, const std::vector<BoardUser>& users = {member}) {
    writeFile(board.file("kudomat.cfg"), oldConfig);
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    writeFile(board.file("BULLET8.BBS"), oldPlain);
    writeFile(board.file("BULLET8.ANS"), oldAnsi);
}

// The last of the escape sequences that end with `final` (after any
// intermediate bytes), or "" when there is none.
std::string lastSequenceEndingIn(const std::string& bytes, const std::string& final) {
    std::string last;
    for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        size_t end = bytes.find_first_not_of("0123456789;:? ", at + 2);
        if (end == std::string::npos) break;
        std::string sequence = bytes.substr(at, end + 1 - at);
        if (sequence.size() >= final.size() + 2 &&
            sequence.compare(sequence.size() - final.size(), final.size(), final) == 0)
            last = sequence;
    }
    return last;
}

// The terminal as the shell needs it back: its modes as found (echo and
// canonical input among them), and the screen's last word on colours,
// cursor and cursor shape a reset.
void expectTerminalSane(const ProgramRun& run) {
    expectTerminalGivenBack(run);
    const std::string& bytes = run.screen.received;
    std::vector<std::string> colours = sgrParameters(bytes);
    ASSERT_FALSE(colours.empty());
    EXPECT_TRUE(colours.back() == "0" || colours.back().empty()) << "last colours set: " << colours.back();
    size_t shown = bytes.rfind("\x1b[?25h"), hidden = bytes.rfind("\x1b[?25l");
    ASSERT_NE(shown, std::string::npos) << "the cursor is shown";
    EXPECT_TRUE(hidden == std::string::npos || hidden < shown) << "the cursor is shown after it was last hidden";
    std::string shape = lastSequenceEndingIn(bytes, " q");
    EXPECT_TRUE(shape.empty() || shape == "\x1b[0 q") << "last cursor shape sent: " << shape.substr(1);
    EXPECT_EQ(run.screen.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK) << "the terminal's own cursor shape";
}

void expectFilesOldOrWhole(const ScratchDir& board, const std::string& configBefore) {
    EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
    std::string config = readFile(board.file("kudomat.cfg"));
    EXPECT_TRUE(config == configBefore || config == configBytes(newAnswers)) << "kudomat.cfg old or whole new";
    if (!fileExists(board.file("BULLET8.BBS"))) return;  // a setup board
    std::vector<BulletinRow> rows = {{1, member.name, member.city}};
    std::string plain = readFile(board.file("BULLET8.BBS")), ansi = readFile(board.file("BULLET8.ANS"));
    EXPECT_TRUE(plain == oldPlain || plain == expectedPlainBulletin(BoardConfig{}, rows)) << "MONO old or whole new";
    EXPECT_TRUE(ansi == oldAnsi || ansi == expectedAnsiBulletin(BoardConfig{}, rows)) << "ANSI old or whole new";
}

enum class Moment { midScan, writingBulletin, errorScreen, setupQuestion, setupSaving };

const char* nameOf(Moment moment) {
    switch (moment) {
        case Moment::midScan: return "MidScan";
        case Moment::writingBulletin: return "WritingABulletin";
        case Moment::errorScreen: return "OnTheErrorScreen";
        case Moment::setupQuestion: return "AtASetupQuestion";
        case Moment::setupSaving: return "WhileSetupSaves";
    }
    return "?";
}

struct EndingSignal {
    int number;
    const char* name;
    bool fault;  // cannot unwind: its handler gives everything back, then the default action
};

const EndingSignal endingSignals[] = {
    {SIGQUIT, "SIGQUIT", false}, {SIGUSR1, "SIGUSR1", false},     {SIGUSR2, "SIGUSR2", false},
    {SIGALRM, "SIGALRM", false}, {SIGVTALRM, "SIGVTALRM", false}, {SIGPROF, "SIGPROF", false},
    {SIGPWR, "SIGPWR", false},   {SIGSTKFLT, "SIGSTKFLT", false}, {SIGXCPU, "SIGXCPU", false},
    {SIGXFSZ, "SIGXFSZ", false}, {SIGPOLL, "SIGPOLL", false},     {0, "SIGRTMIN", false},
    {SIGSYS, "SIGSYS", true},    {SIGSEGV, "SIGSEGV", true},      {SIGBUS, "SIGBUS", true},
    {SIGABRT, "SIGABRT", true},  {SIGILL, "SIGILL", true},        {SIGFPE, "SIGFPE", true},
    {SIGTRAP, "SIGTRAP", true},
};

// For the test's name in a failure's report.
void PrintTo(const EndingSignal& signal, std::ostream* out) { *out << signal.name; }
void PrintTo(Moment moment, std::ostream* out) { *out << nameOf(moment); }

int numberOf(const EndingSignal& signal) { return signal.number != 0 ? signal.number : SIGRTMIN; }

class EverySignal : public testing::TestWithParam<std::tuple<EndingSignal, Moment>> {};

TEST_P(EverySignal, EndsTheRunByItselfWithEverythingGivenBack) {
    auto [endingSignal, moment] = GetParam();
    int signal = numberOf(endingSignal);
    bool held = moment == Moment::midScan || moment == Moment::writingBulletin || moment == Moment::setupSaving;
    if (held && !tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the moment cannot be caught";
    noCoreFiles();
    ScratchDir board;
    std::string configBefore = oldConfig;
    ProgramRun run;
    switch (moment) {
        case Moment::midScan:
        case Moment::writingBulletin:
            makeBoard(board);
            ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
            ASSERT_TRUE(holdAt(run, moment == Moment::midScan ? CallPoint{CallKind::reading, "/USERS.DAT"}
                                                              : CallPoint{CallKind::opening, "BULLET8.BBS.new-"}));
            releaseProgram(run, signal);
            break;
        case Moment::errorScreen: {
            BoardConfig config;
            config.userFilePath = "GONE.DAT";
            configBefore = configBytes(config);
            writeFile(board.file("kudomat.cfg"), configBefore);
            startProgram(run, kudomaticIn(board.path));
            ASSERT_TRUE(waitForText(run, 15, 18, "Cannot open user file GONE.DAT")) << screenText(run.screen);
            sendSignal(run, signal);
            break;
        }
        case Moment::setupQuestion:
            writeFile(board.file("kudomat.cfg"), oldConfig);
            startSetup(run, board.path);
            answer(run, 1, "new");
            ASSERT_TRUE(waitForQuestion(run, 2));
            sendKeys(run, "12");
            ASSERT_TRUE(waitForText(run, answerRowOf(2), answerColumnOf(2), "12"));
            sendSignal(run, signal);
            break;
        case Moment::setupSaving:
            writeFile(board.file("kudomat.cfg"), oldConfig);
            startSetup(run, board.path);
            for (int n = 1; n < 10; ++n) answer(run, n, n < 8 ? "new" : "1");
            ASSERT_TRUE(waitForQuestion(run, 10));
            ASSERT_TRUE(holdNow(run));  // before the last answer is in
            sendKeys(run, "1\r");
            // Just made: the temporary's first moment.
            ASSERT_TRUE(holdAt(run, {CallKind::opening, "kudomat.cfg.new-"}));
            releaseProgram(run, signal);
            break;
    }
    EXPECT_EQ(waitForExit(run), 128 + signal) << screenText(run.screen);
    EXPECT_TRUE(run.killedBySignal) << "ended by the signal itself, not by an exit status";
    expectTerminalSane(run);
    expectFilesOldOrWhole(board, configBefore);
    if (moment == Moment::midScan || moment == Moment::writingBulletin) {
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain) << "the run ended before its bulletins";
        EXPECT_EQ(readFile(board.file("BULLET8.ANS")), oldAnsi);
    }
    if (moment == Moment::setupQuestion) {
        EXPECT_EQ(readFile(board.file("kudomat.cfg")), oldConfig);
    }
    if (moment == Moment::setupQuestion || moment == Moment::setupSaving) {
        EXPECT_EQ(fileNames(board.path), std::vector<std::string>{"kudomat.cfg"});
    }
}

INSTANTIATE_TEST_SUITE_P(AtEachMoment, EverySignal,
                         testing::Combine(testing::ValuesIn(endingSignals),
                                          testing::Values(Moment::midScan, Moment::writingBulletin, Moment::errorScreen,
                                                          Moment::setupQuestion, Moment::setupSaving)),
                         [](const testing::TestParamInfo<EverySignal::ParamType>& each) {
                             return std::string(std::get<0>(each.param).name) + "_" + nameOf(std::get<1>(each.param));
                         });

// A fault of the program's own (not a signal sent) while a bulletin's
// temporary file exists: the terminal is handed back and the temporary
// removed before the fault takes its course. In the sanitizer build the
// sanitizer's report follows, which ends by SIGABRT.
TEST(EndingSignals, ARealFaultGivesEverythingBack) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the moment cannot be caught";
#if !defined(__x86_64__) && !defined(__i386__) && !defined(__aarch64__) && !defined(__s390x__)
    GTEST_SKIP() << "no fault can be made on this processor";
#endif
    noCoreFiles();
    ScratchDir board;
    makeBoard(board);
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
    ASSERT_TRUE(holdAt(run, {CallKind::opening, "BULLET8.BBS.new-"}));
    ASSERT_EQ(temporaryFilesIn(board.path).size(), 1u);
    ASSERT_TRUE(faultAtNextStep(run));
    releaseProgram(run);
    int status = waitForExit(run);
    EXPECT_TRUE(status == 128 + SIGSEGV || (sanitizerBuild && status == 128 + SIGABRT)) << status;
    EXPECT_TRUE(run.killedBySignal);
    expectTerminalSane(run);
    expectFilesOldOrWhole(board, oldConfig);
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain);
}

// Standard error, when it is not the terminal, says how the run ended.
TEST(EndingSignals, SayWhyOnStandardError) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the moment cannot be caught";
    noCoreFiles();
    for (auto [signal, said] : {std::pair{SIGUSR1, "kudomatic: Ended by SIGUSR1\n"},
                                std::pair{SIGXCPU, "kudomatic: Ended by SIGXCPU (the CPU time limit)\n"},
                                std::pair{SIGSEGV, "kudomatic: Ended by SIGSEGV\n"}}) {
        SCOPED_TRACE(said);
        ScratchDir board;
        makeBoard(board);
        RunOptions options = kudomaticIn(board.path);
        options.errors = Output::file;
        ProgramRun run;
        ASSERT_TRUE(startHeld(run, options));
        ASSERT_TRUE(holdAt(run, {CallKind::reading, "/USERS.DAT"}));
        releaseProgram(run, signal);
        EXPECT_EQ(waitForExit(run), 128 + signal);
        EXPECT_EQ(redirectedErrors(run), said);
    }
}

// Under nohup, or started by a script with a signal ignored, the run goes on
// as if the signal never came.
TEST(EndingSignals, IgnoredAtTheStartStayIgnored) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the moment cannot be caught";
    struct Case {
        const char* how;
        std::string program;
        std::vector<std::string> args;
        int signal;
    } cases[] = {
        {"SIGHUP under nohup", "/usr/bin/nohup", {KUDOMATIC_BINARY}, SIGHUP},
        {"SIGINT ignored", "/bin/sh", {"-c", "trap '' INT; exec \"$0\"", KUDOMATIC_BINARY}, SIGINT},
        {"SIGQUIT ignored", "/bin/sh", {"-c", "trap '' QUIT; exec \"$0\"", KUDOMATIC_BINARY}, SIGQUIT},
        {"SIGTERM ignored", "/bin/sh", {"-c", "trap '' TERM; exec \"$0\"", KUDOMATIC_BINARY}, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ScratchDir board;
        makeBoard(board);
        RunOptions options = kudomaticIn(board.path);
        options.program = c.program;
        options.args = c.args;
        ProgramRun run;
        ASSERT_TRUE(startHeld(run, options));
        ASSERT_TRUE(holdAt(run, {CallKind::reading, "/USERS.DAT"}));
        releaseProgram(run, c.signal);
        EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
        std::vector<BulletinRow> rows = {{1, member.name, member.city}};
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(BoardConfig{}, rows));
        EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(BoardConfig{}, rows));
    }
}

// Whether the signal waits for the process (sent, not yet taken), until the
// time runs out.
bool waitForPendingSignal(pid_t pid, int signal) {
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patientMs);
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
            if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) return true;
        }
    }
    return false;
}

// SIGINT ignored by the caller: a Ctrl+C typed at the program's own terminal
// is still the keyboard break.
TEST(EndingSignals, CtrlCAtTheTerminalBreaksWithSigintIgnored) {
    if (!tracingAllowed()) GTEST_SKIP() << "tracing is not allowed here: the moment cannot be caught";
    ScratchDir board;
    makeBoard(board);
    RunOptions options = kudomaticIn(board.path);
    options.program = "/bin/sh";
    options.args = {"-c", "trap '' INT; exec \"$0\"", KUDOMATIC_BINARY};
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, options));
    ASSERT_TRUE(holdAt(run, {CallKind::reading, "/USERS.DAT"}));
    sendKeys(run, "\x03");
    // The terminal turns it into SIGINT on its own time: held, the program has it waiting.
    ASSERT_TRUE(waitForPendingSignal(run.pid, SIGINT)) << "the terminal never sent SIGINT";
    releaseProgram(run);
    EXPECT_EQ(hitAnyKeyAfterBreak(run), 130);
    EXPECT_TRUE(hasText(run.screen, 0, 0, "*Break*")) << screenText(run.screen);
    expectTerminalSane(run);
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain);
}

std::vector<BoardUser> numberedUsers(int count) {
    std::vector<BoardUser> users;
    for (int n = 1; n <= count; ++n) users.push_back({"USER " + std::to_string(n), "CITY " + std::to_string(n), 20});
    return users;
}

// Started by a shell that sets a limit first; "$0" is the program.
RunOptions limitedRun(const std::string& directory, const std::string& limitAndExec) {
    RunOptions options = kudomaticIn(directory);
    options.program = "/bin/bash";
    options.args = {"-c", limitAndExec, KUDOMATIC_BINARY};
    return options;
}

// A write past the file-size limit (ulimit -f) is a failure, as a full disk is.
TEST(Limits, AFileTooLargeEndsAtTheErrorScreen) {
    struct Case {
        const char* what;
        int users;
        std::string cause;
    } cases[] = {
        {"the MONO bulletin", 200, "Cannot write BULLET8.BBS.new-"},
        {"the match lists", 600, "Cannot write kudomat1.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir board;
        makeBoard(board, numberedUsers(c.users));
        ProgramRun run;
        startProgram(run, limitedRun(board.path, "ulimit -f 4 && exec \"$0\""));  // 4096 bytes
        ASSERT_TRUE(waitForText(run, 0, 0, "File too large")) << screenText(run.screen);
        EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
        EXPECT_FALSE(run.killedBySignal);
        expectTerminalSane(run);
        expectErrorScreen(run, c.cause);
        EXPECT_NE(findText(run.screen, 15, ": File too large"), 0) << rowText(run.screen, 15);
        EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain);
        EXPECT_EQ(readFile(board.file("BULLET8.ANS")), oldAnsi);
        EXPECT_EQ(readFile(board.file("kudomat.cfg")), oldConfig);
    }
}

// A cron log opened with >> that has reached the limit: the run's work is
// done, but its final screen cannot be written, and standard error says so.
TEST(Limits, ALogAtTheFileSizeLimit) {
    ScratchDir board;
    makeBoard(board);
    const std::string full(4096, 'x');
    writeFile(board.file("kudomatic.log"), full);
    RunOptions options = limitedRun(board.path, "ulimit -f 4 && exec \"$0\" >>kudomatic.log");
    options.errors = Output::file;
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 1);
    EXPECT_FALSE(run.killedBySignal);
    EXPECT_EQ(redirectedErrors(run), "kudomatic: Cannot write the final screen to standard output: File too large\n");
    EXPECT_EQ(readFile(board.file("kudomatic.log")), full);
    std::vector<BulletinRow> rows = {{1, member.name, member.city}};
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(BoardConfig{}, rows));
    EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
}

// The CPU time limit (ulimit -t, systemd's LimitCPU=) sends SIGXCPU during
// the scan: the run ends by it as by any signal. The shell that starts the
// program spends most of that second itself first (CPU time is the
// process's, across exec), so the program meets the limit a moment into a
// scan of 16 million records, which no machine reads that fast.
TEST(Limits, TheCpuTimeLimitEndsTheScan) {
    noCoreFiles();
    ScratchDir board;
    writeFile(board.file("kudomat.cfg"), oldConfig);
    writeFile(board.file("BULLET8.BBS"), oldPlain);
    writeFile(board.file("BULLET8.ANS"), oldAnsi);
    writeSparseUserFile(board.file("USERS.DAT"), largestRecords, uint64_t(1) << 20, member);
    ProgramRun run;
    // Until 0.8 s of CPU time (in ticks of 1/100 s: utime and stime, fields
    // 14 and 15); then the soft limit alone, as a hard one would send SIGKILL.
    startProgram(run, limitedRun(board.path,
                                 "while read -r -a f </proc/self/stat && (( f[13] + f[14] < 80 )); do :; done; "
                                 "ulimit -S -t 1 && exec \"$0\""));
    EXPECT_EQ(waitForExit(run, 60000), 128 + SIGXCPU) << screenText(run.screen);
    EXPECT_TRUE(run.killedBySignal);
    expectTerminalSane(run);
    EXPECT_TRUE(hasText(run.screen, 10, 27, "# Found =")) << "the status screen stays";
    EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain);
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), oldAnsi);
}

}  // namespace
