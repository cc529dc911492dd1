// A board directory as it really is: shared with the board's own user and
// other board software, run nightly as root while the SysOp may start a run
// by hand. Overlapping runs, match lists swapped during the scan, bulletins
// and kudomat.cfg that belong to the board's user, symbolic links to the
// display directory and links planted by others, and the files no run takes
// orders from.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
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

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}, {"CY", "NOWHERE", 5}};
const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};
const std::string oldPlain = "yesterday's MONO bulletin\r\n";
const std::string oldAnsi = "yesterday's ANSI bulletin\r\n";

// Another user of the machine (the board's own, or a hostile one), and a
// second one; neither needs to exist in the password file, but root's run
// takes the rights only of a directory owner it knows (GET_KNOWN_BOARD_USER).
constexpr uid_t boardUser = 4242;
constexpr uid_t otherUser = 4343;

#define SKIP_UNLESS_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the files must belong to other users"
#define SKIP_WITHOUT_SETPRIV() \
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux) to run as another user"
// The board's user where root's run takes its rights: one the user database knows.
#define GET_KNOWN_BOARD_USER(user) \
    SystemUser user;               \
    SKIP_WITHOUT_SYSTEM_USER("kudotest", user)

BoardConfig makeBoard(const ScratchDir& board, const BoardConfig& config = BoardConfig{}) {
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    return config;
}

void expectNewBulletins(const ScratchDir& board, const BoardConfig& config = BoardConfig{}) {
    EXPECT_EQ(readFile(board.file(config.plainBulletinPath)), expectedPlainBulletin(config, listed));
    EXPECT_EQ(readFile(board.file(config.ansiBulletinPath)), expectedAnsiBulletin(config, listed));
}

void expectOnlyTheBoardsFiles(const ScratchDir& board, std::vector<std::string> more = {}) {
    std::vector<std::string> names = {"BULLET8.ANS", "BULLET8.BBS", "USERS.DAT", "kudomat.cfg"};
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(fileNames(board.path), names);
}

int runToEnd(const std::string& directory) {
    ProgramRun run;
    startProgram(run, kudomaticIn(directory));
    return waitForExit(run);
}

void expectRefused(const RunOptions& options, const std::string& cause) {
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectTerminalGivenBack(run);
    expectErrorScreen(run, cause);
}

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

Owner ownerOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {status.st_uid, status.st_gid, mode_t(status.st_mode & 07777)};
}

// A link takes the owner only: its mode means nothing.
void give(const std::string& path, Owner owner) {
    ASSERT_EQ(::lchown(path.c_str(), owner.uid, owner.gid), 0) << path;
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
    if (!S_ISLNK(status.st_mode)) {
        ASSERT_EQ(::chmod(path.c_str(), owner.mode), 0) << path;
    }
}

void expectOwner(const std::string& path, Owner owner) {
    Owner now = ownerOf(path);
    EXPECT_EQ(now.uid, owner.uid) << path;
    EXPECT_EQ(now.gid, owner.gid) << path;
    EXPECT_EQ(now.mode, owner.mode) << std::oct << path;
}

// ---- one run per directory at a time ----

// The first run, held once both match lists are made: in the middle of its scan.
bool startFirstRunHeld(ProgramRun& run, const ScratchDir& board) {
    return startHeld(run, kudomaticIn(board.path)) && holdAt(run, {CallKind::opening, "kudomat2.dat"});
}

TEST(SharedBoard, ASecondRunWaitsForTheFirstThenGivesUpWithoutTouchingItsFiles) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    makeBoard(board);
    ProgramRun first;
    ASSERT_TRUE(startFirstRunHeld(first, board));
    EXPECT_TRUE(holdsLockOn(first.pid, board.file("kudomat.lck"))) << "the first run locks its directory";

    ProgramRun second;
    startProgram(second, kudomaticIn(board.path));
    ASSERT_TRUE(waitForText(second, 13, 18, "ERROR:", 3 * patientMs)) << screenText(second.screen);
    EXPECT_EQ(pressKeyUntilExit(second, " "), 1);
    expectTerminalGivenBack(second);
    passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    expectErrorScreen(second, "Another Kudomatic run is using this directory (process " + std::to_string(first.pid) +
                                  " of " + me->pw_name + ")");

    releaseProgram(first);
    EXPECT_EQ(waitForExit(first), 0) << screenText(first.screen);
    expectNewBulletins(board);
    expectOnlyTheBoardsFiles(board);
}

