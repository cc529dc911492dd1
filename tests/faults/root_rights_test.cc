// Root's nightly run in a board directory that belongs to the board's user,
// as the README shows it in root's crontab: the run has that user's rights
// and no more. The board's user (kudotest) chooses what the run writes, and
// a member of the board's group (kudoevil) plants links and renames files in
// a group-writable board directory; neither gets a file written where only
// root may write, and the run's ids are the board user's from the start.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/job_shell.h"
#include "harness/other_user.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/append_only.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};
const std::string rootsOwn = "root's own profile script\n";
const std::string boardUsersRights = " (run with the rights of kudotest, the owner of the working directory)";

#define SKIP_UNLESS_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "needs root: root's run in another user's directory is what is tried"
#define SKIP_WITHOUT_SETPRIV() \
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux) to run as another user"
#define GET_USERS(owner, member)                 \
    SystemUser owner, member;                    \
    SKIP_WITHOUT_SYSTEM_USER("kudotest", owner); \
    SKIP_WITHOUT_SYSTEM_USER("kudoevil", member)

void giveTo(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

struct Owner {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

Owner ownerOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {status.st_uid, status.st_gid, mode_t(status.st_mode & 07777)};
}

// A directory only root may write, such as /etc/profile.d, with a file of
// root's in it or none.
struct RootOnlyDirectory {
    ScratchDir directory;
    RootOnlyDirectory() { EXPECT_EQ(::chmod(directory.path.c_str(), 0755), 0); }
    std::string script() const { return directory.file("kudo.sh"); }
};

// The board user's configuration: the MONO bulletin where a login sources it.
BoardConfig aimedAt(const RootOnlyDirectory& rootOnly) {
    BoardConfig config;
    config.plainBulletinPath = rootOnly.script();
    config.headerLine1 = "$(id >~/proof)";
    return config;
}

// A board directory of kudotest's; `group` may write it where given.
void makeBoard(const ScratchDir& board, const SystemUser& owner, const BoardConfig& config, gid_t group = 0,
               mode_t mode = 0755) {
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    giveTo(board.file("kudomat.cfg"), owner.uid, owner.gid, 0644);
    giveTo(board.path, owner.uid, group ? group : owner.gid, mode);
}

// What a root-only directory holds after a run meant to write in it: the
// file of root's as it was, or nothing.
void expectUntouched(const RootOnlyDirectory& rootOnly, bool hadScript) {
    if (hadScript) {
        EXPECT_EQ(readFile(rootOnly.script()), rootsOwn);
        EXPECT_EQ(ownerOf(rootOnly.script()).uid, 0u);
        EXPECT_EQ(fileNames(rootOnly.directory.path), std::vector<std::string>{"kudo.sh"});
    } else {
        EXPECT_EQ(fileNames(rootOnly.directory.path), std::vector<std::string>{}) << "nothing written there";
    }
}

// The cause of a root run refused the root-only file: the board user's. Its
// owner is named, and no mend: it is no file of the board's.
std::string refusalOf(const RootOnlyDirectory& rootOnly, bool hadScript) {
    if (hadScript)
        return "Cannot replace " + rootOnly.script() + ": Permission denied; it belongs to root" + boardUsersRights;
    return "Cannot create " + rootOnly.script() + ": directory " + rootOnly.directory.path +
           " refuses a new file: Permission denied" + boardUsersRights;
}

// ---- a board copied over as root ----

// Files copied into the board user's directory as root stay root's: the run,
// root's or the board user's, may not read or replace them, and says whose
// each is and what lets it at it. The mend, done as printed, makes the next
// run good. A copy of root's is given to the board's user; a file of
// another user's to be read is given to the board user's group to read.
TEST(RootRights, AFileCopiedOverAsRootNamesItsOwnerAndTheMend) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_SETPRIV();
    GET_USERS(owner, member);
    const std::string group = getgrgid(owner.gid)->gr_name;
    struct Case {
        const char* name;
        mode_t mode;
        std::string cause;
        uid_t fileOwner = 0;
    } cases[] = {
        {"BULLET8.BBS", 0644,
         "Cannot replace BULLET8.BBS: Permission denied; it belongs to root; Kudomatic needs chown -h kudotest BULLET8.BBS"},
        {"BULLET8.ANS", 0444,
         "Cannot replace BULLET8.ANS: the file is read-only; it belongs to root; Kudomatic needs chown -h kudotest "
         "BULLET8.ANS; chmod u+w BULLET8.ANS"},
        {"USERS.DAT", 0600,
         "Cannot open user file USERS.DAT: Permission denied; it belongs to root; Kudomatic needs chown -h kudotest "
         "USERS.DAT"},
        {"kudomat.cfg", 0600,
         "Cannot open kudomat.cfg for reading: Permission denied; it belongs to root; Kudomatic needs chown -h kudotest "
         "kudomat.cfg"},
        {"USERS.DAT", 0600,
         "Cannot open user file USERS.DAT: Permission denied; it belongs to " + member.name +
             "; Kudomatic needs chgrp -h " + group + " USERS.DAT; chmod g+r USERS.DAT",
         member.uid},
    };
    for (bool asRoot : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (c.fileOwner == 0 ? " of root's" : " of another user's") +
                         (asRoot ? ", root's run" : ", the board user's run"));
            ScratchDir board;
            makeBoard(board, owner, {});
            for (const char* bulletin : {"BULLET8.BBS", "BULLET8.ANS"}) {
                writeFile(board.file(bulletin), "old\r\n");
                giveTo(board.file(bulletin), owner.uid, owner.gid, 0644);
            }
            giveTo(board.file(c.name), c.fileOwner, 0, c.mode);
            RunOptions options = kudomaticIn(board.path);
            if (!asRoot) options = runAs(options, owner);
            // Only a refusal of rights says whose rights the run had.
            bool refused = c.cause.find("Permission denied") != std::string::npos;
            expectRefusedWith(options, c.cause + (asRoot && refused ? boardUsersRights : ""));
            const std::string needs = "; Kudomatic needs ";
            if (c.cause.find(needs) == std::string::npos) continue;
            CommandResult mend = runCommand("cd " + shellQuote(board.path) + " && " +
                                            c.cause.substr(c.cause.find(needs) + needs.size()));
            ASSERT_EQ(mend.status, 0) << mend.output;
            ProgramRun again;
            startProgram(again, options);
            EXPECT_EQ(waitForExit(again), 0) << screenText(again.screen);
        }
    }
}

