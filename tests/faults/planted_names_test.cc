// Names that a member of the board's group planted in a directory that
// others may write: a file of their own at a name the run writes, a link of
// theirs, a directory on the way. Root's nightly run follows and writes there
// only what belongs to the user it runs as, to root or to the directory's
// owner, whatever the kernel's own protections (fs.protected_symlinks,
// fs.protected_regular) are set to; anything else is refused, with a cause
// that names it, its owner and the mend, and stays as the member left it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/append_only.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"
#include "support/user_process.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};
const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
const std::string membersOwn = "CALL 1-900-555-0199 NOW\r\n";
const std::string inAShared = "not to kudotest or root, in a directory others may write";

#define SKIP_UNLESS_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the planted names must belong to another user"
#define GET_USERS(owner, member)                 \
    SystemUser owner, member;                    \
    SKIP_WITHOUT_SYSTEM_USER("kudotest", owner); \
    SKIP_WITHOUT_SYSTEM_USER("kudoevil", member)

void giveTo(const std::string& path, const SystemUser& user, mode_t mode) {
    ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A directory given to `owner` and the group `group`, with the mode given.
void giveDirectory(const std::string& path, const SystemUser& owner, gid_t group, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), owner.uid, group), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void plantFile(const std::string& path, const SystemUser& member, const std::string& bytes, mode_t mode = 0666) {
    writeFile(path, bytes);
    giveTo(path, member, mode);
}

void plantLink(const std::string& target, const std::string& path, const SystemUser& member) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(::lchown(path.c_str(), member.uid, member.gid), 0) << path;
}

// The board user's board, in a directory of theirs whose group is the
// member's; without kudomat.cfg where `config` is empty.
void makeBoard(const ScratchDir& board, const SystemUser& owner, const SystemUser& member, mode_t mode,
               const std::string& config = configBytes(BoardConfig{})) {
    if (!config.empty()) writeFile(board.file("kudomat.cfg"), config);
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    for (const char* name : {"kudomat.cfg", "USERS.DAT"})
        if (fileExists(board.file(name))) giveTo(board.file(name), owner, 0644);
    giveDirectory(board.path, owner, member.gid, mode);
}

// A name as the checks compare it: its kind and mode, owner and group, and
// what the file it is, or leads to, holds (a directory: its names).
std::string lookOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return "(nothing)";
    std::ostringstream text;
    text << std::oct << status.st_mode << std::dec << " " << status.st_uid << ":" << status.st_gid << " ";
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return text.str() + "(leads nowhere)";
    if (S_ISDIR(target.st_mode))
        for (const std::string& name : fileNames(path)) text << name << "/";
    else if (S_ISREG(target.st_mode)) text << readFile(path);
    return text.str();
}

// The first night: before anything of the board's user's, a member of the
// group makes BULLET8.BBS a file of theirs that all may write and
// BULLET8.ANS a link to such a file in their home. Root's run, as the board's
// user, writes neither; each mend (chown, remove) lets the next run on.
TEST(PlantedNames, AGroupMembersBulletinsInTheBoardUsersStickyDirectoryAreRefused) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    ScratchDir board, home;
    makeBoard(board, owner, member, 01775);
    giveDirectory(home.path, member, member.gid, 0755);
    plantFile(home.file("ansi"), member, membersOwn);
    plantFile(board.file("BULLET8.BBS"), member, membersOwn);
    plantLink(home.file("ansi"), board.file("BULLET8.ANS"), member);
    const std::string plain = lookOf(board.file("BULLET8.BBS")), link = lookOf(board.file("BULLET8.ANS")),
                      target = lookOf(home.file("ansi"));

    expectRefusedWith(kudomaticIn(board.path), "Cannot replace BULLET8.BBS: BULLET8.BBS belongs to kudoevil, " +
                                                   inAShared + "; remove it, or chown kudotest BULLET8.BBS");
    EXPECT_EQ(lookOf(board.file("BULLET8.BBS")), plain);
    EXPECT_EQ(fileNames(board.path),
              (std::vector<std::string>{"BULLET8.ANS", "BULLET8.BBS", "USERS.DAT", "kudomat.cfg"}))
        << "refused before the scan";

    ASSERT_EQ(::lchown(board.file("BULLET8.BBS").c_str(), owner.uid, owner.gid), 0);
    expectRefusedWith(kudomaticIn(board.path), "Cannot replace BULLET8.ANS: link BULLET8.ANS belongs to kudoevil, " +
                                                   inAShared + "; remove it, or chown -h kudotest BULLET8.ANS");
    EXPECT_EQ(lookOf(board.file("BULLET8.ANS")), link);
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), membersOwn) << "neither bulletin before the other";

    ASSERT_EQ(::unlink(board.file("BULLET8.ANS").c_str()), 0);
    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(BoardConfig{}, listed));
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(BoardConfig{}, listed));
    EXPECT_EQ(lookOf(home.file("ansi")), target);
    EXPECT_EQ(fileNames(home.path), std::vector<std::string>{"ansi"});
}

