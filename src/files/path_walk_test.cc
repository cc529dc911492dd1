#include "files/path_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/failure_cause.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

const std::string tooManyLinks = "Cannot open it: Too many levels of symbolic links";

void makeLink(const std::string& text, const std::string& path) {
    ASSERT_EQ(::symlink(text.c_str(), path.c_str()), 0) << path;
}

// A chain of `count` links, chain1 to chain<count>, each to the next, the last to the file f.
void makeChain(const std::string& prefix, int count) {
    for (int k = 1; k <= count; ++k)
        makeLink(k == count ? "f" : prefix + std::to_string(k + 1), prefix + std::to_string(k));
}

// A board directory made current: a file f, a directory d holding the file
// f, and links of every shape to them.
struct WalkBoard : testing::Test {
    ScratchWorkingDirectory scratch;
    void SetUp() override {
        writeFile("f", "top\n");
        ASSERT_EQ(::mkdir("d", 0755), 0);
        writeFile("d/f", "in d\n");
        makeLink("d/f", "relative");
        makeLink(scratch.file("d/f"), "absolute");
        makeLink("d", "to-d");
        makeLink("..", "d/up");
        makeLink(".", "dot");
        makeLink("/", "root");
        makeLink("missing", "dangling");
        makeLink("loop2", "loop1");
        makeLink("loop1", "loop2");
        makeLink("self", "self");
    }
};

// What the walk found, in one line a failed case shows whole.
std::string foundText(const WalkedPath& walked) {
    std::string text = "leads to [" + walked.leadsTo + "] name [" + walked.name + "]";
    if (exists(walked)) text += S_ISDIR(walked.status.st_mode) ? " a directory" : " a file";
    if (walked.error != 0) text += " error " + std::to_string(walked.error);
    if (walked.namesDirectory) text += " names a directory";
    if (!walked.lacking.empty()) text += " lacking [" + walked.lacking + "]";
    return text + " links " + std::to_string(walked.links.size());
}

