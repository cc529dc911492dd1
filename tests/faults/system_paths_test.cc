// Paths read as the system reads them: a path that ends in "/" names a
// directory, a link is read whole whatever size its file system gives it
// (every link in /proc says 0), the files of the kernel's own file systems
// (proc, sysfs) are no bulletins, and a run without /proc says that, not
// that a file of the SysOp's is missing.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/other_user.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/sanitizer_build.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};
const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
const std::string oldPlain = "THE OLD MONO BULLETIN\r\n";

// A run on the board that ends at the error screen: its cause, from standard error.
std::string causeOfFailedRun(RunOptions options) {
    options.errors = Output::file;
    ProgramRun run;
    startProgram(run, options);
    EXPECT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    std::string errors = redirectedErrors(run);
    EXPECT_TRUE(errors.starts_with("kudomatic: ") && errors.ends_with("\n")) << errors;
    return errors.size() > 12 ? errors.substr(11, errors.size() - 12) : errors;
}

// The board's files but the match lists, which a run that fails after its
// scan leaves as any failed run does.
std::vector<std::string> filesButMatchLists(const ScratchDir& board) {
    std::vector<std::string> names = fileNames(board.path);
    std::erase_if(names, [](const std::string& name) { return name == "kudomat1.dat" || name == "kudomat2.dat"; });
    return names;
}

// ---- a path that ends in "/" ----

// As open(2) says: the user file read through "USERS.DAT/" is "Not a
// directory"; a bulletin to be made by such a name "Is a directory",
// whether a file of that name is there or not. Nothing is written.
TEST(SystemPaths, APathEndingInASlashNamesADirectory) {
    struct Case {
        const char* what;
        std::string userFile, plain;
        std::string cause;
    } cases[] = {
        {"the user file", "USERS.DAT/", "BULLET8.BBS", "Cannot open user file USERS.DAT/: Not a directory"},
        {"a missing user file", "NOPE.DAT/", "BULLET8.BBS",
         "Cannot open user file NOPE.DAT/: No such file or directory"},
        {"the user file through a directory", "USERS.DAT/x", "BULLET8.BBS",
         "Cannot open user file USERS.DAT/x: Not a directory"},
        {"a bulletin that is there", "USERS.DAT", "BULLET8.BBS/", "Cannot replace BULLET8.BBS/: Is a directory"},
        {"a bulletin yet to be made", "USERS.DAT", "NEW.BBS/", "Cannot replace NEW.BBS/: Is a directory"},
        {"a bulletin under a file", "USERS.DAT", "BULLET8.BBS/.", "Cannot create BULLET8.BBS/.: Not a directory"},
        {"a bulletin that is a directory", "USERS.DAT", "sub/", "Cannot replace sub/: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir board;
        BoardConfig config;
        config.userFilePath = c.userFile;
        config.plainBulletinPath = c.plain;
        writeFile(board.file("kudomat.cfg"), configBytes(config));
        writeFile(board.file("USERS.DAT"), userFileBytes(users));
        writeFile(board.file("BULLET8.BBS"), oldPlain);
        ASSERT_EQ(::mkdir(board.file("sub").c_str(), 0755), 0);
        EXPECT_EQ(causeOfFailedRun(kudomaticIn(board.path)), c.cause);
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain);
        EXPECT_EQ(filesButMatchLists(board),
                  (std::vector<std::string>{"BULLET8.BBS", "USERS.DAT", "kudomat.cfg", "sub"}))
            << "nothing made";
        EXPECT_TRUE(fileNames(board.file("sub")).empty());
    }
}

// ---- links in /proc ----

// /proc/self/cwd leads to the run's own working directory, a path longer
// than any room a link's reported size (0) or a first guess gives: the user
// file read through it is the board's own.
TEST(SystemPaths, ALinkInProcIsReadWhole) {
    ScratchDir top;
    std::string deep = top.path;
    for (char letter : {'a', 'b', 'c'}) {
        deep += "/" + std::string(120, letter);
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_GT(deep.size(), 360u);
    BoardConfig config;
    config.userFilePath = "/proc/self/cwd/USERS.DAT";
    writeFile(deep + "/kudomat.cfg", configBytes(config));
    writeFile(deep + "/USERS.DAT", userFileBytes(users));
    ProgramRun run;
    startProgram(run, kudomaticIn(deep));
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    EXPECT_EQ(readFile(deep + "/BULLET8.BBS"), expectedPlainBulletin(config, listed));
    EXPECT_EQ(readFile(deep + "/BULLET8.ANS"), expectedAnsiBulletin(config, listed));
}

// /proc/self is the reader's own process: a user file there is the run's
// own, never that of the process a one-byte reading of the link would name
// ("/proc/1…"). The environment is no user file, but it is read as one.
TEST(SystemPaths, ProcSelfIsTheRunsOwnProcess) {
    ScratchDir board;
    BoardConfig config;
    config.userFilePath = "/proc/self/environ";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    RunOptions options = kudomaticIn(board.path);
    options.errors = Output::file;
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    EXPECT_EQ(redirectedErrors(run), "");
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(config, {}));
}

