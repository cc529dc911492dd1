// Leases and locks that another user's process holds on the files a run
// opens. A file's owner may hold a lease on it (fcntl F_SETLEASE), and an
// open of it then waits until the owner lets go or the kernel's lease-break
// time (45 s) is over: a run waits so for no file but its own user's, and
// even that wait, like the wait for the directory's lock, ends at once at
// SIGTERM, SIGHUP, SIGINT or Ctrl+C, with the report of that end. Each
// moment is one the kernel shows: the lease being broken in /proc/locks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/other_user.h"
#include "harness/program_run.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};
const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
const std::string oldPlain = "yesterday's MONO bulletin\r\n";
const std::string oldAnsi = "yesterday's ANSI bulletin\r\n";

#define SKIP_UNLESS_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "needs root: another user must hold the lease"

// The lease-break time must outlast a run that does not wait it out, so that
// a lease still being broken after the run shows that the run did not wait.
int leaseBreakSeconds() {
    std::ifstream setting("/proc/sys/fs/lease-break-time");
    int seconds = 0;
    setting >> seconds;
    return seconds;
}

#define SKIP_WITHOUT_LONG_LEASE_BREAKS()                                                             \
    if (leaseBreakSeconds() < 2 * patientMs / 1000)                                                  \
    GTEST_SKIP() << "the kernel's lease-break time (fs.lease-break-time) is " << leaseBreakSeconds() \
                 << " s here: too short to tell a run that waits it out from one that does not"

void makeBoard(const ScratchDir& board, const BoardConfig& config = {}) {
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    writeFile(board.file(config.plainBulletinPath), oldPlain);
    writeFile(board.file(config.ansiBulletinPath), oldAnsi);
}

void chownTo(const std::string& path, const SystemUser& user) {
    ASSERT_EQ(::chown(path.c_str(), user.uid, user.gid), 0) << path;
}

// What a process of the file's owner does: a write lease on the file, kept
// until it is let go. The kernel tells the holder of a lease being broken by
// SIGIO, whose default would end it: ignored, as a holder that keeps its
// lease as long as the kernel lets it does.
std::function<std::string()> leaseOn(const std::string& name) {
    return [name] {
        ::signal(SIGIO, SIG_IGN);
        int fd = ::open(name.c_str(), O_RDONLY);
        if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return std::string("no lease: ") + std::strerror(errno);
        return std::string("leased");
    };
}

// And one that holds the directory's lock as a run does.
std::function<std::string()> lockAsARunDoes() {
    return [] {
        int fd = ::open("kudomat.lck", O_RDWR | O_CREAT | O_EXCL, 0600);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_SETLK, &whole) != 0) return std::string("no lock: ") + std::strerror(errno);
        return std::string("locked");
    };
}

// The state of the lease on the file as /proc/locks shows it ("ACTIVE",
// "BREAKING" once an open waits for it, or empty where there is none):
// "2: LEASE  BREAKING  READ 1234 fe:00:5678 0 EOF".
std::string leaseStateOf(const std::string& path) {
    struct stat file;
    if (::stat(path.c_str(), &file) != 0) return "";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, state, type, pid, device;
        words >> number >> kind >> state >> type >> pid >> device;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (kind == "LEASE" && std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 &&
            major == ::major(file.st_dev) && minor == ::minor(file.st_dev) && inode == file.st_ino)
            return state;
    }
    return "";
}

// Until an open of the leased file has begun to break the lease, the run's
// output read meanwhile; false where the run ends first or never does.
bool waitForLeaseBreak(ProgramRun& run, const std::string& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patientMs);
    while (leaseStateOf(path) != "BREAKING") {
        if (!stillRunning(run) || std::chrono::steady_clock::now() > deadline) return false;
        readOutputFor(run, 2);
    }
    return true;
}

// A process id that no process has now.
pid_t endedPid() {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    return gone;
}

// ---- no wait for another user's lease ----

