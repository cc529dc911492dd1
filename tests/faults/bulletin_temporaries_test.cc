// The temporary files beside a bulletin in a directory that others may read
// and fill: a reader who locks a new temporary never makes the run wait; a
// directory holding a great many names of the temporaries' pattern costs the
// run no more memory than an empty one; a killed root run's temporary that
// was already handed to the bulletin's owner is removed by the next run; a
// directory where nothing can be renamed or removed gets no temporary at all.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/append_only.h"
#include "support/bulletin_board.h"
#include "support/sanitizer_build.h"
#include "support/scratch_dir.h"
#include "support/user_process.h"
#include "support/shell_command.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};
const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
const std::string oldPlain = "yesterday's MONO bulletin\r\n";
const std::string oldAnsi = "yesterday's ANSI bulletin\r\n";
constexpr uid_t boardUser = 4242;  // need not exist in the password file
constexpr uid_t otherUser = 4343;

#define SKIP_UNLESS_ROOT(why) \
    if (geteuid() != 0) GTEST_SKIP() << "needs root: " << why

// A process id that no process has now.
pid_t endedPid() {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    return gone;
}

// A temporary's name as a run of process `pid` gives it, its random part from `n`.
std::string temporaryName(const std::string& of, long pid, unsigned long n) {
    char random[13];
    std::snprintf(random, sizeof random, "%012lx", n);
    return of + ".new-" + std::to_string(pid) + "-" + random;
}

// The board with both bulletins in `directory` (made with `mode`), yesterday's in place.
BoardConfig makeBoard(const ScratchDir& board, const std::string& directory, mode_t mode) {
    BoardConfig config;
    config.plainBulletinPath = directory + "/BULLET8.BBS";
    config.ansiBulletinPath = directory + "/BULLET8.ANS";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    EXPECT_EQ(::mkdir(board.file(directory).c_str(), 0755), 0);
    EXPECT_EQ(::chmod(board.file(directory).c_str(), mode), 0);
    writeFile(board.file(config.plainBulletinPath), oldPlain);
    writeFile(board.file(config.ansiBulletinPath), oldAnsi);
    return config;
}

void expectNewBulletins(const ScratchDir& board, const BoardConfig& config) {
    EXPECT_EQ(readFile(board.file(config.plainBulletinPath)), expectedPlainBulletin(config, listed));
    EXPECT_EQ(readFile(board.file(config.ansiBulletinPath)), expectedAnsiBulletin(config, listed));
}

// ---- a reader of a new temporary ----

// Held as the MONO bulletin's temporary is made: it is open to its maker
// alone (another user cannot open it), and a process of the maker's own that
// opens it and holds a shared lock on it does not make the run wait.
TEST(BulletinTemporaries, AReaderWhoLocksANewTemporaryNeverHoldsTheRun) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    ASSERT_EQ(::chmod(board.path.c_str(), 0755), 0);  // so that only the file's own mode keeps others out
    BoardConfig config = makeBoard(board, "display", 0755);
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, kudomaticIn(board.path)));
    ASSERT_TRUE(holdAt(run, {CallKind::opening, "BULLET8.BBS.new-"}));
    std::vector<std::string> made = temporaryFilesIn(board.file("display"));
    ASSERT_EQ(made.size(), 1u);
    const std::string temporary = board.file("display/" + made[0]);
    struct stat status {};
    ASSERT_EQ(::stat(temporary.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "open to its maker alone while it is written";
    if (geteuid() == 0) {
        EXPECT_TRUE(asUser(otherUser, otherUser, [&] {
            return ::open(temporary.c_str(), O_RDONLY) < 0 && errno == EACCES;
        })) << "another user opened the new temporary";
    }
    kudomatic::Descriptor reader(::open(temporary.c_str(), O_RDONLY));
    ASSERT_GE(reader.get(), 0);
    ASSERT_EQ(::flock(reader.get(), LOCK_SH), 0);
    releaseProgram(run);
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    reader.reset();
    expectNewBulletins(board, config);
    EXPECT_EQ(temporaryFilesIn(board.file("display")), std::vector<std::string>{});
}

// Setup replaces kudomat.cfg the same way.
TEST(BulletinTemporaries, AReaderWhoLocksSetupsTemporaryNeverHoldsSetup) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    BoardConfig config;
    const std::vector<std::string> answers = {"Night Owl",  "Jane",       "USERS.DAT", "BULLET8.BBS", "BULLET8.ANS",
                                              "HEADER ONE", "HEADER TWO", "20",        "30",          ""};
    writeFile(board.file("kudomat.cfg"), "yesterday's kudomat.cfg\r\n");
    RunOptions options = kudomaticIn(board.path, {"setup"});
    options.input = Input::pipe;
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, options));
    std::string script;
    for (const std::string& line : answers) script += line + "\n";
    sendKeys(run, script);
    closeInput(run);
    ASSERT_TRUE(holdAt(run, {CallKind::opening, "kudomat.cfg.new-"}));
    std::vector<std::string> made = temporaryFilesIn(board.path);
    ASSERT_EQ(made.size(), 1u);
    kudomatic::Descriptor reader(::open(board.file(made[0]).c_str(), O_RDONLY));
    ASSERT_GE(reader.get(), 0);
    ASSERT_EQ(::flock(reader.get(), LOCK_SH), 0);
    releaseProgram(run);
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    reader.reset();
    EXPECT_EQ(readFile(board.file("kudomat.cfg")),
              configBytes(ConfigAnswers{{"Night Owl", "Jane", "USERS.DAT", "BULLET8.BBS", "BULLET8.ANS", "HEADER ONE",
                                         "HEADER TWO"},
                                        {20, 30, 0}}));
    EXPECT_EQ(temporaryFilesIn(board.path), std::vector<std::string>{});
}