constexpr uid_t boardUser = 4242;  // need not exist in the password file

// The program in a user namespace of its own that maps only the user who
// runs it, as Debian's builders run (as root, the board's user 4242 runs
// it, with the board given to them): the machine's root is nobody there,
// so /proc/self shows the overflow uid as its owner. Empty, or why such a
// namespace cannot be had here.

std::string inUserNamespace(RunOptions& options, const ScratchDir& board) {
    const bool root = geteuid() == 0;
    if (root && ::access("/usr/bin/setpriv", X_OK) != 0) return "needs setpriv (util-linux) to run as another user";
    std::vector<std::string> words = {"--user", "--map-current-user",
                                      root ? programTheUserMayRun(options.program, boardUser, boardUser)
                                           : options.program};
    words.insert(words.end(), options.args.begin(), options.args.end());
    options.program = "/usr/bin/unshare";
    options.args = words;
    std::string asBoardUser;
    if (root) {
        asBoardUser = "setpriv --reuid=4242 --regid=4242 --clear-groups ";
        options = runAs(options, boardUser, boardUser);
        for (const std::string& name : fileNames(board.path))
            if (::lchown(board.file(name).c_str(), boardUser, boardUser) != 0) return "cannot give the board away";
        if (::chown(board.path.c_str(), boardUser, boardUser) != 0) return "cannot give the board away";
    }
    CommandResult probe = runCommand(asBoardUser +
                                     "unshare --user --map-current-user sh -c 'test \"$(stat -c %u "
                                     "/proc/self)\" != 0' 2>&1");
    if (probe.status != 0) return "cannot make a user namespace that leaves root unmapped here: " + probe.output;
    return "";
}

// There a link in /proc is still the kernel's own, whatever owner it shows,
// and the run reads its own environment and its own working directory
// through /proc/self. A link of root's anywhere else shows the same owner and
// is refused, as any link of a stranger's: where the link is counts, not the
// owner it shows.
TEST(SystemPaths, LinksInProcAreTheKernelsOwnInAUserNamespaceWithoutRoot) {
    struct Case {
        const char* what;
        std::string userFile;
        std::vector<BulletinRow> listed;  // none for the environment, no user file
        std::string cause;                // of a refused run
        bool asRoot = false;              // the link must be root's
    } cases[] = {
        {"/proc/self", "/proc/self/environ", {}, ""},
        {"a link in /proc/self", "/proc/self/cwd/USERS.DAT", listed, ""},
        {"root's link elsewhere",
         "ROOTS-LINK",
         {},
         "Cannot open user file ROOTS-LINK: link ROOTS-LINK is another user's, and leads to a file not theirs",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asRoot && geteuid() != 0) continue;  // only root can make it
        ScratchDir board;
        BoardConfig config;
        config.userFilePath = c.userFile;
        writeFile(board.file("kudomat.cfg"), configBytes(config));
        writeFile(board.file("USERS.DAT"), userFileBytes(users));
        RunOptions options = kudomaticIn(board.path);
        std::string whyNot = inUserNamespace(options, board);
        if (!whyNot.empty()) GTEST_SKIP() << whyNot;
        if (c.asRoot) {
            ASSERT_EQ(::symlink("USERS.DAT", board.file("ROOTS-LINK").c_str()), 0);
        }
        if (!c.cause.empty()) {
            EXPECT_EQ(causeOfFailedRun(options), c.cause);
            continue;
        }
        options.errors = Output::file;
        ProgramRun run;
        startProgram(run, options);
        EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
        EXPECT_EQ(redirectedErrors(run), "");
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(config, c.listed));
        EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(config, c.listed));
    }
}

// ---- the kernel's own file systems ----