TEST(SharedBoard, ASecondRunStartedDuringTheFirstSucceedsAfterIt) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    makeBoard(board);
    ProgramRun first;
    ASSERT_TRUE(startFirstRunHeld(first, board));
    ProgramRun second;
    startProgram(second, kudomaticIn(board.path));
    ASSERT_TRUE(waitForText(second, 1, 18, "Kudomatic 1.0")) << screenText(second.screen);
    releaseProgram(first);
    EXPECT_EQ(waitForExit(first), 0) << screenText(first.screen);
    EXPECT_EQ(waitForExit(second, 3 * patientMs), 0) << screenText(second.screen);
    expectNewBulletins(board);
    expectOnlyTheBoardsFiles(board);
}

TEST(SharedBoard, RunsInDifferentDirectoriesDoNotWaitForEachOther) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board, elsewhere;
    makeBoard(board);
    makeBoard(elsewhere);
    ProgramRun first;
    ASSERT_TRUE(startFirstRunHeld(first, board));
    EXPECT_EQ(runToEnd(elsewhere.path), 0);
    expectNewBulletins(elsewhere);
    releaseProgram(first);
    EXPECT_EQ(waitForExit(first), 0);
    expectNewBulletins(board);
}

// Setup replaces kudomat.cfg only while no bulletin run of its directory is
// on. A scripted one waits as a bulletin run does, then gives up (setup at a
// keyboard waits on: see run_lock_test.cc).
TEST(SharedBoard, SetupDoesNotReplaceTheFileDuringABulletinRun) {
    SKIP_WITHOUT_TRACING();
    ScratchDir board;
    makeBoard(board);
    const std::string config = readFile(board.file("kudomat.cfg"));
    ProgramRun first;
    ASSERT_TRUE(startFirstRunHeld(first, board));
    ProgramRun setup;
    startSetup(setup, board.path, Input::pipe);
    sendKeys(setup, "BBS\nSYSOP\nU.DAT\nB.BBS\nB.ANS\nONE\nTWO\n20\n0\n0\n");
    closeInput(setup);
    ASSERT_TRUE(waitForText(setup, 13, 18, "ERROR:", 3 * patientMs)) << screenText(setup.screen);
    EXPECT_EQ(pressKeyUntilExit(setup, " "), 1);
    expectErrorScreen(setup, "Another Kudomatic run is using this directory");
    EXPECT_EQ(readFile(board.file("kudomat.cfg")), config);
    releaseProgram(first);
    EXPECT_EQ(waitForExit(first), 0);
    expectNewBulletins(board);
}

// ---- the match lists are the run's own ----

// Whatever another user puts under a match list's name during the scan, the
// run writes and reads only its own files, never blocks on it or reads from
// it, and leaves it where it is.
TEST(SharedBoard, AMatchListSwappedDuringTheScanChangesNothing) {
    SKIP_WITHOUT_TRACING();
    struct Swap {
        const char* what;
        void (*plant)(const ScratchDir& board, const std::string& name);
    };
    const Swap swaps[] = {
        {"a link to another file",
         [](const ScratchDir& board, const std::string& name) {
             writeFile(board.file("secret"), "\"root:$6$SECRET HASH\"\r\n\"SECOND\"\r\n");
             ASSERT_EQ(::symlink(board.file("secret").c_str(), name.c_str()), 0);
         }},
        {"a FIFO", [](const ScratchDir&, const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); }},
        {"a link to /dev/zero",
         [](const ScratchDir&, const std::string& name) { ASSERT_EQ(::symlink("/dev/zero", name.c_str()), 0); }},
    };
    for (const Swap& swap : swaps) {
        for (const char* list : {"kudomat1.dat", "kudomat2.dat"}) {
            SCOPED_TRACE(std::string(swap.what) + " as " + list);
            ScratchDir board;
            makeBoard(board);
            ProgramRun run;
            ASSERT_TRUE(startFirstRunHeld(run, board));
            ASSERT_EQ(::unlink(board.file(list).c_str()), 0);
            swap.plant(board, board.file(list));
            releaseProgram(run);
            EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
            expectNewBulletins(board);
            struct stat status {};
            EXPECT_EQ(::lstat(board.file(list).c_str(), &status), 0) << "what was planted stays";
            std::vector<std::string> left = {list};
            if (fileExists(board.file("secret"))) {
                left.push_back("secret");
                EXPECT_EQ(readFile(board.file("secret")), "\"root:$6$SECRET HASH\"\r\n\"SECOND\"\r\n");
            }
            expectOnlyTheBoardsFiles(board, left);
        }
    }
}

