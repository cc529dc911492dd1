// The lock that keeps one run at a time in a board directory: only a process
// that could do a run there itself can make a run wait; a run that gives up
// says who holds the directory; setup at a keyboard waits with its answers
// for as long as the holder runs; and kudomat.lck, the lock's file, is gone
// after every run that ends by itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/other_user.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}, {"CY", "NOWHERE", 5}};
const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
const std::vector<std::string> boardFiles = {"BULLET8.ANS", "BULLET8.BBS", "USERS.DAT", "kudomat.cfg"};
const char* newAnswers[] = {"BBS", "SYSOP", "U.DAT", "B.BBS", "B.ANS", "ONE", "TWO", "20", "0", "0"};

#define SKIP_UNLESS_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "needs root: another user must hold or run"
#define SKIP_WITHOUT_SETPRIV() \
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux) to run as another user"

void makeBoard(const ScratchDir& board) {
    writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
}

void expectNewBulletins(const ScratchDir& board) {
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(BoardConfig{}, listed));
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(BoardConfig{}, listed));
}

std::string userNameOf(uid_t uid) {
    passwd* entry = getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

// A run held in the middle of its scan, holding the directory.
bool startHolder(ProgramRun& run, const RunOptions& options) {
    return startHeld(run, options) && holdAt(run, {CallKind::opening, "kudomat2.dat"});
}

// What a user's attempts to get at the directory's lock came to, as one line.
std::string tryLockFile(int flags) {
    kudomatic::Descriptor fd(::open("kudomat.lck", flags | O_CLOEXEC, 0666));
    if (!fd.isOpen()) return std::strerror(errno);
    return "opened";
}

void chownAll(const ScratchDir& board, const SystemUser& user) {
    for (const std::string& name : fileNames(board.path))
        ASSERT_EQ(::chown(board.file(name).c_str(), user.uid, user.gid), 0) << name;
    ASSERT_EQ(::chown(board.path.c_str(), user.uid, user.gid), 0);
}

// How long a run that waits for the directory's lock may take to reach its
// error screen: its bounded wait, and more.
constexpr int lockWaitMs = 3 * patientMs;

// A run (its standard error a file) to its error screen, a key pressed there,
// and its end: status 1, and `said` on standard error.
void expectEndAtTheErrorScreen(ProgramRun& run, const std::string& said, int waitMs = patientMs) {
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:", waitMs)) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    EXPECT_EQ(redirectedErrors(run), said);
}

// The same for a run of these options, started here.
void expectRunToEndAtTheErrorScreen(RunOptions options, const std::string& said, int waitMs = patientMs) {
    options.errors = Output::file;
    ProgramRun run;
    startProgram(run, options);
    expectEndAtTheErrorScreen(run, said, waitMs);
}

// What a run says on standard error when the run named holds the directory.
std::string anotherRunHolds(const std::string& holder) {
    return "kudomatic: Another Kudomatic run is using this directory (" + holder + "); try again once it has ended\n";
}

// The holder let go: its run ends well, with the new bulletins.
void expectHolderToFinish(ProgramRun& holder, const ScratchDir& board) {
    releaseProgram(holder);
    EXPECT_EQ(waitForExit(holder), 0) << screenText(holder.screen);
    expectNewBulletins(board);
}

// ---- only a process that may write the directory can make a run wait ----

// A user who may only read the board directory holds what locks they can
// get (the old lock on the directory itself among them): root's nightly run
// goes ahead, and while it runs that user cannot open its lock file at all.
TEST(RunLock, AUserWhoMayOnlyReadTheDirectoryNeitherStopsARunNorHoldsItsLock) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_TRACING();
    SystemUser evil;
    SKIP_WITHOUT_SYSTEM_USER("kudoevil", evil);
    ScratchDir board;
    makeBoard(board);
    ASSERT_EQ(::chmod(board.path.c_str(), 0755), 0);

    UserProcess reader;
    EXPECT_EQ(startUserProcess(reader, evil, board.path,
                               [] {
                                   int directory = ::open(".", O_RDONLY | O_DIRECTORY);
                                   bool locked = directory >= 0 && ::flock(directory, LOCK_EX | LOCK_NB) == 0;
                                   return std::string(locked ? "directory locked" : "no directory lock") + "; " +
                                          tryLockFile(O_RDWR | O_CREAT);
                               }),
              "directory locked; Permission denied");
    ProgramRun run;
    ASSERT_TRUE(startHolder(run, kudomaticIn(board.path)));
    EXPECT_TRUE(holdsLockOn(run.pid, board.file("kudomat.lck"))) << "the run holds its lock file";
    UserProcess prober;
    EXPECT_EQ(startUserProcess(prober, evil, board.path,
                               [] { return tryLockFile(O_RDONLY) + "; " + tryLockFile(O_RDWR); }),
              "Permission denied; Permission denied");
    releaseProgram(run);
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    expectNewBulletins(board);
    EXPECT_EQ(fileNames(board.path), boardFiles) << "no kudomat.lck left";
}