// Root's own sticky directory, which the group may write: root follows no
// link of the member's into the member's own directory, where it would make,
// hand over and rename files.
TEST(PlantedNames, RootFollowsNoGroupMembersLinkOutOfItsOwnStickyDirectory) {
    SKIP_UNLESS_ROOT();
    SystemUser member, root{"root", 0, 0};
    SKIP_WITHOUT_SYSTEM_USER("kudoevil", member);
    ScratchDir board, home;
    makeBoard(board, root, member, 01775);
    giveDirectory(home.path, member, member.gid, 0755);
    plantFile(home.file("bullet8"), member, membersOwn, 0644);
    plantLink(home.file("bullet8"), board.file("BULLET8.BBS"), member);
    const std::string target = lookOf(home.file("bullet8"));

    expectRefusedWith(kudomaticIn(board.path),
                      "Cannot replace BULLET8.BBS: link BULLET8.BBS belongs to kudoevil, not to root, in a directory "
                      "others may write; remove it, or chown -h root BULLET8.BBS");
    EXPECT_EQ(lookOf(home.file("bullet8")), target);
    EXPECT_EQ(fileNames(home.path), std::vector<std::string>{"bullet8"}) << "nothing made there";
    EXPECT_FALSE(fileExists(board.file("BULLET8.ANS")));
}

// A display directory of the group's that is append-only (chattr +a), where
// no name can be taken away again: what the member put there is not written
// in place.
TEST(PlantedNames, NamesPlantedInAnAppendOnlyDirectoryAreRefused) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    BoardConfig config;
    config.plainBulletinPath = "display/BULLET8.BBS";
    config.ansiBulletinPath = "display/BULLET8.ANS";
    ScratchDir board, home;
    makeBoard(board, owner, member, 0755, configBytes(config));
    ASSERT_EQ(::mkdir(board.file("display").c_str(), 0755), 0);
    giveDirectory(board.file("display"), owner, member.gid, 02775);
    giveDirectory(home.path, member, member.gid, 0755);
    plantFile(home.file("ansi"), member, membersOwn);
    AppendOnly appendOnly(board.file("display"));
    if (!appendOnly.set) GTEST_SKIP() << "the file system here cannot make a directory append-only (chattr +a)";
    plantFile(board.file("display/BULLET8.BBS"), member, membersOwn);
    plantLink(home.file("ansi"), board.file("display/BULLET8.ANS"), member);
    const std::string plain = lookOf(board.file("display/BULLET8.BBS")), target = lookOf(home.file("ansi"));

    expectRefusedWith(kudomaticIn(board.path),
                      "Cannot replace display/BULLET8.BBS: display/BULLET8.BBS belongs to "
                      "kudoevil, " +
                          inAShared + "; remove it, or chown kudotest display/BULLET8.BBS");
    EXPECT_EQ(lookOf(board.file("display/BULLET8.BBS")), plain);
    // Where nothing can be removed, the mend is chown.
    ASSERT_EQ(::lchown(board.file("display/BULLET8.BBS").c_str(), owner.uid, owner.gid), 0);
    expectRefusedWith(kudomaticIn(board.path),
                      "Cannot replace display/BULLET8.ANS: link display/BULLET8.ANS belongs to kudoevil, " + inAShared +
                          "; remove it, or chown -h kudotest display/BULLET8.ANS");
    EXPECT_EQ(readFile(board.file("display/BULLET8.BBS")), membersOwn);
    EXPECT_EQ(lookOf(home.file("ansi")), target);
    EXPECT_EQ(fileNames(board.file("display")), (std::vector<std::string>{"BULLET8.ANS", "BULLET8.BBS"}));
    EXPECT_EQ(fileNames(home.path), std::vector<std::string>{"ansi"});
}

