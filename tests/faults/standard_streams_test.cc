// The standard descriptors as a careless caller leaves them, and standard
// error as systemd's journal: a run started with 0, 1 or 2 closed (a broken
// cron or service manager) finds /dev/null there, so no file it opens takes
// their place and no message meant for standard error lands in a file; and
// where standard error is the journal, each line it gets is marked an error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/program_run.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};
const std::string missingConfig = "Cannot open kudomat.cfg for reading: No such file or directory";

void makeBoard(const ScratchDir& board) {
    writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
}

// A fault's core dump would be a file in the board directory.
void noCoreFiles() {
    rlimit none{0, 0};
    getrlimit(RLIMIT_CORE, &none);
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
}

// The file a descriptor of the process holds, as /proc names it.
std::string heldBy(pid_t pid, int fd) {
    char target[4096];
    std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length < 0 ? "(closed)" : std::string(target, size_t(length));
}

// ---- descriptors 0, 1 and 2 closed at the start ----

// Held as it opens the second match list, each closed descriptor is
// /dev/null; then ended by a signal, or by a fault of its own, whose
// message goes nowhere but there: no file the run made or left holds it.
TEST(StandardStreams, ClosedStandardDescriptorsAreNullAndNoMessageLandsInAFile) {
    SKIP_WITHOUT_TRACING();
    noCoreFiles();
    struct Case {
        const char* closes;
        std::vector<int> closed;
        bool fault;  // else SIGUSR1
    } cases[] = {
        {"0<&-", {0}, false},
        {"1>&-", {1}, false},
        {"2>&-", {2}, false},
        {"0<&- 1>&- 2>&-", {0, 1, 2}, false},
#if defined(__x86_64__) || defined(__aarch64__)
        {"0<&- 1>&- 2>&-", {0, 1, 2}, true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.closes) + (c.fault ? ", a fault" : ", SIGUSR1"));
        ScratchDir board;
        makeBoard(board);
        RunOptions options = kudomaticIn(board.path);
        options.program = "/bin/sh";
        options.args = {"-c", std::string("exec \"$0\" ") + c.closes, KUDOMATIC_BINARY};
        ProgramRun run;
        ASSERT_TRUE(startHeld(run, options));
        ASSERT_TRUE(holdAt(run, {CallKind::opening, "kudomat2.dat"}));
        for (int fd : c.closed) {
            EXPECT_EQ(heldBy(run.pid, fd), "/dev/null") << "descriptor " << fd;
        }
        for (int fd = 0; fd <= 2; ++fd) {
            EXPECT_FALSE(heldBy(run.pid, fd).starts_with(board.path)) << "descriptor " << fd;
        }
        if (c.fault) {
            ASSERT_TRUE(faultAtNextStep(run));
        }
        releaseProgram(run, c.fault ? 0 : SIGUSR1);
        int status = waitForExit(run);
        if (!c.fault) {
            EXPECT_EQ(status, 128 + SIGUSR1);
        }
        // The match lists stay, as after any run that did not end by itself.
        EXPECT_EQ(fileNames(board.path),
                  (std::vector<std::string>{"USERS.DAT", "kudomat.cfg", "kudomat1.dat", "kudomat2.dat"}));
        for (const std::string& name : fileNames(board.path)) {
            EXPECT_EQ(readFile(board.file(name)).find("kudomatic:"), std::string::npos) << name;
        }
    }
}

// A good run with each of them closed does its work as always.
TEST(StandardStreams, ARunWithClosedStandardDescriptorsWritesItsBulletins) {
    for (const char* closes : {"0<&-", "1>&-", "2>&-", "0<&- 1>&- 2>&-"}) {
        SCOPED_TRACE(closes);
        ScratchDir board;
        makeBoard(board);
        RunOptions options = kudomaticIn(board.path);
        options.program = "/bin/sh";
        options.args = {"-c", std::string("exec \"$0\" ") + closes, KUDOMATIC_BINARY};
        ProgramRun run;
        startProgram(run, options);
        EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
        std::vector<BulletinRow> rows = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(BoardConfig{}, rows));
        EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(BoardConfig{}, rows));
        EXPECT_EQ(fileNames(board.path),
                  (std::vector<std::string>{"BULLET8.ANS", "BULLET8.BBS", "USERS.DAT", "kudomat.cfg"}));
    }
}

// ---- standard error as the journal ----

// "DEV:INO" of a file, as systemd puts the journal's stream in JOURNAL_STREAM.
std::string deviceAndInode(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// Every line to standard error begins with "<3>" where JOURNAL_STREAM names
// that very file, and with nothing where it names another, or nothing
// readable: the variable only says what standard error is.
TEST(StandardStreams, TheJournalGetsEachLineAsAnError) {
    ScratchDir board, elsewhere;
    const std::string errors = elsewhere.file("errors"), other = elsewhere.file("other");
    writeFile(errors, "");
    writeFile(other, "");
    struct Case {
        const char* what;
        std::string stream;
        const char* prefix;
    } cases[] = {
        {"standard error's own", deviceAndInode(errors), "<3>"},
        {"another file's", deviceAndInode(other), ""},
        {"the right device, no inode", deviceAndInode(errors).substr(0, deviceAndInode(errors).find(':')), ""},
        {"the right numbers with more after them", deviceAndInode(errors) + "x", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options = kudomaticIn(board.path);
        options.errors = Output::file;
        options.errorsPath = errors;
        options.extraEnvironment = {"JOURNAL_STREAM=" + c.stream};
        ProgramRun run;
        startProgram(run, options);
        ASSERT_TRUE(waitForText(run, 15, 18, missingConfig)) << screenText(run.screen);
        sendSignal(run, SIGTERM);
        EXPECT_EQ(waitForExit(run), 128 + SIGTERM);
        EXPECT_EQ(redirectedErrors(run), std::string(c.prefix) + "kudomatic: " + missingConfig + "\n" + c.prefix +
                                             "kudomatic: Ended by SIGTERM\n");
    }
}

// A fault's message is written from its signal handler: marked the same.
TEST(StandardStreams, TheJournalGetsAFaultsMessageAsAnError) {
    SKIP_WITHOUT_TRACING();
    noCoreFiles();
    ScratchDir board, elsewhere;
    makeBoard(board);
    const std::string errors = elsewhere.file("errors");
    writeFile(errors, "");
    RunOptions options = kudomaticIn(board.path);
    options.errors = Output::file;
    options.errorsPath = errors;
    options.extraEnvironment = {"JOURNAL_STREAM=" + deviceAndInode(errors)};
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, options));
    ASSERT_TRUE(holdAt(run, {CallKind::reading, "/USERS.DAT"}));
    releaseProgram(run, SIGSEGV);
    EXPECT_EQ(waitForExit(run), 128 + SIGSEGV);
    EXPECT_EQ(redirectedErrors(run), "<3>kudomatic: Ended by SIGSEGV\n");
}

}  // namespace