// Write and search but no listing: every step of a run works there.
TEST(RunLock, ADirectoryTheRunnerMayWriteAndSearchButNotListWorks) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_SETPRIV();
    SystemUser runner;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", runner);
    ScratchDir board;
    makeBoard(board);
    ASSERT_EQ(::chmod(board.path.c_str(), 0733), 0);
    ProgramRun run;
    startProgram(run, runAs(kudomaticIn(board.path), runner));
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    expectNewBulletins(board);
    EXPECT_EQ(fileNames(board.path), boardFiles) << "no kudomat.lck left";
}

// ---- a run that gives up names the holder ----

// The board's own user runs by hand; root's run meanwhile gives up after its
// wait and says which process of which user holds the directory.
TEST(RunLock, ARunThatGivesUpNamesTheHoldersProcessAndUser) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_TRACING_OTHERS();
    SKIP_WITHOUT_SETPRIV();
    SystemUser owner;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", owner);
    ScratchDir board;
    makeBoard(board);
    chownAll(board, owner);
    ASSERT_EQ(::chmod(board.path.c_str(), 0755), 0);
    ProgramRun holder;
    ASSERT_TRUE(startHolder(holder, runAs(kudomaticIn(board.path), owner)));
    expectRunToEndAtTheErrorScreen(kudomaticIn(board.path),
                                   anotherRunHolds("process " + std::to_string(holder.pid) + " of kudotest"),
                                   lockWaitMs);
    expectHolderToFinish(holder, board);
    EXPECT_EQ(fileNames(board.path), boardFiles);
}

// ---- the lock file ----
// The board's user and a SysOp who may write the directory through its group
// but not open the lock file of the board user's run (the board user is not
// in that group, so the file could not be given it): the SysOp's run still
// waits for that run and names it, and a file such a run left behind is
// named for removal rather than waited on.
TEST(RunLock, ALockFileThisUserMayNotOpenIsStillWaitedForOrNamed) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_TRACING_OTHERS();
    SKIP_WITHOUT_SETPRIV();
    SystemUser owner, sysop;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", owner);
    SKIP_WITHOUT_SYSTEM_USER("kudoevil", sysop);
    ScratchDir board;
    makeBoard(board);
    chownAll(board, owner);
    ASSERT_EQ(::chown(board.path.c_str(), owner.uid, sysop.gid), 0);
    ASSERT_EQ(::chmod(board.path.c_str(), 0775), 0);
    ProgramRun holder;
    ASSERT_TRUE(startHolder(holder, runAs(kudomaticIn(board.path), owner)));

    RunOptions options = runAs(kudomaticIn(board.path), sysop);
    expectRunToEndAtTheErrorScreen(options, anotherRunHolds("process " + std::to_string(holder.pid) + " of kudotest"),
                                   lockWaitMs);
    sendSignal(holder, SIGKILL);
    EXPECT_EQ(waitForExit(holder), 128 + SIGKILL);
    expectRunToEndAtTheErrorScreen(options,
                                   "kudomatic: Cannot lock the working directory: kudomat.lck belongs to "
                                   "kudotest, and this user may not open it; no process holds it, so it may be "
                                   "removed\n");
    EXPECT_TRUE(fileExists(board.file("kudomat.lck")));
}