// Every name that root's run or setup acts on in the board user's sticky
// directory, planted by the member as a file of theirs or as a link to one:
// each is refused with its cause, and what the member planted stays as it was.
TEST(PlantedNames, EveryNameTheRunOrSetupActsOnIsRefusedWhereAGroupMemberPlantedIt) {
    SKIP_UNLESS_ROOT();
    GET_USERS(owner, member);
    enum class Kind { file, link, directory };
    struct Case {
        const char* name;
        Kind kind;
        bool setup;
        std::string cause;
    };
    const std::string lockRefused =
        "Cannot lock the working directory: kudomat.lck belongs to kudoevil, " + inAShared + "; remove it";
    const Case cases[] = {
        {"BULLET8.BBS", Kind::file, false,
         "Cannot replace BULLET8.BBS: BULLET8.BBS belongs to kudoevil, " + inAShared +
             "; remove it, or chown kudotest BULLET8.BBS"},
        {"BULLET8.BBS", Kind::link, false,
         "Cannot replace BULLET8.BBS: link BULLET8.BBS belongs to kudoevil, " + inAShared +
             "; remove it, or chown -h kudotest BULLET8.BBS"},
        {"BULLET8.ANS", Kind::file, false,
         "Cannot replace BULLET8.ANS: BULLET8.ANS belongs to kudoevil, " + inAShared +
             "; remove it, or chown kudotest BULLET8.ANS"},
        {"BULLET8.ANS", Kind::link, false,
         "Cannot replace BULLET8.ANS: link BULLET8.ANS belongs to kudoevil, " + inAShared +
             "; remove it, or chown -h kudotest BULLET8.ANS"},
        // The directory that the MONO bulletin's path goes through.
        {"display", Kind::directory, false,
         "Cannot replace display/BULLET8.BBS: directory display belongs to kudoevil, " + inAShared +
             "; remove it, or chown kudotest display"},
        {"display", Kind::link, false,
         "Cannot replace display/BULLET8.BBS: link display belongs to kudoevil, " + inAShared +
             "; remove it, or chown -h kudotest display"},
        {"kudomat.cfg", Kind::file, false,
         "kudomat.cfg belongs to kudoevil, not to kudotest or root; Kudomatic needs chown -h kudotest kudomat.cfg"},
        {"kudomat.cfg", Kind::file, true,
         "kudomat.cfg belongs to kudoevil, not to kudotest or root; Kudomatic needs chown -h kudotest kudomat.cfg"},
        {"kudomat.cfg", Kind::link, false,
         "kudomat.cfg is a link of kudoevil, not of kudotest or root; Kudomatic takes no orders through it"},
        {"kudomat.cfg", Kind::link, true,
         "kudomat.cfg is a link of kudoevil, not of kudotest or root; Kudomatic takes no orders through it"},
        {"kudomat.lck", Kind::file, false, lockRefused},
        {"kudomat.lck", Kind::file, true, lockRefused},
        {"kudomat.lck", Kind::link, false, lockRefused},
        {"kudomat.lck", Kind::link, true, lockRefused},
        {"kudomat1.dat", Kind::file, false,
         "Cannot create kudomat1.dat in the working directory: kudomat1.dat belongs to kudoevil, " + inAShared +
             "; remove it"},
        {"kudomat1.dat", Kind::link, false,
         "Cannot create kudomat1.dat in the working directory: link kudomat1.dat belongs to kudoevil, " + inAShared +
             "; remove it"},
        {"kudomat2.dat", Kind::file, false,
         "Cannot create kudomat2.dat in the working directory: kudomat2.dat belongs to kudoevil, " + inAShared +
             "; remove it"},
        {"kudomat2.dat", Kind::link, false,
         "Cannot create kudomat2.dat in the working directory: link kudomat2.dat belongs to kudoevil, " + inAShared +
             "; remove it"},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name +
                     (c.kind == Kind::link   ? " as a link"
                      : c.kind == Kind::file ? " as a file"
                                             : "") +
                     (c.setup ? ", setup" : ", bulletin run"));
        BoardConfig config;
        if (name == "display") config.plainBulletinPath = "display/BULLET8.BBS";
        // The member's kudomat.cfg is a sound one: only whose it is refuses it.
        const std::string planted = name == "kudomat.cfg" ? configBytes(config) : membersOwn;
        ScratchDir board, home;
        makeBoard(board, owner, member, 01775, name == "kudomat.cfg" ? "" : configBytes(config));
        giveDirectory(home.path, member, member.gid, 0755);
        if (c.kind == Kind::directory) {
            ASSERT_EQ(::mkdir(board.file(name).c_str(), 0755), 0);
            giveDirectory(board.file(name), member, member.gid, 0777);
        } else if (c.kind == Kind::file) {
            plantFile(board.file(name), member, planted);
        } else if (name == "display") {
            // To the member's home, where the bulletin is the member's file.
            plantFile(home.file("BULLET8.BBS"), member, planted);
            plantLink(home.path, board.file(name), member);
        } else {
            plantFile(home.file("own"), member, planted);
            plantLink(home.file("own"), board.file(name), member);
        }
        const std::string before = lookOf(board.file(name));
        const std::vector<std::string> homeBefore = fileNames(home.path);

        RunOptions options =
            kudomaticIn(board.path, c.setup ? std::vector<std::string>{"setup"} : std::vector<std::string>{});
        if (c.setup && name != "kudomat.cfg") {
            // Refused only once the answers are to be saved.
            options.errors = Output::file;
            ProgramRun setup;
            startProgram(setup, options);
            const char* answers[] = {"BBS", "SYSOP", "USERS.DAT", "B.BBS", "B.ANS", "ONE", "TWO", "20", "0", "0"};
            for (int n = 1; n <= 10; ++n) answer(setup, n, answers[n - 1]);
            ASSERT_TRUE(waitForText(setup, 13, 18, "ERROR:")) << screenText(setup.screen);
            EXPECT_EQ(pressKeyUntilExit(setup, " "), 1);
            EXPECT_EQ(redirectedErrors(setup), "kudomatic: " + c.cause + "\n");
        } else {
            expectRefusedWith(options, c.cause);
        }
        EXPECT_EQ(lookOf(board.file(name)), before) << "what was planted stays as it was";
        EXPECT_EQ(fileNames(home.path), homeBefore);
        for (const char* bulletin : {"BULLET8.BBS", "BULLET8.ANS", "B.BBS", "B.ANS"}) {
            EXPECT_TRUE(name == bulletin || !fileExists(board.file(bulletin))) << bulletin << " written";
        }
        if (c.kind == Kind::link) {
            EXPECT_EQ(readFile(home.file(name == "display" ? "BULLET8.BBS" : "own")), planted);
        }
    }
}

}  // namespace