// A bulletin made immutable (chattr +i) refuses the board user's run as it
// would root's, with EPERM rather than EACCES: that refusal, too, says whose
// rights the run had, and the old bulletin stays.
TEST(RootRights, AnImmutableBulletinIsRefusedWithTheBoardUsersRights) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    ScratchDir board;
    makeBoard(board, owner, {});
    writeFile(board.file("BULLET8.BBS"), "old\r\n");
    giveTo(board.file("BULLET8.BBS"), owner.uid, owner.gid, 0644);
    Immutable immutable(board.file("BULLET8.BBS"));
    if (!immutable.set) GTEST_SKIP() << "the file system here cannot make a file immutable (chattr +i)";
    expectRefusedWith(kudomaticIn(board.path),
                      "Cannot replace BULLET8.BBS: Operation not permitted" + boardUsersRights);
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), "old\r\n");
}

// ---- the board user's kudomat.cfg gives root's run the board user's rights ----

TEST(RootRights, ARootRunWritesWhereTheBoardUserMayNotWithTheBoardUsersPermissionDenied) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    for (bool hadScript : {false, true}) {
        SCOPED_TRACE(hadScript ? "replacing root's file" : "making a new file");
        RootOnlyDirectory rootOnly;
        if (hadScript) writeFile(rootOnly.script(), rootsOwn);
        ScratchDir board;
        makeBoard(board, owner, aimedAt(rootOnly));
        expectRefusedWith(kudomaticIn(board.path), refusalOf(rootOnly, hadScript));
        expectUntouched(rootOnly, hadScript);
        // The match lists the failed run left belong to the board's user.
        for (const char* name : {"kudomat1.dat", "kudomat2.dat"})
            EXPECT_EQ(ownerOf(board.file(name)).uid, owner.uid) << name;
    }
}

// A directory the board user may not even search stops the walk on the way
// to the bulletin: that refusal, too, says whose rights the run had.
TEST(RootRights, ADirectoryTheBoardUserMayNotSearchIsRefusedWithTheBoardUsersRights) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    RootOnlyDirectory rootOnly;
    ASSERT_EQ(::chmod(rootOnly.directory.path.c_str(), 0700), 0);
    ScratchDir board;
    makeBoard(board, owner, aimedAt(rootOnly));
    expectRefusedWith(kudomaticIn(board.path),
                      "Cannot replace " + rootOnly.script() + ": Permission denied" + boardUsersRights);
    expectUntouched(rootOnly, false);
}