// ---- where /proc hides what the lock's holder is ----

// The options run in a mount namespace of their own, with /proc mounted anew
// as the shipped service's sandbox has it: hidepid=invisible hides other
// users' processes (ProtectProc=invisible), subset=pid the system's locks
// among the rest (ProcSubset=pid).
RunOptions withProcMountedAs(RunOptions options, const std::string& procOptions) {
    std::vector<std::string> args = {"-m",
                                     "--propagation",
                                     "private",
                                     "/bin/sh",
                                     "-c",
                                     "mount -t proc -o " + procOptions + " proc /proc && exec \"$0\" \"$@\"",
                                     options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.program = "/usr/bin/unshare";
    options.args = std::move(args);
    return options;
}

bool procMountsAsTheSandboxHasIt() {
    return runCommand(
               "unshare -m --propagation private sh -c 'mount -t proc -o subset=pid,hidepid=invisible proc "
               "/proc && test ! -e /proc/locks && test -e /proc/self/fd'")
               .status == 0;
}

const std::string cannotTell =
    "kudomatic: Cannot tell whether a run of kudotest still uses this directory: this user may not open "
    "kudomat.lck, which is kudotest's, and the system's locks are hidden here; try again once it has ended. "
    "Where no kudomatic process runs (pgrep -a kudomatic; systemctl status 'kudomatic@*'), kudomat.lck is left "
    "over and may be removed\n";

#define SKIP_WITHOUT_SANDBOXED_PROC()   \
    if (!procMountsAsTheSandboxHasIt()) \
    GTEST_SKIP() << "cannot mount /proc with subset=pid,hidepid=invisible in a mount namespace (unshare, Linux 5.8)"

// The same board as above, the SysOp's run in the service's sandbox: it can
// neither open the board user's kudomat.lck nor see the system's locks. While
// that run holds the directory, and after it was killed (a test each, as each
// takes the whole wait), the SysOp's run waits its bounded wait and says it
// cannot tell, and how the SysOp tells: the file may be removed only where no
// kudomatic process runs.
void expectARunInTheSandboxToSayItCannotTell(bool holderKilled) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_TRACING();
    SKIP_WITHOUT_SETPRIV();
    SKIP_WITHOUT_SANDBOXED_PROC();
    SystemUser owner, sysop;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", owner);
    SKIP_WITHOUT_SYSTEM_USER("kudoevil", sysop);
    ScratchDir board;
    makeBoard(board);
    chownAll(board, owner);
    ASSERT_EQ(::chown(board.path.c_str(), owner.uid, sysop.gid), 0);
    ASSERT_EQ(::chmod(board.path.c_str(), 0775), 0);
    ProgramRun holder;
    ASSERT_TRUE(startHolder(holder, runAs(kudomaticIn(board.path), owner)));
    if (holderKilled) {
        sendSignal(holder, SIGKILL);
        EXPECT_EQ(waitForExit(holder), 128 + SIGKILL);
    }
    expectRunToEndAtTheErrorScreen(withProcMountedAs(runAs(kudomaticIn(board.path), sysop),
                                                     "subset=pid,hidepid=invisible"),
                                   cannotTell, lockWaitMs);
    EXPECT_TRUE(fileExists(board.file("kudomat.lck")));
}

TEST(RunLock, WhereTheLocksAreHiddenARunCannotTellWhileTheHolderRunsAndSaysHowToFindOut) {
    expectARunInTheSandboxToSayItCannotTell(false);
}