// The path read as the system reads it: "." and "..", a trailing "/", the
// root itself, relative links from the directory that holds them, absolute
// ones from the root.
TEST_F(WalkBoard, EachPathLeadsWhereTheSystemWouldGo) {
    const std::string root = scratch.scratch.path;
    struct Case {
        std::string path, found;
    } cases[] = {
        {"f", "leads to [f] name [f] a file links 0"},
        {"d/f", "leads to [d/f] name [f] a file links 0"},
        {"./d/../f", "leads to [./d/../f] name [f] a file links 0"},
        {"d", "leads to [d] name [d] a directory links 0"},
        {"d/", "leads to [d/] name [.] a directory links 0"},
        {".", "leads to [.] name [.] a directory links 0"},
        {"..", "leads to [..] name [..] a directory links 0"},
        {"/", "leads to [/] name [.] a directory links 0"},
        {"//", "leads to [//] name [.] a directory links 0"},
        {"missing", "leads to [missing] name [missing] links 0"},
        // Ended by "/", a file or a missing name is a directory that is not there.
        {"f/", "leads to [f/] name [] error 20 names a directory links 0"},
        {"missing/", "leads to [missing/] name [] error 2 names a directory lacking [missing] links 0"},
        {"missing/f", "leads to [missing/f] name [] error 2 lacking [missing] links 0"},
        {"f/g", "leads to [f/g] name [] error 20 links 0"},
        {"relative", "leads to [d/f] name [f] a file links 1"},
        {"absolute", "leads to [" + root + "/d/f] name [f] a file links 1"},
        {"to-d/f", "leads to [d/f] name [f] a file links 1"},
        {"to-d/", "leads to [d/.] name [.] a directory links 1"},
        {"to-d/up/f", "leads to [d/../f] name [f] a file links 2"},
        {"dot/f", "leads to [./f] name [f] a file links 1"},
        {"dot", "leads to [.] name [.] a directory links 1"},
        {"root", "leads to [/.] name [.] a directory links 1"},
        {"root" + root + "/f", "leads to [/." + root + "/f] name [f] a file links 1"},
        {"relative/", "leads to [d/f] name [] error 20 names a directory links 1"},
        {"dangling", "leads to [missing] name [missing] links 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WalkedPath walked = walkPath(c.path, "Cannot open it");
        EXPECT_EQ(walked.given, c.path);
        EXPECT_EQ(foundText(walked), c.found);
    }
}

TEST_F(WalkBoard, TheEmptyPathIsNoFile) {
    WalkedPath walked = walkPath("", "Cannot open it");
    EXPECT_EQ(walked.error, ENOENT);
    EXPECT_FALSE(exists(walked));
    EXPECT_FALSE(walked.directoryFd.isOpen());
}

// The system follows at most 40 links on one path, and so does the walked.
TEST_F(WalkBoard, FortyLinksAreFollowedAndNoMore) {
    makeChain("forty", 40);
    makeChain("fortyone", 41);
    EXPECT_EQ(foundText(walkPath("forty1", "Cannot open it")), "leads to [f] name [f] a file links 40");
    EXPECT_EQ(failureCause([] { walkPath("fortyone1", "Cannot open it"); }), tooManyLinks);
    EXPECT_EQ(failureCause([] { walkPath("loop1", "Cannot open it"); }), tooManyLinks);
    EXPECT_EQ(failureCause([] { walkPath("self/f", "Cannot open it"); }), tooManyLinks);
}

// A link is followed where it is this user's, root's, or the file's it leads
// to. Links of other users need root to be made.
TEST_F(WalkBoard, ALinkIsFollowedOnlyWhereItsOwnerMayLeadThere) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a link to another user (lchown)";
    const uid_t other = 4242, third = 4343;
    writeFile("theirs", "theirs\n");
    ASSERT_EQ(::chown("theirs", other, other), 0);
    struct Case {
        const char* link;
        const char* to;
        uid_t owner;
        std::string cause;
    } cases[] = {
        {"of-root", "f", 0, "(no failure)"},
        {"to-their-own", "theirs", other, "(no failure)"},
        {"to-mine", "f", other, "Cannot open it: link to-mine is another user's, and leads to a file not theirs"},
        {"to-a-third", "theirs", third,
         "Cannot open it: link to-a-third is another user's, and leads to a file not theirs"},
        {"to-nowhere", "missing", other, "Cannot open it: link to-nowhere is another user's, and leads nowhere"},
        {"through", "of-root", other, "Cannot open it: link through is another user's, and leads to a file not theirs"},
    };
    for (const Case& c : cases) {
        makeLink(c.to, c.link);
        ASSERT_EQ(::lchown(c.link, c.owner, c.owner), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(failureCause([&] { walkPath(c.link, "Cannot open it"); }), c.cause);
    }
}

// In a directory that others may write, a name of another user's is noted,
// a link to be refused wherever it is followed, a file or a directory on the
// way wherever it is written; and neither in a directory only its owner writes.
TEST_F(WalkBoard, NamesPlantedWhereOthersMayWriteAreNoted) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a name to another user (chown)";
    const uid_t other = 4242;
    ASSERT_EQ(::mkdir("shared", 0777), 0);
    ASSERT_EQ(::chmod("shared", 01777), 0);
    ASSERT_EQ(::mkdir("shared/sub", 0755), 0);
    writeFile("shared/file", "theirs\n");
    writeFile("shared/sub/file", "theirs\n");
    makeLink("file", "shared/link");
    for (const char* name : {"shared/sub", "shared/file", "shared/sub/file", "shared/link"})
        ASSERT_EQ(::lchown(name, other, other), 0) << name;
    ASSERT_EQ(::lchown("d/f", other, other), 0);
    const std::string planted = " belongs to 4242, not to root, in a directory others may write; remove it, or chown ";
    struct Case {
        const char* path;
        std::string link, name;
    } cases[] = {
        {"shared/file", "", "shared/file" + planted + "root shared/file"},
        {"shared/link", "link shared/link" + planted + "-h root shared/link",
         "shared/file" + planted + "root shared/file"},
        {"shared/sub/file", "", "directory shared/sub" + planted + "root shared/sub"},
        {"shared/sub/../file", "", "directory shared/sub" + planted + "root shared/sub"},
        {"shared/new", "", ""},
        {"d/f", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WalkedPath walked = walkPath(c.path, "Cannot open it");
        EXPECT_EQ(walked.plantedLink, c.link);
        EXPECT_EQ(walked.plantedName, c.name);
        const std::string refused = c.link.empty() ? c.name : c.link;
        EXPECT_EQ(failureCause([&] { refusePlantedNames(walked, true, "Cannot open it"); }),
                  refused.empty() ? "(no failure)" : "Cannot open it: " + refused);
        EXPECT_EQ(failureCause([&] { refusePlantedNames(walked, false, "Cannot open it"); }),
                  c.link.empty() ? "(no failure)" : "Cannot open it: " + c.link);
        // A user file a group member keeps in the board's shared directory is read; nothing is written there.
        if (!exists(walked)) continue;
        EXPECT_EQ(failureCause([&] { openWalkedFile(walked, O_RDONLY, "Cannot open it"); }),
                  c.link.empty() ? "(no failure)" : "Cannot open it: " + c.link);
        EXPECT_EQ(failureCause([&] { openWalkedFile(walked, O_WRONLY, "Cannot open it"); }),
                  refused.empty() ? "(no failure)" : "Cannot open it: " + refused);
    }
}

}  // namespace

}  // namespace kudomatic