// A user name is up to 30 bytes of anything but NUL: a quote with CR LF
// after it, and what looks like the start of another line, stays one name.
TEST(SharedBoard, ANameHoldingAQuoteAndALineEndStaysPairedWithItsCity) {
    ScratchDir board;
    BoardConfig config;
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    const std::string crafted = "EVE\"\r\n\"FAKE ROW";
    const std::string craftedCity = "X\"\r\n\"";
    writeFile(board.file("USERS.DAT"),
              userFileBytes({{crafted, "LISBON", 20}, {"ANN", craftedCity, 20}, {"BOB", "OSLO", 20}}));
    EXPECT_EQ(runToEnd(board.path), 0);
    const std::vector<BulletinRow> rows = {{1, crafted, "LISBON"}, {2, "ANN", craftedCity}, {3, "BOB", "OSLO"}};
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(config, rows));
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(config, rows));
}

// ---- a replaced file keeps what the board relies on ----

// The bytes of an access ACL as the system stores it: the owner, one named
// user, the owning group, the mask and others.
std::string accessAcl(uid_t namedUser) {
    struct Entry {
        uint16_t tag, permissions;
        uint32_t id;
    };
    const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 4, namedUser}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    std::string bytes(4, '\0');
    bytes[0] = 2;  // the version
    for (const Entry& entry : entries) bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    return bytes;
}

std::string attributeOf(const std::string& path, const char* name) {
    char value[256];
    ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? std::string() : std::string(value, size_t(length));
}