// Root's run in its own board directory, the bulletins in the display
// directory of the board's user, where a killed run of root's left a
// temporary already handed to that user. The user holds a lease on it: the
// clean-up leaves it, as it would a locked one, at once; the kernel is
// still breaking the lease when the run has ended.
TEST(Leases, ALeasedLeftoverCostsTheCleanUpNoWait) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_LONG_LEASE_BREAKS();
    SystemUser owner;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", owner);
    ScratchDir board;
    ASSERT_EQ(::chmod(board.path.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(board.file("display").c_str(), 0755), 0);
    BoardConfig config;
    config.plainBulletinPath = "display/BULLET8.BBS";
    config.ansiBulletinPath = "display/BULLET8.ANS";
    makeBoard(board, config);
    const std::string leftover = "BULLET8.BBS.new-" + std::to_string(endedPid()) + "-0123456789ab";
    writeFile(board.file("display/" + leftover), "left by a killed run");
    for (const std::string& name :
         {std::string("display"), config.plainBulletinPath, config.ansiBulletinPath, "display/" + leftover})
        chownTo(board.file(name), owner);
    UserProcess holder;
    ASSERT_EQ(startUserProcess(holder, owner, board.file("display"), leaseOn(leftover)), "leased");

    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    EXPECT_EQ(leaseStateOf(board.file("display/" + leftover)), "BREAKING")
        << "the run tried the leftover, and did not wait for its lease";
    EXPECT_EQ(readFile(board.file(config.plainBulletinPath)), expectedPlainBulletin(config, listed));
    EXPECT_EQ(readFile(board.file(config.ansiBulletinPath)), expectedAnsiBulletin(config, listed));
    EXPECT_EQ(temporaryFilesIn(board.file("display")), std::vector<std::string>{leftover});
}

// A file of another user's that the run opens, that user's process holding
// a lease on it: refused at once, saying so, and the kernel still breaking
// the lease. The user file of root's board; and a bulletin that the board's
// user may write but not give its owner, so written in place.
TEST(Leases, AnotherUsersLeasedFileIsRefusedAtOnce) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_LONG_LEASE_BREAKS();
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux) to run as another user";
    SystemUser runner, other;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", runner);
    SKIP_WITHOUT_SYSTEM_USER("kudoevil", other);
    struct Case {
        const char* what;
        const char* file;
        mode_t mode;
        bool runAsRoot;
        std::string cause;
    };
    const Case cases[] = {
        {"the user file", "USERS.DAT", 0644, true,
         "Cannot open user file USERS.DAT: a process holds a lease on it, and the run waits for a lease only on a "
         "file of its own user's, not of kudoevil's; try again once it is let go"},
        {"a bulletin written in place", "BULLET8.BBS", 0666, false,
         "Cannot replace BULLET8.BBS: a process holds a lease on it, and the run waits for a lease only on a file "
         "of its own user's, not of kudoevil's; try again once it is let go"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ScratchDir board;
        makeBoard(board);
        ASSERT_EQ(::chmod(board.path.c_str(), 0755), 0);
        if (!test.runAsRoot) {
            for (const std::string& name : fileNames(board.path)) chownTo(board.file(name), runner);
            chownTo(board.path, runner);
        }
        chownTo(board.file(test.file), other);
        ASSERT_EQ(::chmod(board.file(test.file).c_str(), test.mode), 0);
        UserProcess holder;
        ASSERT_EQ(startUserProcess(holder, other, board.path, leaseOn(test.file)), "leased");
        RunOptions options = kudomaticIn(board.path);
        if (!test.runAsRoot) options = runAs(options, runner);
        expectRefusedWith(options, test.cause);
        EXPECT_EQ(leaseStateOf(board.file(test.file)), "BREAKING") << "the run did not wait for the lease";
        releaseUserProcess(holder);  // before the file is read here
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain);
        EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
        EXPECT_FALSE(fileExists(board.file("kudomat.lck")));
    }
}

// Root's nightly run in its own sticky board directory, which the board's
// group may write: a member of that group made a kudomat.lck as a run of
// theirs would, and holds a lease on it. The run refuses that planted name
// at once, naming its holder, rather than wait 45 s for the lease.
TEST(Leases, AGroupMembersLeasedLockFileIsRefusedAtOnce) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_LONG_LEASE_BREAKS();
    SystemUser member;
    SKIP_WITHOUT_SYSTEM_USER("kudoevil", member);
    ScratchDir board;
    makeBoard(board);
    ASSERT_EQ(::chown(board.path.c_str(), 0, member.gid), 0);
    ASSERT_EQ(::chmod(board.path.c_str(), 01775), 0);
    writeFile(board.file("kudomat.lck"), "");
    chownTo(board.file("kudomat.lck"), member);
    ASSERT_EQ(::chmod(board.file("kudomat.lck").c_str(), 0660), 0);
    UserProcess holder;
    ASSERT_EQ(startUserProcess(holder, member, board.path, leaseOn("kudomat.lck")), "leased");
    // In root's shared directory the member's name is refused unopened, so
    // its lease is never even broken.
    expectRefusedWith(kudomaticIn(board.path),
                      "Cannot lock the working directory: kudomat.lck belongs to kudoevil, not to root, in a "
                      "directory others may write, and process " +
                          std::to_string(holder.pid) + " of kudoevil holds it");
    EXPECT_EQ(leaseStateOf(board.file("kudomat.lck")), "ACTIVE") << "the run opened the planted lock file";
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain);
}