// A setting of the kernel named as a bulletin is refused before anything is
// written, whoever runs it. As root the run is in a UTS namespace of its
// own, so that not even a fault here could change the machine's domain name.
// Where a builder's chroot has not mounted one of these file systems, its
// cases are left out, and the test says so once the others are done.
TEST(SystemPaths, TheKernelsOwnFileSystemsAreNoBulletins) {
    struct Case {
        std::string path;
        unsigned long magic;  // of the file system the path must be on (statfs(2))
        std::string cause;
    } cases[] = {
        {"/proc/sys/kernel/domainname", PROC_SUPER_MAGIC,
         "Cannot replace /proc/sys/kernel/domainname: it is on proc, the kernel's own file system, where no file "
         "is written"},
        {"/proc/sys/kernel/KUDOMAT.BBS", PROC_SUPER_MAGIC,
         "Cannot replace /proc/sys/kernel/KUDOMAT.BBS: it is on proc, the kernel's own file system, where no file "
         "is written"},
        {"/sys/kernel/KUDOMAT.BBS", SYSFS_MAGIC,
         "Cannot replace /sys/kernel/KUDOMAT.BBS: it is on sysfs, the kernel's own file system, where no file is "
         "written"},
    };
    bool root = geteuid() == 0;
    if (root && runCommand("unshare -u true").status != 0) GTEST_SKIP() << "needs unshare -u (util-linux)";
    std::string leftOut;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        struct statfs system;
        std::string directory = c.path.substr(0, c.path.rfind('/'));
        if (::statfs(directory.c_str(), &system) != 0 || (unsigned long)(system.f_type) != c.magic) {
            leftOut += (leftOut.empty() ? "" : ", ") + c.path;
            continue;
        }
        ScratchDir board;
        BoardConfig config;
        config.plainBulletinPath = c.path;
        writeFile(board.file("kudomat.cfg"), configBytes(config));
        writeFile(board.file("USERS.DAT"), userFileBytes(users));
        RunOptions options = kudomaticIn(board.path);
        if (root) {
            options.program = "/usr/bin/unshare";
            options.args = {"-u", KUDOMATIC_BINARY};
        }
        EXPECT_EQ(causeOfFailedRun(options), c.cause);
        EXPECT_EQ(filesButMatchLists(board), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"}));
    }
    if (!leftOut.empty())
        GTEST_SKIP() << "the kernel's file system is not mounted here (a chroot without /proc or /sys?), so not tried: "
                     << leftOut;
}

// ---- without /proc ----

// The program in a mount namespace of its own with /proc covered by an
// empty file system; false when that cannot be had here.
bool withoutProc(RunOptions& options) {
    std::string unshare = geteuid() == 0 ? "unshare -m --propagation private" : "unshare -r -m --propagation private";
    if (runCommand(unshare + " sh -c 'mount -t tmpfs none /proc && test ! -e /proc/self'").status != 0) return false;
    std::vector<std::string> words = {"-c", "mount -t tmpfs none /proc && exec \"$0\" \"$@\"", KUDOMATIC_BINARY};
    words.insert(words.end(), options.args.begin(), options.args.end());
    options.args = {"-m", "--propagation", "private"};
    if (geteuid() != 0) options.args.insert(options.args.begin(), "-r");
    options.args.push_back("/bin/sh");
    options.args.insert(options.args.end(), words.begin(), words.end());
    options.program = "/usr/bin/unshare";
    return true;
}

// The walk of a file that is there says that /proc is missing, as every
// later step needs it: setup before its first question, the bulletin run
// at its kudomat.cfg. kudomat.cfg stays as it was.
TEST(SystemPaths, WithoutProcTheCauseSaysSo) {
#ifdef KUDOMATIC_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's own runtime cannot work without /proc";
#endif
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string cause;
    } cases[] = {
        {"setup",
         {"setup"},
         "Cannot replace kudomat.cfg: /proc is not mounted, and without it no file is opened safely"},
        {"a bulletin run",
         {},
         "Cannot open kudomat.cfg for reading: /proc is not mounted, and without it no file is opened safely"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir board;
        writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
        writeFile(board.file("USERS.DAT"), userFileBytes(users));
        const std::string config = readFile(board.file("kudomat.cfg"));
        RunOptions options = kudomaticIn(board.path, c.args);
        if (!withoutProc(options)) GTEST_SKIP() << "cannot cover /proc in a mount namespace here (unshare, mount)";
        EXPECT_EQ(causeOfFailedRun(options), c.cause);
        EXPECT_EQ(readFile(board.file("kudomat.cfg")), config);
        EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"}));
    }
}

}  // namespace