TEST(RunLock, WhereTheLocksAreHiddenARunCannotTellOnceTheHolderIsKilledAndSaysHowToFindOut) {
    expectARunInTheSandboxToSayItCannotTell(true);
}

// Setup at a terminal waits for as long as a holder runs, but where it
// cannot tell whether anybody holds the directory (a kudomat.lck that a run
// of the board user's left, the system's locks hidden), it might wait for
// nobody: it waits the bounded wait, says so on the screen, then gives up.
TEST(RunLock, SetupAtATerminalThatCannotTellTheHolderWaitsOnlyTheBoundedWait) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_SETPRIV();
    SKIP_WITHOUT_SANDBOXED_PROC();
    SystemUser owner, sysop;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", owner);
    SKIP_WITHOUT_SYSTEM_USER("kudoevil", sysop);
    ScratchDir board;
    writeFile(board.file("kudomat.lck"), "");
    ASSERT_EQ(::chown(board.file("kudomat.lck").c_str(), owner.uid, owner.gid), 0);
    ASSERT_EQ(::chmod(board.file("kudomat.lck").c_str(), 0600), 0);
    ASSERT_EQ(::chown(board.path.c_str(), owner.uid, sysop.gid), 0);
    ASSERT_EQ(::chmod(board.path.c_str(), 0775), 0);
    RunOptions options =
        withProcMountedAs(runAs(kudomaticIn(board.path, {"setup"}), sysop), "subset=pid,hidepid=invisible");
    options.errors = Output::file;
    ProgramRun setup;
    startProgram(setup, options);
    for (int n = 1; n <= 10; ++n) answer(setup, n, newAnswers[n - 1]);
    ASSERT_TRUE(waitForText(setup, 11, 6, "A run of kudotest may be using this directory; this user cannot tell."))
        << screenText(setup.screen);
    EXPECT_TRUE(waitForText(setup, 12, 6, "KUDOMAT.CFG is saved if it ends within 10 seconds. Ctrl+C breaks off."))
        << screenText(setup.screen);
    expectEndAtTheErrorScreen(setup, cannotTell, lockWaitMs);
    EXPECT_EQ(fileNames(board.path), std::vector<std::string>{"kudomat.lck"});
}

// Root's run holds a sticky board directory of root's that the board's user
// may write through its group, so that user's run may open the lock file.
// /proc hides root's process from it: the holder is named by its process and
// by whose its lock file is.
TEST(RunLock, AHolderThatProcHidesIsNamedByItsLockFile) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_TRACING();
    SKIP_WITHOUT_SETPRIV();
    SKIP_WITHOUT_SANDBOXED_PROC();
    SystemUser runner;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", runner);
    ScratchDir board;
    makeBoard(board);
    ASSERT_EQ(::chown(board.path.c_str(), 0, runner.gid), 0);
    ASSERT_EQ(::chmod(board.path.c_str(), 01775), 0);
    ProgramRun holder;
    ASSERT_TRUE(startHolder(holder, kudomaticIn(board.path)));
    expectRunToEndAtTheErrorScreen(withProcMountedAs(runAs(kudomaticIn(board.path), runner), "hidepid=invisible"),
                                   anotherRunHolds("process " + std::to_string(holder.pid) +
                                                   ", whose lock file is root's"),
                                   lockWaitMs);
    expectHolderToFinish(holder, board);
}