// Root's setup in the board user's directory makes the board user's
// kudomat.cfg, and the run that obeys it has the board user's rights.
TEST(RootRights, RootsSetupInTheBoardUsersDirectoryMakesAKudomatCfgOfTheBoardUser) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    RootOnlyDirectory rootOnly;
    ScratchDir board;
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    giveTo(board.path, owner.uid, owner.gid, 0755);
    ProgramRun setup;
    startSetup(setup, board.path);
    const std::string answers[] = {"BBS", "SYSOP", "USERS.DAT", rootOnly.script(), "B.ANS", "ONE", "TWO",
                                   "20",  "0",     "0"};
    for (int n = 1; n <= 10; ++n) answer(setup, n, answers[n - 1]);
    EXPECT_EQ(waitForExit(setup), 0) << screenText(setup.screen);
    Owner made = ownerOf(board.file("kudomat.cfg"));
    EXPECT_EQ(made.uid, owner.uid);
    EXPECT_EQ(made.gid, owner.gid);
    EXPECT_EQ(made.mode & 022, 0u) << "nobody else may write it";
    EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"}));

    expectRefusedWith(kudomaticIn(board.path), refusalOf(rootOnly, false));
    expectUntouched(rootOnly, false);
}

// ---- what a member of the board's group plants is refused or harmless ----

// The member replaces kudomat.cfg by a link to a file of their own: the
// link passes the link rule (its owner owns its target), but a run takes
// orders only through links of its user, root or the directory's owner.
TEST(RootRights, AGroupMembersLinkAtKudomatCfgIsRefused) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    RootOnlyDirectory rootOnly;
    ScratchDir board, members;
    makeBoard(board, owner, BoardConfig{}, member.gid, 0775);
    giveTo(members.path, member.uid, member.gid, 0755);
    writeFile(members.file("own.cfg"), configBytes(aimedAt(rootOnly)));
    giveTo(members.file("own.cfg"), member.uid, member.gid, 0644);
    UserProcess planter;
    EXPECT_EQ(startUserProcess(planter, member, board.path,
                               [&] {
                                   bool planted = ::unlink("kudomat.cfg") == 0 &&
                                                  ::symlink(members.file("own.cfg").c_str(), "kudomat.cfg") == 0;
                                   return std::string(planted ? "planted" : "refused");
                               }),
              "planted");
    releaseUserProcess(planter);
    for (bool setup : {false, true}) {
        SCOPED_TRACE(setup ? "setup" : "bulletin run");
        expectRefusedWith(kudomaticIn(board.path,
                                      setup ? std::vector<std::string>{"setup"} : std::vector<std::string>{}),
                          "kudomat.cfg is a link of kudoevil, not of kudotest or root; Kudomatic takes no orders "
                          "through it");
        EXPECT_EQ(readFile(members.file("own.cfg")), configBytes(aimedAt(rootOnly)));
        EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"}));
        expectUntouched(rootOnly, false);
    }
}

// A file of root's in the board directory (a match list that an earlier
// root run left, ten quoted lines of the member's choosing) renamed onto
// kudomat.cfg: it is root's, so it is obeyed, but with the board user's
// rights only.
TEST(RootRights, ARenamedRootOwnedMatchListGivesOnlyTheBoardUsersRights) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    RootOnlyDirectory rootOnly;
    writeFile(rootOnly.script(), rootsOwn);
    ScratchDir board;
    makeBoard(board, owner, BoardConfig{}, member.gid, 0775);
    writeFile(board.file("kudomat1.dat"), configBytes(aimedAt(rootOnly)));
    giveTo(board.file("kudomat1.dat"), 0, 0, 0644);
    UserProcess renamer;
    EXPECT_EQ(startUserProcess(renamer, member, board.path,
                               [] {
                                   return std::string(::rename("kudomat1.dat", "kudomat.cfg") == 0 ? "renamed"
                                                                                                   : "refused");
                               }),
              "renamed");
    releaseUserProcess(renamer);
    expectRefusedWith(kudomaticIn(board.path), refusalOf(rootOnly, true));
    expectUntouched(rootOnly, true);
}

// ---- a kudomat.cfg that others could write ----