TEST(SharedBoard, ReplacedBulletinsKeepOwnerGroupModeAndAttributes) {
    SKIP_UNLESS_ROOT();
    const Owner owners[] = {{boardUser, boardUser, 0640},
                            {boardUser, otherUser, 0600},
                            {0, boardUser, 0664},
                            {boardUser, boardUser, 06755}};
    for (const Owner& owner : owners) {
        SCOPED_TRACE(std::to_string(owner.uid) + ":" + std::to_string(owner.gid) + " " + std::to_string(owner.mode));
        ScratchDir board;
        makeBoard(board);
        for (const char* name : {"BULLET8.BBS", "BULLET8.ANS"}) {
            writeFile(board.file(name), oldPlain);
            give(board.file(name), owner);
        }
        const std::string acl = accessAcl(otherUser);
        bool attributes =
            ::setxattr(board.file("BULLET8.BBS").c_str(), "user.board", "display", 7, 0) == 0 &&
            ::setxattr(board.file("BULLET8.BBS").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
        Owner withAttributes = ownerOf(board.file("BULLET8.BBS"));  // the ACL sets the group bits
        EXPECT_EQ(runToEnd(board.path), 0);
        expectNewBulletins(board);
        expectOwner(board.file("BULLET8.BBS"), withAttributes);
        expectOwner(board.file("BULLET8.ANS"), owner);
        if (attributes) {
            EXPECT_EQ(attributeOf(board.file("BULLET8.BBS"), "user.board"), "display");
            EXPECT_EQ(attributeOf(board.file("BULLET8.BBS"), "system.posix_acl_access"), acl);
        } else {
            std::cout << "(the file system here takes no extended attributes; only owner and mode checked)\n";
        }
        expectOnlyTheBoardsFiles(board);
    }
}

// The board's directory and its kudomat.cfg belong to the board's user, as
// whom root's setup then runs: the file keeps its owner and mode.
TEST(SharedBoard, SetupAsRootKeepsTheOwnerAndModeOfKudomatCfg) {
    SKIP_UNLESS_ROOT();
    GET_KNOWN_BOARD_USER(owner);
    ScratchDir board;
    makeBoard(board);
    give(board.path, {owner.uid, owner.gid, 0755});
    give(board.file("kudomat.cfg"), {owner.uid, owner.gid, 0640});
    ProgramRun setup;
    startSetup(setup, board.path);
    const char* answers[] = {"BBS", "SYSOP", "U.DAT", "B.BBS", "B.ANS", "ONE", "TWO", "20", "0", "0"};
    for (int n = 1; n <= 10; ++n) answer(setup, n, answers[n - 1]);
    EXPECT_EQ(waitForExit(setup), 0) << screenText(setup.screen);
    EXPECT_EQ(readFile(board.file("kudomat.cfg")).substr(0, 7), "\"BBS\"\r\n");
    expectOwner(board.file("kudomat.cfg"), {owner.uid, owner.gid, 0640});
}

// The board's user runs the job on a bulletin that root owns and lets the
// group write, in a sticky directory of root's: the owner cannot be given
// back, so the file is written in place and keeps it; a set-ID bit does not
// survive the writing.
TEST(SharedBoard, ABulletinWhoseOwnerCannotBeGivenBackIsWrittenInPlace) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_SETPRIV();
    ScratchDir board;
    makeBoard(board);
    ASSERT_EQ(::chmod(board.path.c_str(), 01777), 0);
    for (const char* name : {"kudomat.cfg", "USERS.DAT"}) give(board.file(name), {0, 0, 0644});
    writeFile(board.file("BULLET8.BBS"), std::string(20000, 'o'));
    give(board.file("BULLET8.BBS"), {0, boardUser, 04664});
    writeFile(board.file("BULLET8.ANS"), oldAnsi);
    give(board.file("BULLET8.ANS"), {0, boardUser, 0664});
    struct stat before {};
    ASSERT_EQ(::stat(board.file("BULLET8.BBS").c_str(), &before), 0);

    ProgramRun run;
    startProgram(run, runAs(kudomaticIn(board.path), boardUser, boardUser));
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    expectNewBulletins(board);
    struct stat after {};
    ASSERT_EQ(::stat(board.file("BULLET8.BBS").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
    expectOwner(board.file("BULLET8.BBS"), {0, boardUser, 0664});
    expectOwner(board.file("BULLET8.ANS"), {0, boardUser, 0664});
    expectOnlyTheBoardsFiles(board);
}

// Setup as a SysOp of the board's group in a sticky directory of root's:
// a kudomat.cfg of a third user, or one that its group may write, is not
// one a run would obey, so setup refuses it before the first question; one
// of root's that the SysOp may not write is refused with the system's
// reason; the SysOp's own, of a group they are not in, is saved in place,
// keeping that group.
TEST(SharedBoard, SetupByAUserWhoOwnsNeitherTheFileNorItsDirectory) {
    SKIP_UNLESS_ROOT();
    SKIP_WITHOUT_SETPRIV();
    struct Case {
        Owner file;
        const char* cause;  // empty: saved
    } cases[] = {
        {{otherUser, boardUser, 0664},
         "kudomat.cfg belongs to 4343, not to 4242 or root; Kudomatic needs chown -h root kudomat.cfg"},
        {{otherUser, boardUser, 0644},
         "kudomat.cfg belongs to 4343, not to 4242 or root; Kudomatic needs chown -h root kudomat.cfg"},
        {{boardUser, otherUser, 0664},
         "Users other than its owner may write kudomat.cfg, and one who opened it keeps writing it whatever its mode "
         "becomes; Kudomatic needs chmod go-w kudomat.cfg, then the file made anew: kudomatic setup, or cp "
         "kudomat.cfg kudomat.new && mv kudomat.new kudomat.cfg once you have read it"},
        {{0, boardUser, 0644}, "Cannot replace kudomat.cfg: Permission denied; it belongs to root"},
        {{boardUser, otherUser, 0640}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.file.uid) + ":" + std::to_string(c.file.gid) + " " + std::to_string(c.file.mode));
        ScratchDir board;
        makeBoard(board);
        const std::string old = readFile(board.file("kudomat.cfg"));
        ASSERT_EQ(::chmod(board.path.c_str(), 01777), 0);
        give(board.file("kudomat.cfg"), c.file);
        struct stat before {};
        ASSERT_EQ(::stat(board.file("kudomat.cfg").c_str(), &before), 0);
        RunOptions options = runAs(kudomaticIn(board.path, {"setup"}), boardUser, boardUser);
        if (*c.cause) {
            expectRefusedWith(options, c.cause);
            EXPECT_EQ(readFile(board.file("kudomat.cfg")), old);
            expectOwner(board.file("kudomat.cfg"), c.file);
            continue;
        }
        ProgramRun setup;
        startProgram(setup, options);
        const char* answers[] = {"BBS", "SYSOP", "U.DAT", "B.BBS", "B.ANS", "ONE", "TWO", "20", "0", "0"};
        for (int n = 1; n <= 10; ++n) answer(setup, n, answers[n - 1]);
        EXPECT_EQ(waitForExit(setup), 0) << screenText(setup.screen);
        EXPECT_EQ(readFile(board.file("kudomat.cfg")).substr(0, 7), "\"BBS\"\r\n");
        struct stat after {};
        ASSERT_EQ(::stat(board.file("kudomat.cfg").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
        expectOwner(board.file("kudomat.cfg"), c.file);
        EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"}));
    }
}

// The display directory reached through a link: the file the link leads to
// is replaced, in its own directory, and the link stays.
TEST(SharedBoard, ABulletinPathThatIsALinkReplacesTheFileItLeadsTo) {
    ScratchDir board;
    makeBoard(board);
    ASSERT_EQ(::mkdir(board.file("display").c_str(), 0755), 0);
    writeFile(board.file("display/bullet8.bbs"), oldPlain);
    ASSERT_EQ(::symlink("display/bullet8.bbs", board.file("BULLET8.BBS").c_str()), 0);
    ASSERT_EQ(::symlink("bullet8.ans", board.file("display/ansi").c_str()), 0);  // a link to a link
    ASSERT_EQ(::symlink("display/ansi", board.file("BULLET8.ANS").c_str()), 0);
    EXPECT_EQ(runToEnd(board.path), 0);
    expectNewBulletins(board);
    EXPECT_EQ(readFile(board.file("display/bullet8.bbs")), expectedPlainBulletin(BoardConfig{}, listed));
    EXPECT_EQ(readFile(board.file("display/bullet8.ans")), expectedAnsiBulletin(BoardConfig{}, listed));
    struct stat status {};
    ASSERT_EQ(::lstat(board.file("BULLET8.BBS").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
    EXPECT_EQ(fileNames(board.file("display")), (std::vector<std::string>{"ansi", "bullet8.ans", "bullet8.bbs"}));
}

// A link that another user planted is followed only to a file of theirs.
TEST(SharedBoard, ALinkPlantedByAnotherUserIsFollowedOnlyToTheirOwnFile) {
    SKIP_UNLESS_ROOT();
    ScratchDir board;
    makeBoard(board);
    writeFile(board.file("script"), "#!/bin/sh\n");  // root's
    ASSERT_EQ(::chmod(board.file("script").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("script", board.file("BULLET8.BBS").c_str()), 0);
    give(board.file("BULLET8.BBS"), {otherUser, otherUser, 0});
    expectRefused(kudomaticIn(board.path),
                  "Cannot replace BULLET8.BBS: link BULLET8.BBS is another user's, and leads ");
    EXPECT_EQ(readFile(board.file("script")), "#!/bin/sh\n");
    EXPECT_FALSE(fileExists(board.file("BULLET8.ANS"))) << "refused before the scan";
    EXPECT_FALSE(fileExists(board.file("kudomat1.dat")));

    // A directory on the way that another user made a link.
    ASSERT_EQ(::unlink(board.file("BULLET8.BBS").c_str()), 0);
    ASSERT_EQ(::mkdir(board.file("roots").c_str(), 0755), 0);
    writeFile(board.file("roots/BULLET8.BBS"), "root's own\n");
    ASSERT_EQ(::symlink("roots", board.file("display").c_str()), 0);
    give(board.file("display"), {otherUser, otherUser, 0});
    BoardConfig throughDisplay;
    throughDisplay.plainBulletinPath = "display/BULLET8.BBS";
    writeFile(board.file("kudomat.cfg"), configBytes(throughDisplay));
    expectRefused(kudomaticIn(board.path), "Cannot replace display/BULLET8.BBS: link display is another user's");
    EXPECT_EQ(readFile(board.file("roots/BULLET8.BBS")), "root's own\n");
    writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));

    // Towards a file of the link's owner, or one that does not exist yet.
    writeFile(board.file("theirs"), oldPlain);
    give(board.file("theirs"), {otherUser, otherUser, 0644});
    ASSERT_EQ(::symlink("theirs", board.file("BULLET8.BBS").c_str()), 0);
    give(board.file("BULLET8.BBS"), {otherUser, otherUser, 0});
    EXPECT_EQ(runToEnd(board.path), 0);
    EXPECT_EQ(readFile(board.file("theirs")), expectedPlainBulletin(BoardConfig{}, listed));
    expectOwner(board.file("theirs"), {otherUser, otherUser, 0644});

    ASSERT_EQ(::unlink(board.file("BULLET8.BBS").c_str()), 0);
    ASSERT_EQ(::symlink("nothing-yet", board.file("BULLET8.BBS").c_str()), 0);
    give(board.file("BULLET8.BBS"), {otherUser, otherUser, 0});
    expectRefused(kudomaticIn(board.path),
                  "Cannot replace BULLET8.BBS: link BULLET8.BBS is another user's, and leads ");
    EXPECT_FALSE(fileExists(board.file("nothing-yet")));
}

TEST(SharedBoard, ABulletinNameAsLongAsANameMayBe) {
    ScratchDir board;
    BoardConfig config;
    config.plainBulletinPath = std::string(255, 'B');
    config.ansiBulletinPath = std::string(254, 'A') + "S";
    makeBoard(board, config);
    EXPECT_EQ(runToEnd(board.path), 0);
    expectNewBulletins(board, config);
    EXPECT_EQ(fileNames(board.path).size(), 4u) << "no temporary file left";
}

TEST(SharedBoard, ADirectoryThatRefusesTheNewFileIsNamedWithTheReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root may create files past the permission bits";
    ScratchDir board;
    BoardConfig config;
    config.plainBulletinPath = "display/BULLET8.BBS";
    makeBoard(board, config);
    ASSERT_EQ(::mkdir(board.file("display").c_str(), 0555), 0);
    expectRefused(kudomaticIn(board.path), "Cannot create display/BULLET8.BBS: directory display refuses a new file");
    ::chmod(board.file("display").c_str(), 0755);
}

// ---- no run obeys files that others control ----

// Root in a directory of its own: one that its group or others may write
// needs the sticky bit.
TEST(SharedBoard, RootRefusesADirectoryOthersMayWriteWithoutTheStickyBit) {
    SKIP_UNLESS_ROOT();
    const char* refused =
        "Users other than root may write this directory; as root Kudomatic needs chmod go-w or +t on it";
    struct Case {
        mode_t directory;
        const char* cause;  // empty: the run goes ahead
    } cases[] = {{0777, refused}, {0775, refused}, {0757, refused}, {01777, ""}, {01775, ""}, {0755, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.directory));
        for (bool setup : {false, true}) {
            ScratchDir board;
            makeBoard(board);
            const std::string config = readFile(board.file("kudomat.cfg"));
            ASSERT_EQ(::chmod(board.path.c_str(), c.directory), 0);
            if (*c.cause) {
                expectRefusedWith(kudomaticIn(board.path,
                                              setup ? std::vector<std::string>{"setup"} : std::vector<std::string>{}),
                                  c.cause);
                EXPECT_EQ(readFile(board.file("kudomat.cfg")), config);
                EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"}))
                    << "nothing written";
            } else if (!setup) {
                EXPECT_EQ(runToEnd(board.path), 0);
                expectNewBulletins(board);
            }
        }
    }
}

// Any user's run, root's or not: a kudomat.cfg that users other than its
// owner may write (through the group, others or an ACL's mask) is not
// obeyed, nor replaced by setup.
TEST(SharedBoard, EveryRunRefusesAKudomatCfgOthersMayWrite) {
    const char* refused =
        "Users other than its owner may write kudomat.cfg, and one who opened it keeps writing it whatever its mode "
        "becomes; Kudomatic needs chmod go-w kudomat.cfg, then the file made anew: kudomatic setup, or cp "
        "kudomat.cfg kudomat.new && mv kudomat.new kudomat.cfg once you have read it";
    for (mode_t mode : {mode_t(0646), mode_t(0664), mode_t(0620)}) {
        SCOPED_TRACE(std::to_string(mode));
        for (bool setup : {false, true}) {
            ScratchDir board;
            makeBoard(board);
            const std::string config = readFile(board.file("kudomat.cfg"));
            ASSERT_EQ(::chmod(board.file("kudomat.cfg").c_str(), mode), 0);
            expectRefusedWith(kudomaticIn(board.path,
                                          setup ? std::vector<std::string>{"setup"} : std::vector<std::string>{}),
                              refused);
            EXPECT_EQ(readFile(board.file("kudomat.cfg")), config);
            EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"}))
                << "nothing written";
        }
    }
}

// A third user writes kudomat.cfg into a sticky directory that has none:
// neither root's run nor root's setup takes it, and nothing is written. One
// of the directory's owner or of root is obeyed, but root's run then has the
// owner's rights only: a file of root's that it names stays as it was.
TEST(SharedBoard, AKudomatCfgIsObeyedOnlyFromTheRunnerRootOrTheDirectorysOwner) {
    SKIP_UNLESS_ROOT();
    GET_KNOWN_BOARD_USER(owner);
    const std::string refusedRootsOwn =
        "Cannot replace roots-own: Permission denied; it belongs to root; Kudomatic needs chown -h kudotest roots-own (run "
        "with the rights of kudotest, the owner of the working directory)";
    struct Case {
        uid_t directoryOwner, configOwner;
        std::string cause;  // of the run; setup is refused only where the run is refused before the scan
        bool setupRefused;
    } cases[] = {
        {0, otherUser, "kudomat.cfg belongs to 4343, not to root; Kudomatic needs chown -h root kudomat.cfg", true},
        {owner.uid, otherUser,
         "kudomat.cfg belongs to 4343, not to kudotest or root; Kudomatic needs chown -h kudotest kudomat.cfg", true},
        {owner.uid, owner.uid, refusedRootsOwn, false},
        {owner.uid, 0, refusedRootsOwn, false},
        {0, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.directoryOwner) + " " + std::to_string(c.configOwner));
        for (bool setup : {false, true}) {
            if (setup && !c.setupRefused) continue;
            ScratchDir board;
            BoardConfig planted;
            planted.plainBulletinPath = "roots-own";  // a file root keeps
            makeBoard(board, planted);
            writeFile(board.file("roots-own"), "root's own\n");
            give(board.path, {c.directoryOwner, c.directoryOwner, 01777});
            give(board.file("kudomat.cfg"), {c.configOwner, c.configOwner, 0644});
            const std::string config = readFile(board.file("kudomat.cfg"));
            RunOptions options =
                kudomaticIn(board.path, setup ? std::vector<std::string>{"setup"} : std::vector<std::string>{});
            if (c.cause.empty()) {
                EXPECT_EQ(runToEnd(board.path), 0);
                expectNewBulletins(board, planted);
                continue;
            }
            expectRefusedWith(options, c.cause);
            EXPECT_EQ(readFile(board.file("roots-own")), "root's own\n");
            EXPECT_EQ(readFile(board.file("kudomat.cfg")), config);
            expectOwner(board.file("kudomat.cfg"), {c.configOwner, c.configOwner, 0644});
            std::vector<std::string> names = {"USERS.DAT", "kudomat.cfg", "roots-own"};
            if (!c.setupRefused) names = {"USERS.DAT", "kudomat.cfg", "kudomat1.dat", "kudomat2.dat", "roots-own"};
            EXPECT_EQ(fileNames(board.path), names) << "the MONO bulletin comes first";
        }
    }
}

// Setup as root in a sticky directory, of root's or of the board's user: a
// kudomat.cfg that a third user plants while the questions are asked, a
// file or a link to a file of theirs, is neither taken over with its owner
// nor written through, and stays as it was.
TEST(SharedBoard, RootsSetupRefusesAKudomatCfgPlantedDuringTheQuestions) {
    SKIP_UNLESS_ROOT();
    GET_KNOWN_BOARD_USER(owner);
    for (uid_t directoryOwner : {uid_t(0), owner.uid}) {
        for (bool link : {false, true}) {
            SCOPED_TRACE(std::to_string(directoryOwner) + (link ? " link" : " file"));
            ScratchDir board, theirs;
            writeFile(board.file("USERS.DAT"), userFileBytes(users));
            give(board.path, {directoryOwner, directoryOwner, 01777});
            give(theirs.path, {otherUser, otherUser, 0755});
            ProgramRun setup;
            RunOptions options = kudomaticIn(board.path, {"setup"});
            options.errors = Output::file;
            startProgram(setup, options);
            const char* answers[] = {"BBS", "SYSOP", "U.DAT", "B.BBS", "B.ANS", "ONE", "TWO", "20", "0"};
            for (int n = 1; n <= 9; ++n) answer(setup, n, answers[n - 1]);
            const std::string planted = link ? theirs.file("own.cfg") : board.file("kudomat.cfg");
            writeFile(planted, configBytes(BoardConfig{}));
            give(planted, {otherUser, otherUser, 0644});
            if (link) {
                ASSERT_EQ(::symlink(planted.c_str(), board.file("kudomat.cfg").c_str()), 0);
                give(board.file("kudomat.cfg"), {otherUser, otherUser, 0});
            }
            answer(setup, 10, "0");
            ASSERT_TRUE(waitForText(setup, 13, 18, "ERROR:")) << screenText(setup.screen);
            EXPECT_EQ(pressKeyUntilExit(setup, " "), 1);
            const std::string trusted = directoryOwner == 0 ? "root" : "kudotest or root";
            EXPECT_EQ(redirectedErrors(setup),
                      "kudomatic: " +
                          (link ? "kudomat.cfg is a link of 4343, not of " + trusted +
                                      "; Kudomatic takes no orders through it\n"
                                : "kudomat.cfg belongs to 4343, not to " + trusted + "; Kudomatic needs chown -h " +
                                      (directoryOwner == 0 ? "root" : "kudotest") + " kudomat.cfg\n"));
            EXPECT_EQ(readFile(planted), configBytes(BoardConfig{}));
            expectOwner(planted, {otherUser, otherUser, 0644});
            EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"}));
        }
    }
}

// ---- the bulletins are not the files the run reads or keeps ----

TEST(SharedBoard, ABulletinPathNamingTheUserFileOrTheProgramsOwnFilesIsRefused) {
    struct Case {
        const char* path;
        const char* cause;
    } cases[] = {
        {"USERS.DAT", "The MONO bulletin path USERS.DAT names the user file"},
        {"./sub/../USERS.DAT", "The MONO bulletin path ./sub/../USERS.DAT names the user file"},
        {"users-link", "The MONO bulletin path users-link names the user file"},
        {"users-hard-link", "The MONO bulletin path users-hard-link names the user file"},
        {"kudomat.cfg", "The MONO bulletin path kudomat.cfg names kudomat.cfg"},
        {"kudomat1.dat", "The MONO bulletin path kudomat1.dat names kudomat1.dat"},
        {"sub/../kudomat2.dat", "The MONO bulletin path sub/../kudomat2.dat names kudomat2.dat"},
        {"kudomat.lck", "The MONO bulletin path kudomat.lck names kudomat.lck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScratchDir board;
        BoardConfig config;
        config.plainBulletinPath = c.path;
        makeBoard(board, config);
        ASSERT_EQ(::mkdir(board.file("sub").c_str(), 0755), 0);
        ASSERT_EQ(::symlink("USERS.DAT", board.file("users-link").c_str()), 0);
        ASSERT_EQ(::link(board.file("USERS.DAT").c_str(), board.file("users-hard-link").c_str()), 0);
        const std::string before = readFile(board.file("USERS.DAT"));
        expectRefused(kudomaticIn(board.path), c.cause);
        EXPECT_EQ(readFile(board.file("USERS.DAT")), before);
        EXPECT_EQ(readFile(board.file("kudomat.cfg")), configBytes(config));
        EXPECT_FALSE(fileExists(board.file("kudomat1.dat")));
        EXPECT_FALSE(fileExists(board.file("BULLET8.ANS")));
    }
    // Nor a match list that a failed run left, named from another directory
    // by a second name: found by its identity before the scan makes it anew.
    {
        ScratchDir board;
        BoardConfig config;
        config.plainBulletinPath = "sub/BULLET8.BBS";
        makeBoard(board, config);
        ASSERT_EQ(::mkdir(board.file("sub").c_str(), 0755), 0);
        writeFile(board.file("kudomat1.dat"), "\"LEFT OVER\"\r\n");
        ASSERT_EQ(::link(board.file("kudomat1.dat").c_str(), board.file("sub/BULLET8.BBS").c_str()), 0);
        expectRefused(kudomaticIn(board.path), "The MONO bulletin path sub/BULLET8.BBS names kudomat1.dat");
        EXPECT_EQ(readFile(board.file("sub/BULLET8.BBS")), "\"LEFT OVER\"\r\n");
        EXPECT_FALSE(fileExists(board.file("BULLET8.ANS")));
    }
    // Nor is the directory's lock file a user file.
    ScratchDir board;
    BoardConfig config;
    config.userFilePath = "kudomat.lck";
    makeBoard(board, config);
    expectRefused(kudomaticIn(board.path), "The user file path kudomat.lck names kudomat.lck");
    EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"USERS.DAT", "kudomat.cfg"}));
}

}  // namespace