// In a sticky directory that everybody may write, another user's kudomat.lck
// (neither the runner's, root's nor the directory owner's) may have been
// planted: the cause says whose it is, not that users who may not write the
// directory may open it (there are none). No process holds it, so the SysOp
// may remove it.
TEST(RunLock, AnotherUsersLockFileInAStickyDirectoryIsNamedAsTheirs) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_SETPRIV();
    SystemUser runner, evil;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", runner);
    SKIP_WITHOUT_SYSTEM_USER("kudoevil", evil);
    ScratchDir board;
    makeBoard(board);
    ASSERT_EQ(::chmod(board.path.c_str(), 01777), 0);
    writeFile(board.file("kudomat.lck"), "");
    ASSERT_EQ(::chown(board.file("kudomat.lck").c_str(), evil.uid, evil.gid), 0);
    ASSERT_EQ(::chmod(board.file("kudomat.lck").c_str(), 0644), 0);
    std::vector<std::string> before = fileNames(board.path);
    expectRunToEndAtTheErrorScreen(
        runAs(kudomaticIn(board.path), runner),
        "kudomatic: Cannot lock the working directory: kudomat.lck belongs to kudoevil, not to kudotest or "
        "root, in a directory others may write; remove it\n");
    EXPECT_EQ(fileNames(board.path), before);
}

// A run killed outright leaves kudomat.lck; the next run takes it over.
TEST(RunLock, TheLockFileOfAKilledRunIsTakenOverAndRemoved) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    makeBoard(board);
    ProgramRun killed;
    ASSERT_TRUE(startHolder(killed, kudomaticIn(board.path)));
    sendSignal(killed, SIGKILL);
    EXPECT_EQ(waitForExit(killed), 128 + SIGKILL);
    ASSERT_TRUE(fileExists(board.file("kudomat.lck")));
    ProgramRun next;
    startProgram(next, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(next), 0) << screenText(next.screen);
    expectNewBulletins(board);
    EXPECT_EQ(fileNames(board.path), boardFiles);
}

// The waiting run looks at the holder's file, or opens it, just as the
// holder removes it and ends: a lock then got on it would be on a file of no
// name, which locks nothing, so the run makes a file of its own and holds that.
TEST(RunLock, ARunThatMeetsARemovedLockFileMakesItsOwn) {
    SKIP_WITHOUT_TRACING();
    const CallPoint moments[] = {
        {CallKind::opening, "kudomat.lck", 2},  // the first opening fails (the file is there); the second looks at it
        {CallKind::opening, "/proc/self/fd/"},  // opened through what it looked at
    };
    for (const CallPoint& moment : moments) {
        SCOPED_TRACE(moment.pathPart);
        ScratchDir board;
        makeBoard(board);
        ProgramRun first;
        ASSERT_TRUE(startHolder(first, kudomaticIn(board.path)));
        ProgramRun second;
        ASSERT_TRUE(startHeld(second, kudomaticIn(board.path)));
        ASSERT_TRUE(holdAt(second, moment));
        releaseProgram(first);
        EXPECT_EQ(waitForExit(first), 0) << screenText(first.screen);
        EXPECT_FALSE(fileExists(board.file("kudomat.lck")));
        ASSERT_TRUE(holdAt(second, {CallKind::opening, "kudomat2.dat"}));
        EXPECT_TRUE(holdsLockOn(second.pid, board.file("kudomat.lck"))) << "the second run holds the file of that name";
        releaseProgram(second);
        EXPECT_EQ(waitForExit(second), 0) << screenText(second.screen);
        EXPECT_EQ(fileNames(board.path), boardFiles);
    }
}

