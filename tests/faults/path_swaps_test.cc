// Another user changes the names on the way to a file while root's run uses
// them: a directory swapped for a link between the walk and the write, a
// user file replaced by a link towards a root-only file, a FIFO named as the
// user file. The run acts only on what its one walk found, and never opens
// what it has not looked at.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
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
const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
const std::string rootsOwn = "root's own file\n";
constexpr uid_t attacker = 4343;  // need not exist in the password file

#define SKIP_UNLESS_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the attacker's files must belong to another user"

// Runs `action` in a child process as the attacker; true when it succeeded.
bool asAttacker(const std::function<bool()>& action) {
    pid_t child = ::fork();
    if (child == 0) {
        bool done = ::setgroups(0, nullptr) == 0 && ::setgid(attacker) == 0 && ::setuid(attacker) == 0 && action();
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The board: the MONO bulletin at pub/display/B.BBS, where pub/ and
// display/ are the attacker's; beside the board a directory of root's
// alone, holding a B.BBS of its own.
struct SwapBoard {
    ScratchDir board;
    ScratchDir secret;
    BoardConfig config;
    SwapBoard() {
        config.plainBulletinPath = "pub/display/B.BBS";
        writeFile(board.file("kudomat.cfg"), configBytes(config));
        writeFile(board.file("USERS.DAT"), userFileBytes(users));
        EXPECT_EQ(::chmod(secret.path.c_str(), 0700), 0);
        writeFile(secret.file("B.BBS"), rootsOwn);
        EXPECT_EQ(::chmod(secret.file("B.BBS").c_str(), 0600), 0);
        EXPECT_EQ(::chmod(board.path.c_str(), 0755), 0);
        EXPECT_EQ(::mkdir(board.file("pub").c_str(), 0755), 0);
        EXPECT_EQ(::chown(board.file("pub").c_str(), attacker, attacker), 0);
        EXPECT_TRUE(asAttacker([this] {
            return ::mkdir(board.file("pub/display").c_str(), 0755) == 0 &&
                   ::symlink(secret.path.c_str(), board.file("pub/decoy").c_str()) == 0;
        }));
    }
    // display/ moved aside and a link to root's directory put in its place.
    bool swap() {
        return asAttacker([this] {
            return ::rename(board.file("pub/display").c_str(), board.file("pub/moved").c_str()) == 0 &&
                   ::rename(board.file("pub/decoy").c_str(), board.file("pub/display").c_str()) == 0;
        });
    }
    void expectRootsFileUntouched() {
        EXPECT_EQ(readFile(secret.file("B.BBS")), rootsOwn);
        EXPECT_EQ(fileNames(secret.path), std::vector<std::string>{"B.BBS"}) << "nothing made in root's directory";
        struct stat status {};
        EXPECT_EQ(::stat(secret.file("B.BBS").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
};

// A run that refused the link waits on its error screen: a key typed once
// that pause waits for keys ends it (one typed before would be a key already
// waiting). Where that wait cannot be seen, a key until the run takes one.
int endOfARunThatMayRefuse(ProgramRun& run) {
    if (!tracingAllowed()) return pressKeyUntilExit(run, " ");
    if (waitForTimedKeyWait(run, run.pid)) sendKeys(run, " ");
    return waitForExit(run);
}

// Held at two moments of the MONO bulletin's replacement: just after its
// walk went through display/, and once its temporary file is made there.
TEST(PathSwaps, ADirectorySwappedForALinkAfterTheWalkChangesNothing) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_TRACING();
    // The first walk of the path is the check before the scan; the second, the replacement's.
    const CallPoint moments[] = {{CallKind::opening, "display", 2}, {CallKind::opening, "B.BBS.new-"}};
    for (const CallPoint& moment : moments) {
        SCOPED_TRACE(moment.pathPart);
        SwapBoard swapBoard;
        ProgramRun run;
        ASSERT_TRUE(startHeld(run, kudomaticIn(swapBoard.board.path)));
        ASSERT_TRUE(holdAt(run, moment));
        ASSERT_TRUE(swapBoard.swap());
        releaseProgram(run);
        EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
        swapBoard.expectRootsFileUntouched();
        // The bulletin went where the walk had been: the directory now moved.
        EXPECT_EQ(readFile(swapBoard.board.file("pub/moved/B.BBS")), expectedPlainBulletin(swapBoard.config, listed));
        EXPECT_EQ(fileNames(swapBoard.board.file("pub/moved")), std::vector<std::string>{"B.BBS"});
    }
}

// The same without a debugger: the attacker exchanges display/ and the link
// as fast as it can while runs follow one another, a bounded number of them.
TEST(PathSwaps, ASwapLoopNeverRedirectsAWrite) {
    SKIP_UNLESS_ROOT();
    SwapBoard swapBoard;
    const std::string display = swapBoard.board.file("pub/display");
    const std::string decoy = swapBoard.board.file("pub/decoy");
    pid_t swapper = ::fork();
    if (swapper == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(attacker) != 0 || ::setuid(attacker) != 0) ::_exit(1);
        for (;;) ::renameat2(AT_FDCWD, display.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE);
    }
    ASSERT_GT(swapper, 0);
    int written = 0, refused = 0;
    for (int n = 0; n < 40; ++n) {
        ProgramRun run;
        startProgram(run, kudomaticIn(swapBoard.board.path));
        int status = endOfARunThatMayRefuse(run);
        EXPECT_TRUE(status == 0 || status == 1) << status << "\n" << screenText(run.screen);
        (status == 0 ? written : refused)++;
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    swapBoard.expectRootsFileUntouched();
    std::cout << "(" << written << " runs wrote the bulletin, " << refused << " met the link and refused it)\n";
}

// A data directory of root's that a SysOps' group may write (sticky, as
// root needs it): another member puts a link towards a root-only file of
// user records in the user file's place.
TEST(PathSwaps, AUserFileLinkPlantedByAnotherUserIsRefused) {
    SKIP_UNLESS_ROOT();
    ScratchDir board, secret;
    ASSERT_EQ(::chmod(secret.path.c_str(), 0700), 0);
    writeFile(secret.file("USERS.DAT"), userFileBytes({{"SECRET NAME", "HIDDEN CITY", 20}}));
    ASSERT_EQ(::chmod(secret.file("USERS.DAT").c_str(), 0600), 0);
    writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
    ASSERT_EQ(::chown(board.path.c_str(), 0, attacker), 0);
    ASSERT_EQ(::chmod(board.path.c_str(), 01775), 0);
    ASSERT_TRUE(
        asAttacker([&] { return ::symlink(secret.file("USERS.DAT").c_str(), board.file("USERS.DAT").c_str()) == 0; }));
    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectErrorScreen(run, "Cannot open user file USERS.DAT: link USERS.DAT is another user's");
    EXPECT_NE(screenText(run.screen).find("file not theirs"), std::string::npos) << screenText(run.screen);
    EXPECT_EQ(screenText(run.screen).find("SECRET"), std::string::npos);
    EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"})) << "nothing written";
}

// Whether process `pid` sleeps in openat(2) still.
bool sleepsInOpen(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t end = line.rfind(')');
    if (end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'S') return false;
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    syscall >> number;
    return number == SYS_openat;
}

// A writer waits in open(2) for a reader of the FIFO named as the user file:
// any opening of it for reading would let the writer go on. Once the run has
// refused it, the writer still waits.
TEST(PathSwaps, AFifoNamedAsTheUserFileIsNeverOpened) {
    if (::access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
    if (!emulatorOfPrograms().empty())
        GTEST_SKIP() << "run by " << emulatorOfPrograms()
                     << ": /proc/PID/syscall shows its system calls, not the writer's wait in open";
    ScratchDir board;
    BoardConfig config;
    config.userFilePath = "FIFO";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    ASSERT_EQ(::mkfifo(board.file("FIFO").c_str(), 0644), 0);
    const std::string fifo = board.file("FIFO");
    pid_t writer = ::fork();
    if (writer == 0) {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    ASSERT_GT(writer, 0);
    // Until the writer has come to its wait: its own progress, not a time;
    // the deadline only keeps a wait that never comes from hanging the run.
    int early = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sleepsInOpen(writer)) {
        ASSERT_EQ(::waitpid(writer, &early, WNOHANG), 0) << "the writer ended without a reader";
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, &early, 0);
            FAIL() << "the writer was never seen waiting in open (/proc/" << writer << "/syscall)";
        }
        ::sched_yield();
    }
    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectErrorScreen(run, "Cannot open user file FIFO: Not a regular file");
    // A reader's opening wakes the writer for good: it could never sleep in open again.
    EXPECT_TRUE(sleepsInOpen(writer)) << "the FIFO was opened";
    kudomatic::Descriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    int status = 0;
    ::waitpid(writer, &status, 0);
}

// The user file is looked at, then that same file is opened: one swapped for
// a FIFO in between (the program held right after its look) is not what the
// scan reads, and the FIFO is never opened.
TEST(PathSwaps, AUserFileSwappedForAFifoAfterTheLookIsNotOpened) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
    ASSERT_TRUE(holdAt(run, {CallKind::opening, "USERS.DAT"}));
    ASSERT_EQ(::rename(board.file("USERS.DAT").c_str(), board.file("USERS.OLD").c_str()), 0);
    ASSERT_EQ(::mkfifo(board.file("USERS.DAT").c_str(), 0644), 0);
    releaseProgram(run);
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(BoardConfig{}, listed));
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(BoardConfig{}, listed));
}

}  // namespace