// ---- a directory others fill ----

// 200,000 names of the temporaries' pattern, of a process that has ended,
// beside the MONO bulletin in a directory everybody may write: another
// user's as root (each costs the run one look), the run's own otherwise
// (each is removed). The run's peak memory stays under 8 MiB, as with none.
TEST(BulletinTemporaries, ADirectoryFullOfTemporaryNamesCostsNoMemory) {
#ifdef KUDOMATIC_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory is far more than the bound tried here";
#endif
    if (!emulatorOfPrograms().empty())
        GTEST_SKIP() << "run by " << emulatorOfPrograms() << ": its peak memory is the emulator's own";
    constexpr unsigned long planted = 200000;
    constexpr long boundKiB = 8 * 1024;
    ScratchDir board;
    ASSERT_EQ(::chmod(board.path.c_str(), 0755), 0);
    BoardConfig config = makeBoard(board, "display", 01777);
    const pid_t gone = endedPid();
    const bool others = geteuid() == 0;
    // Empty files, each made by one call (mknod makes a regular file as open would, without a descriptor to close).
    auto plant = [&] {
        for (unsigned long n = 0; n < planted; ++n) {
            if (::mknod(board.file("display/" + temporaryName("BULLET8.BBS", gone, n)).c_str(), S_IFREG | 0644, 0) != 0)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(others ? asUser(otherUser, otherUser, plant) : plant());

    RunOptions options = kudomaticIn(board.path);
    const std::string peakFile = board.file("peak");
    options.args = {peakFile, options.program};
    options.program = KUDOMATIC_PEAK_MEMORY;
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run, 8 * patientMs), 0) << screenText(run.screen);
    const long peak = std::stol("0" + readFile(peakFile));
    EXPECT_GT(peak, 0) << "the program's peak memory is not known";
    EXPECT_LT(peak, boundKiB) << "peak memory in KiB";
    std::cout << "peak memory beside " << planted << " names: " << peak << " KiB\n";
    expectNewBulletins(board, config);
    EXPECT_EQ(temporaryFilesIn(board.file("display")).size(), others ? planted : 0);
}