// No run makes these, and a run holding one could be stopped by a user who
// may not write the directory: the run ends saying what to remove, and
// leaves the file as it is.
TEST(RunLock, ALockFileThatNoRunMadeIsRefused) {
    struct Case {
        const char* what;
        void (*plant)(const ScratchDir& board);
        const char* cause;
    } cases[] = {
        {"a FIFO", [](const ScratchDir& b) { ASSERT_EQ(::mkfifo(b.file("kudomat.lck").c_str(), 0600), 0); },
         "Cannot lock the working directory: kudomat.lck is not a regular file; remove it"},
        {"a link",
         [](const ScratchDir& b) {
             writeFile(b.file("elsewhere"), "");
             ASSERT_EQ(::symlink("elsewhere", b.file("kudomat.lck").c_str()), 0);
         },
         "Cannot lock the working directory: kudomat.lck is not a regular file; remove it"},
        {"a file of two names",
         [](const ScratchDir& b) {
             writeFile(b.file("elsewhere"), "");
             ::chmod(b.file("elsewhere").c_str(), 0600);
             ASSERT_EQ(::link(b.file("elsewhere").c_str(), b.file("kudomat.lck").c_str()), 0);
         },
         "Cannot lock the working directory: kudomat.lck has another name too (a hard link); remove it"},
        {"a file all may read",
         [](const ScratchDir& b) {
             writeFile(b.file("kudomat.lck"), "");
             ASSERT_EQ(::chmod(b.file("kudomat.lck").c_str(), 0644), 0);
         },
         "Cannot lock the working directory: kudomat.lck may be opened by users who may not write this directory; "
         "remove it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir board;
        makeBoard(board);
        ASSERT_EQ(::chmod(board.path.c_str(), 0755), 0);
        c.plant(board);
        std::vector<std::string> before = fileNames(board.path);
        expectRunToEndAtTheErrorScreen(kudomaticIn(board.path), std::string("kudomatic: ") + c.cause + "\n");
        EXPECT_EQ(fileNames(board.path), before) << "nothing made, nothing removed";
    }
}

// A second name given to a live run's kudomat.lck: the next run refuses the
// file, but names the run that holds it, never telling to remove it (which
// would let two runs work here at once).
TEST(RunLock, ALiveRunsLockFileGivenASecondNameIsNeverNamedForRemoval) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    makeBoard(board);
    ProgramRun holder;
    ASSERT_TRUE(startHolder(holder, kudomaticIn(board.path)));
    ASSERT_EQ(::link(board.file("kudomat.lck").c_str(), board.file("second-name").c_str()), 0);
    expectRunToEndAtTheErrorScreen(kudomaticIn(board.path),
                                   "kudomatic: Cannot lock the working directory: kudomat.lck has another name "
                                   "too (a hard link), and process " +
                                       std::to_string(holder.pid) + " of " + userNameOf(geteuid()) + " holds it\n");
    expectHolderToFinish(holder, board);
}

// ---- setup and the lock ----

std::string configAnswered() {
    return configBytes(ConfigAnswers{{"BBS", "SYSOP", "U.DAT", "B.BBS", "B.ANS", "ONE", "TWO"}, {20, 0, 0}});
}

// Setup at a terminal whose ten answers are in while a bulletin run holds the
// directory: it says on the screen that it waits, and for whom.
void answerAllDuringAHeldRun(ProgramRun& holder, ProgramRun& setup, const ScratchDir& board) {
    ASSERT_TRUE(startHolder(holder, kudomaticIn(board.path)));
    startSetup(setup, board.path);
    for (int n = 1; n <= 10; ++n) answer(setup, n, newAnswers[n - 1]);
    const std::string who = "process " + std::to_string(holder.pid) + " of " + userNameOf(geteuid());
    ASSERT_TRUE(waitForText(setup, 11, 6, "Another Kudomatic run is using this directory: " + who + "."))
        << screenText(setup.screen);
    EXPECT_TRUE(waitForText(setup, 12, 6, "KUDOMAT.CFG is saved once it has ended. Ctrl+C breaks off."))
        << screenText(setup.screen);
    EXPECT_EQ(trimmedRow(setup, 4), std::string(32, ' ') + "Question 10 of 10") << "the last question stays in view";
}

std::vector<std::string> rowsOf(const ProgramRun& run) {
    std::vector<std::string> rows;
    for (int row = 1; row <= rowCount(run.screen); ++row) rows.push_back(rowText(run.screen, row));
    return rows;
}