// A member of the board's group opened the 0666 kudomat.cfg for writing and
// keeps the descriptor; the SysOp then ran chmod go-w on it. Through that
// descriptor the member writes on whatever the mode says, so root's run
// (as the board's user, who owns the file) refuses it until it is made anew;
// each mend the cause gives cuts the descriptor off. What the member writes
// through it is written here through /proc/PID/fd, which reaches the very
// file that descriptor holds.
TEST(RootRights, AKudomatCfgStillOpenForWritingAfterItsChmodIsRefusedUntilMadeAnew) {
    SKIP_UNLESS_ROOT();
    if (!tracingOtherUsersAllowed())
        GTEST_SKIP() << "root here may not reach another user's open files (no CAP_SYS_PTRACE, as in a container)";
    GET_USERS(owner, member);
    const std::string cut = "cp kudomat.cfg kudomat.new && mv kudomat.new kudomat.cfg";
    const std::string setup =
        "printf '%s\\n' 'Test BBS' 'The Sysop' USERS.DAT BULLET8.BBS BULLET8.ANS 'HEADER ONE' "
        "'HEADER TWO' 20 30 0 | " +
        shellQuote(KUDOMATIC_BINARY) + " setup >/dev/null";
    for (const std::string& mend : {cut, setup}) {
        SCOPED_TRACE(mend);
        RootOnlyDirectory rootOnly;
        writeFile(rootOnly.script(), rootsOwn);
        ScratchDir board;
        makeBoard(board, owner, BoardConfig{}, member.gid, 0775);
        ASSERT_EQ(::chmod(board.file("kudomat.cfg").c_str(), 0666), 0);
        UserProcess writer;
        const std::string fd = startUserProcess(writer, member, board.path,
                                                [] { return std::to_string(::open("kudomat.cfg", O_WRONLY)); });
        ASSERT_NE(fd, "-1") << "the member could not open kudomat.cfg for writing";
        const std::string held = "/proc/" + std::to_string(writer.pid) + "/fd/" + fd;
        ASSERT_EQ(::chmod(board.file("kudomat.cfg").c_str(), 0644), 0);

        expectRefusedWith(kudomaticIn(board.path),
                          "A process holds kudomat.cfg open for writing; Kudomatic takes no orders from it until it is "
                          "made anew, which cuts that process off: kudomatic setup, or " +
                              cut + " once you have read it");
        EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"})) << "nothing written";

        CommandResult mended = runCommand("cd " + shellQuote(board.path) + " && " + mend);
        ASSERT_EQ(mended.status, 0) << mended.output;
        writeFile(held, configBytes(aimedAt(rootOnly)));
        EXPECT_EQ(readFile(board.file("kudomat.cfg")), configBytes(BoardConfig{}));
        ProgramRun run;
        startProgram(run, kudomaticIn(board.path));
        EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
        const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(BoardConfig{}, listed));
        expectUntouched(rootOnly, true);
    }
}

// ---- the drop itself ----

// The numbers of one line of /proc/PID/status ("Uid:\t1001\t1001\t1001\t1001").
std::vector<unsigned long> statusNumbers(pid_t pid, const std::string& key, int base = 10) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) != 0) continue;
        std::istringstream words(line.substr(key.size() + 1));
        std::vector<unsigned long> numbers;
        for (std::string word; words >> word;) numbers.push_back(std::stoul(word, nullptr, base));
        return numbers;
    }
    ADD_FAILURE() << "no " << key << " line for process " << pid;
    return {};
}