// ---- every end signal ends every wait ----

// Root's run in the board user's directory, with that user's rights (without
// root, the run of the board's user itself): the user file is the run's own,
// and a process of that user (the board's software) holds a lease on it, so
// the open waits for it; or that user's process holds the directory's lock,
// so the run waits for that. Each end signal, and Ctrl+C typed, ends either
// wait at once with its usual report, leaving the board as it was.
TEST(Leases, EveryEndSignalEndsTheWaitForALeaseOrALock) {
    SKIP_WITHOUT_LONG_LEASE_BREAKS();
    SKIP_WITHOUT_TRACING_OTHERS();
    SystemUser owner = thisUser();
    if (geteuid() == 0) {
        SKIP_WITHOUT_SYSTEM_USER("kudotest", owner);
    }
    struct End {
        const char* what;
        int signal;  // 0: Ctrl+C typed
        int status;
        std::string report;
    };
    const End ends[] = {
        {"SIGTERM", SIGTERM, 128 + SIGTERM, "kudomatic: Ended by SIGTERM\n"},
        {"SIGHUP", SIGHUP, 128 + SIGHUP, "kudomatic: Ended by SIGHUP\n"},
        {"SIGINT", SIGINT, 130, "kudomatic: Broken off by a keyboard break (Ctrl+C)\n"},
        {"Ctrl+C", 0, 130, "kudomatic: Broken off by a keyboard break (Ctrl+C)\n"},
    };
    for (bool lease : {true, false}) {
        for (const End& end : ends) {
            SCOPED_TRACE(std::string(end.what) + (lease ? " in the open of a leased user file" : " in the lock wait"));
            ScratchDir board;
            makeBoard(board);
            const std::vector<std::string> before = fileNames(board.path);
            for (const std::string& name : before) chownTo(board.file(name), owner);
            chownTo(board.path, owner);
            ASSERT_EQ(::chmod(board.path.c_str(), 0755), 0);
            UserProcess holder;
            ASSERT_EQ(startUserProcess(holder, owner, board.path, lease ? leaseOn("USERS.DAT") : lockAsARunDoes()),
                      lease ? "leased" : "locked");
            RunOptions options = kudomaticIn(board.path);
            options.errors = Output::file;
            ProgramRun run;
            if (lease) {
                startProgram(run, options);
                ASSERT_TRUE(waitForLeaseBreak(run, board.file("USERS.DAT"))) << screenText(run.screen);
            } else {
                // Its second look at the lock file: the run is in its wait.
                ASSERT_TRUE(startHeld(run, options));
                ASSERT_TRUE(holdAt(run, {CallKind::opening, "kudomat.lck", 2}));
                releaseProgram(run);
            }
            if (end.signal != 0) sendSignal(run, end.signal);
            else sendKeys(run, "\x03");
            EXPECT_EQ(end.signal == SIGTERM || end.signal == SIGHUP ? waitForExit(run) : pressKeyUntilExit(run, " "),
                      end.status)
                << screenText(run.screen);
            EXPECT_EQ(redirectedErrors(run), end.report);
            if (lease) {
                EXPECT_EQ(leaseStateOf(board.file("USERS.DAT")), "BREAKING") << "the lease was not waited out";
            }
            expectTerminalGivenBack(run);
            EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain);
            EXPECT_EQ(readFile(board.file("BULLET8.ANS")), oldAnsi);
            if (!lease) {
                releaseUserProcess(holder);
                ASSERT_EQ(::unlink(board.file("kudomat.lck").c_str()), 0) << "the holder's lock file";
            }
            EXPECT_EQ(fileNames(board.path), before);
        }
    }
}

}  // namespace