// As long as the holder runs, and past the bounded wait; the test lets the
// holder go as soon as the wait shows, so the length is the holder's choice.
TEST(RunLock, SetupAtATerminalKeepsItsAnswersWhileTheDirectoryIsHeld) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    makeBoard(board);
    const std::string oldConfig = readFile(board.file("kudomat.cfg"));
    ProgramRun holder, setup;
    answerAllDuringAHeldRun(holder, setup, board);
    EXPECT_EQ(readFile(board.file("kudomat.cfg")), oldConfig);

    // Shrunk and grown again meanwhile, the terminal shows the same screen.
    std::vector<std::string> before = rowsOf(setup);
    resize(setup, 5, 30);
    readOutputFor(setup, 100);
    resize(setup, 25, 80);
    for (int turn = 0; turn < 300 && rowsOf(setup) != before && stillRunning(setup); ++turn) readOutputFor(setup, 10);
    EXPECT_EQ(rowsOf(setup), before) << screenText(setup.screen);

    releaseProgram(holder);
    EXPECT_EQ(waitForExit(holder), 0) << screenText(holder.screen);
    EXPECT_EQ(waitForExit(setup), 0) << screenText(setup.screen);
    EXPECT_TRUE(hasText(setup.screen, 12, 25, "A KUDOMAT.CFG file has been created.")) << screenText(setup.screen);
    EXPECT_EQ(readFile(board.file("kudomat.cfg")), configAnswered());
    EXPECT_EQ(fileNames(board.path), boardFiles);
}

TEST(RunLock, CtrlCWhileSetupWaitsKeepsTheOldFile) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    makeBoard(board);
    const std::string oldConfig = readFile(board.file("kudomat.cfg"));
    ProgramRun holder, setup;
    answerAllDuringAHeldRun(holder, setup, board);
    sendKeys(setup, "\x03");
    EXPECT_TRUE(waitForText(setup, 13, 1, "*Break*")) << screenText(setup.screen);
    EXPECT_EQ(hitAnyKeyAfterBreak(setup), 130);
    expectTerminalGivenBack(setup);
    EXPECT_EQ(readFile(board.file("kudomat.cfg")), oldConfig);
    releaseProgram(holder);
    EXPECT_EQ(waitForExit(holder), 0) << screenText(holder.screen);
    EXPECT_EQ(fileNames(board.path), boardFiles);
}

// kudomat.cfg it may write, in place, but no file in its directory: setup
// could never take the lock, so it says so before the first question, naming
// the directory, the user and the mend. Root may make files past the
// permission bits, so as root the setup is kudotest's, with its own
// kudomat.cfg in a directory of root's that kudotest may only read.
TEST(RunLock, SetupThatCouldNeverTakeTheLockStopsBeforeTheFirstQuestion) {
    SystemUser runner;
    if (geteuid() == 0) {
        SKIP_WITHOUT_SETPRIV();
        SKIP_WITHOUT_SYSTEM_USER("kudotest", runner);
    }
    ScratchDir board;
    makeBoard(board);
    const std::string oldConfig = readFile(board.file("kudomat.cfg"));
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(board.file("kudomat.cfg").c_str(), runner.uid, runner.gid), 0);
    }
    ASSERT_EQ(::chmod(board.path.c_str(), 0555), 0);
    std::string cause = "Cannot create kudomat.lck in " + board.path + ": Permission denied; ";
    if (geteuid() == 0)
        cause +=
            "it belongs to root, and kudotest may not write it; Kudomatic needs chown -h kudotest " + board.path + "; ";
    else cause += std::string(getpwuid(geteuid())->pw_name) + " may not write it; Kudomatic needs ";
    cause += "chmod u+w " + board.path;
    ProgramRun setup;
    RunOptions options = kudomaticIn(board.path, {"setup"});
    options.errors = Output::file;
    startProgram(setup, geteuid() == 0 ? runAs(options, runner) : options);
    expectEndAtTheErrorScreen(setup, "kudomatic: " + cause + "\n");
    ::chmod(board.path.c_str(), 0755);
    expectErrorScreen(setup, cause);
    EXPECT_EQ(setup.screen.received.find("Question"), std::string::npos) << "a question was asked";
    EXPECT_EQ(readFile(board.file("kudomat.cfg")), oldConfig);
}

}  // namespace