std::vector<unsigned long> sorted(std::vector<unsigned long> numbers) {
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The groups the user database gives a user, as initgroups(3) takes them.
std::vector<unsigned long> databaseGroupsOf(const std::string& name, gid_t group) {
    std::vector<gid_t> groups(256);
    int count = int(groups.size());
    if (getgrouplist(name.c_str(), group, groups.data(), &count) < 0) ADD_FAILURE() << "too many groups";
    return sorted(std::vector<unsigned long>(groups.begin(), groups.begin() + std::max(count, 0)));
}

// The held process's real, effective, saved and file-system ids, its
// groups, and no capability left to it.
void expectIdsOf(pid_t pid, uid_t uid, gid_t gid, const std::vector<unsigned long>& groups) {
    EXPECT_EQ(statusNumbers(pid, "Uid"), std::vector<unsigned long>(4, uid));
    EXPECT_EQ(statusNumbers(pid, "Gid"), std::vector<unsigned long>(4, gid));
    EXPECT_EQ(sorted(statusNumbers(pid, "Groups")), groups);
    for (const char* capabilities : {"CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(statusNumbers(pid, capabilities, 16), std::vector<unsigned long>{0}) << capabilities;
}

// Root's bulletin run and root's setup, held as they first reach for
// kudomat.cfg, have the directory owner's ids and groups from the user
// database. The match list a root run makes belongs to the owner too.
TEST(RootRights, ARootRunHasTheOwnersIdsBeforeItReadsKudomatCfg) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_TRACING_OTHERS();
    GET_USERS(owner, member);
    for (bool setup : {false, true}) {
        SCOPED_TRACE(setup ? "setup" : "bulletin run");
        ScratchDir board;
        writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
        writeFile(board.file("USERS.DAT"), userFileBytes(users));
        giveTo(board.path, owner.uid, member.gid, 0755);
        giveTo(board.file("kudomat.cfg"), owner.uid, member.gid, 0644);
        ProgramRun run;
        ASSERT_TRUE(startHeld(run, kudomaticIn(board.path, setup ? std::vector<std::string>{"setup"}
                                                                 : std::vector<std::string>{})));
        ASSERT_TRUE(holdAt(run, {CallKind::opening, "kudomat.cfg"}));
        expectIdsOf(heldProcess(run), owner.uid, owner.gid, databaseGroupsOf(owner.name, owner.gid));
        if (!setup) {
            ASSERT_TRUE(holdAt(run, {CallKind::opening, "kudomat2.dat"}));
            EXPECT_EQ(ownerOf(board.file("kudomat1.dat")).uid, owner.uid) << "the match list is the owner's";
            EXPECT_EQ(ownerOf(board.file("kudomat.lck")).uid, owner.uid) << "and so is the lock file";
        }
        releaseProgram(run, SIGTERM);
        EXPECT_EQ(waitForExit(run), 128 + SIGTERM);
    }
}

// After the switch the run is the board user's, who may send it any
// signal: killed during setup's questions, whose keys come raw, it would
// leave root's terminal without echo or lines. Root's program keeps the
// terminal as su does, gives it back and ends as the run ended; the board
// user cannot signal that keeper. A signal root sends the program reaches
// the run, which ends by it as every run does.
TEST(RootRights, RootsTerminalIsGivenBackHoweverTheSwitchedSetupEnds) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    struct Case {
        const char* how;
        bool byTheBoardUser;
        int signal;
        const char* said;  // on standard error
    } cases[] = {{"SIGKILL by the board user", true, SIGKILL, "Ended by SIGKILL"},
                 {"SIGSEGV by the board user", true, SIGSEGV, "Ended by SIGSEGV"},
                 {"SIGTERM to the program by root", false, SIGTERM, "Ended by SIGTERM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ScratchDir board;
        writeFile(board.file("USERS.DAT"), userFileBytes(users));
        giveTo(board.path, owner.uid, owner.gid, 0755);
        RunOptions options = kudomaticIn(board.path, {"setup"});
        options.errors = Output::file;
        ProgramRun setup;
        startProgram(setup, options);
        answer(setup, 1, "BBS");
        ASSERT_TRUE(waitForQuestion(setup, 2)) << screenText(setup.screen);
        // The process with the board user's rights: the run forked off, else the program itself.
        const pid_t switched = onlyChildOf(setup.pid) > 0 ? onlyChildOf(setup.pid) : setup.pid;
        EXPECT_EQ(statusNumbers(switched, "Uid"), std::vector<unsigned long>(4, owner.uid));
        EXPECT_EQ(currentModes(setup).c_lflag & (ECHO | ICANON), 0u) << "the questions read raw keys";
        if (c.byTheBoardUser) {
            UserProcess sender;
            const int signal = c.signal;
            EXPECT_EQ(startUserProcess(sender, owner, board.path,
                                       [&] {
                                           return std::string(::kill(setup.pid, signal) == 0 ? "keeper signalled"
                                                                                             : "keeper out of reach") +
                                                  (::kill(switched, signal) == 0 ? ", run signalled" : ", run kept");
                                       }),
                      "keeper out of reach, run signalled");
        } else {
            sendSignal(setup, c.signal);
        }
        EXPECT_EQ(waitForExit(setup), 128 + c.signal);
        EXPECT_TRUE(setup.killedBySignal);
        EXPECT_NE(setup.modesAfter.c_lflag & ECHO, 0u);
        EXPECT_NE(setup.modesAfter.c_lflag & ICANON, 0u);
        expectTerminalGivenBack(setup);
        EXPECT_EQ(redirectedErrors(setup), std::string("kudomatic: ") + c.said + "\n");
        EXPECT_EQ(fileNames(board.path), std::vector<std::string>{"USERS.DAT"});
    }
}

// The board user stops the switched setup: by SIGTSTP, which the run
// meets as a stop of its own and gives the terminal back, or by SIGSTOP,
// which leaves the keys raw. Either stops the job: the shell has root's
// terminal as it was, and fg goes on with the questions to the end.
TEST(RootRights, AStopOfTheSwitchedSetupStopsTheJobWithRootsTerminalGivenBack) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    for (int signal : {SIGTSTP, SIGSTOP}) {
        SCOPED_TRACE(signal == SIGSTOP ? "SIGSTOP" : "SIGTSTP");
        ScratchDir board;
        writeFile(board.file("USERS.DAT"), userFileBytes(users));
        giveTo(board.path, owner.uid, owner.gid, 0755);
        ProgramRun setup;
        Job job;
        startJob(setup, job, kudomaticIn(board.path, {"setup"}));
        ASSERT_TRUE(waitForQuestion(setup, 1)) << screenText(setup.screen);
        const pid_t switched = onlyChildOf(job.programPid) > 0 ? onlyChildOf(job.programPid) : job.programPid;
        UserProcess sender;
        EXPECT_EQ(startUserProcess(sender, owner, board.path,
                                   [&] { return std::string(::kill(switched, signal) == 0 ? "sent" : "refused"); }),
                  "sent");
        ASSERT_TRUE(waitForJobStopped(setup, job)) << screenText(setup.screen);
        EXPECT_EQ(modesText(currentModes(setup)), modesText(setup.modesBefore)) << "root's modes while stopped";
        continueJob(setup, job);
        const char* answers[] = {"BBS", "SYSOP", "USERS.DAT", "B.BBS", "B.ANS", "ONE", "TWO", "20", "0", "0"};
        for (int n = 1; n <= 10; ++n) answer(setup, n, answers[n - 1]);
        EXPECT_EQ(waitForExit(setup), 0) << screenText(setup.screen);
        expectTerminalGivenBack(setup);
        EXPECT_EQ(ownerOf(board.file("kudomat.cfg")).uid, owner.uid);
    }
}

// A run that is not root never changes who it is, not even in another
// user's directory.
TEST(RootRights, ARunThatIsNotRootKeepsItsIds) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_TRACING_OTHERS();
    SKIP_WITHOUT_SETPRIV();
    GET_USERS(owner, member);
    ScratchDir board;
    makeBoard(board, owner, BoardConfig{}, member.gid, 0775);
    ProgramRun run;
    ASSERT_TRUE(startHeld(run, runAs(kudomaticIn(board.path), member)));
    ASSERT_TRUE(holdAt(run, {CallKind::opening, "kudomat.cfg"}));
    expectIdsOf(run.pid, member.uid, member.gid, {});
    releaseProgram(run, SIGTERM);
    EXPECT_EQ(waitForExit(run), 128 + SIGTERM);
}