// Run with only seven descriptors allowed, the clean-up has none to try a
// leftover's lock with: it says so on standard error rather than nothing,
// and the bulletins are written all the same.
TEST(BulletinTemporaries, TooFewDescriptorsForTheCleanUpIsSaid) {
    ScratchDir board;
    BoardConfig config = makeBoard(board, "display", 0755);
    const std::string left = temporaryName("BULLET8.BBS", endedPid(), 1);
    writeFile(board.file("display/" + left), "left by a killed run");
    RunOptions options = kudomaticIn(board.path);
    // Whatever the test itself was started with stays out of the count.
    options.args = {"-c",
                    "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- && ulimit -n 7 && exec " + shellQuote(options.program)};
    options.program = "/bin/sh";
    options.errors = Output::file;
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    expectNewBulletins(board, config);
    const std::vector<std::string> now = temporaryFilesIn(board.file("display"));
    if (!now.empty()) {
        EXPECT_EQ(now, std::vector<std::string>{left});
        EXPECT_EQ(redirectedErrors(run),
                  "kudomatic: Temporary files that killed runs left beside display/BULLET8.BBS are not removed: "
                  "Too many open files\n");
    }
}

// A root run killed just after it handed the MONO bulletin's temporary to
// the bulletin's owner (the kill placed as the temporary is made, the owner
// then given as the run would have given it): the next root run removes
// it, as it is of the target's owner, of a process that is gone, and
// unlocked. One of yet another user stays.
TEST(BulletinTemporaries, AKilledRootRunsTemporaryHandedToTheOwnerIsRemoved) {
    SKIP_UNLESS_ROOT("the bulletin must belong to another user");
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    BoardConfig config = makeBoard(board, "display", 0755);
    ASSERT_EQ(::chown(board.file(config.plainBulletinPath).c_str(), boardUser, boardUser), 0);
    {
        ProgramRun killed;
        ASSERT_TRUE(startHeld(killed, kudomaticIn(board.path)));
        ASSERT_TRUE(holdAt(killed, {CallKind::opening, "BULLET8.BBS.new-"}));
        sendSignal(killed, SIGKILL);
        EXPECT_EQ(waitForExit(killed), 128 + SIGKILL);
    }
    std::vector<std::string> left = temporaryFilesIn(board.file("display"));
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(::chown(board.file("display/" + left[0]).c_str(), boardUser, boardUser), 0);
    const std::string ofAnotherUser = temporaryName("BULLET8.BBS", endedPid(), 7);
    writeFile(board.file("display/" + ofAnotherUser), "theirs");
    ASSERT_EQ(::chown(board.file("display/" + ofAnotherUser).c_str(), otherUser, otherUser), 0);

    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    expectNewBulletins(board, config);
    EXPECT_EQ(temporaryFilesIn(board.file("display")), std::vector<std::string>{ofAnotherUser});
}

// In an append-only directory (chattr +a) a name can be added but never
// renamed or removed, and in an immutable one (chattr +i) none added either:
// the bulletins there are written in place, and a missing one is refused
// before any file is made, so that no run leaves a temporary behind.
TEST(BulletinTemporaries, AnAppendOnlyDirectoryGetsNoTemporary) {
    SKIP_UNLESS_ROOT("only root may make a directory append-only");
    for (bool immutableDirectory : {false, true}) {
        for (bool ansiThere : {true, false}) {
            SCOPED_TRACE(std::string(immutableDirectory ? "immutable, " : "append-only, ") +
                         (ansiThere ? "both bulletins there" : "the ANSI bulletin missing"));
            ScratchDir board;
            BoardConfig config = makeBoard(board, "display", 0755);
            if (!ansiThere) {
                ASSERT_EQ(::unlink(board.file(config.ansiBulletinPath).c_str()), 0);
            }
            std::optional<AppendOnly> appendOnly;
            std::optional<Immutable> immutable;
            const bool set = immutableDirectory ? immutable.emplace(board.file("display")).set
                                                : appendOnly.emplace(board.file("display")).set;
            if (!set) GTEST_SKIP() << "the file system here cannot make a directory append-only or immutable";
            ProgramRun run;
            startProgram(run, kudomaticIn(board.path));
            if (ansiThere) {
                EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
                expectNewBulletins(board, config);
                EXPECT_EQ(fileNames(board.file("display")), (std::vector<std::string>{"BULLET8.ANS", "BULLET8.BBS"}));
            } else {
                ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
                EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
                expectErrorScreen(run, "Cannot create display/BULLET8.ANS: directory display is append-only");
                EXPECT_EQ(fileNames(board.file("display")), std::vector<std::string>{"BULLET8.BBS"});
            }
        }
    }
}

}  // namespace