// A uid that the user database does not know (one that made a directory
// in a shared one, say) has no groups of its own: the directory's group may
// be one it was never in, and root's is root's own. Root's run there, and
// root's setup, are refused before anything is opened, as cron refuses the
// crontab of an unknown user.
TEST(RootRights, ADirectoryOfAUidTheUserDatabaseDoesNotKnowIsRefused) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    constexpr uid_t unknownUid = 4242;
    if (getpwuid(unknownUid) != nullptr) GTEST_SKIP() << "uid 4242 is known here; it must have no entry";
    for (gid_t group : {member.gid, gid_t(0)}) {
        for (bool setup : {false, true}) {
            SCOPED_TRACE(std::string(group == 0 ? "group root" : "the board's group") + (setup ? " setup" : " run"));
            ScratchDir board;
            writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
            writeFile(board.file("USERS.DAT"), userFileBytes(users));
            giveTo(board.file("kudomat.cfg"), unknownUid, group, 0644);
            giveTo(board.path, unknownUid, group, 02777);
            expectRefusedWith(kudomaticIn(board.path,
                                          setup ? std::vector<std::string>{"setup"} : std::vector<std::string>{}),
                              "The working directory belongs to user 4242, whom the user database does not know; as "
                              "root Kudomatic runs only with the rights of a known user: chown the directory to the "
                              "board's user");
            EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"}));
        }
    }
}

}  // namespace
