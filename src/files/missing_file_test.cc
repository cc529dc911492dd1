#include "files/missing_file.h"
#include "files/path_walk_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/failure_cause.h"
#include "support/scratch_dir.h"
#include "support/user_process.h"

namespace kudomatic {

namespace {

const std::string otherCase = "; on Linux the case of a name counts)";
const std::string dosPath = " (a DOS path; on Linux a path has no drive letter, and / between its parts)";

// What a read of a missing file says, by what stands in its directory.
TEST(MissingFile, TheCausePointsTheWayWhereItCanTell) {
    struct Case {
        const char* path;
        std::vector<std::string> present;
        std::string hint;
    } cases[] = {
        {"USERS.DAT", {"users.dat"}, " (its directory holds users.dat" + otherCase},
        {"kudomat.cfg", {"KUDOMAT.CFG"}, " (its directory holds KUDOMAT.CFG" + otherCase},
        {"kudomat.cfg", {"Kudomat.Cfg"}, " (its directory holds Kudomat.Cfg" + otherCase},
        {"board/USERS.DAT", {"board/Users.Dat"}, " (its directory holds Users.Dat" + otherCase},
        // Not the same name: one letter more or less, or another letter.
        {"USERS.DAT", {"USERS.DAT2", "USERS.DA", "USERS.DAX", "board/users.dat"}, ""},
        // Only ASCII letters have another case here; other bytes must match.
        {"M\xc3\x9c"
         "LLER.DAT",
         {"m\xc3\xbc"
          "ller.dat"},
         ""},
        {"C:\\TRIBBS\\MWORK\\USERS.DAT", {}, dosPath},
        {"c:USERS.DAT", {}, dosPath},
        {"C:", {}, dosPath},
        {"C:/TRIBBS/MWORK/USERS.DAT", {}, dosPath},
        {"TRIBBS\\USERS.DAT", {}, dosPath},
        // A DOS path says so before any other case of its name.
        {"C:\\USERS.DAT", {"c:\\users.dat"}, dosPath},
        {"1:USERS.DAT", {}, ""},
        {"missing/USERS.DAT", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScratchWorkingDirectory scratch;
        ASSERT_EQ(mkdir("board", 0755), 0);
        for (const std::string& name : c.present) writeFile(name, "present\n");
        EXPECT_EQ(failureCause([&] { openRegularForReading(c.path, "Cannot open it"); }),
                  "Cannot open it: No such file or directory" + c.hint);
    }
}

// A directory on the way in another case: the hint names the part that
// differs and the directory that holds it in its case, as far as the walk got.
TEST(MissingFile, TheCaseOfEveryPartIsLookedAt) {
    ScratchWorkingDirectory scratch;
    const std::string root = scratch.scratch.path;
    ASSERT_EQ(mkdir(scratch.file("bbs").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.file("bbs/display").c_str(), 0755), 0);
    writeFile(scratch.file("bbs/USERS.DAT"), "present\n");
    writeFile(scratch.file("bbs/display/BULLET8.BBS"), "present\n");
    struct Case {
        std::string path, hint;
    } cases[] = {
        {root + "/BBS/USERS.DAT", " (" + root + " holds bbs, not BBS" + otherCase},
        {root + "/bbs/DISPLAY/BULLET8.BBS", " (" + root + "/bbs holds display, not DISPLAY" + otherCase},
        {root + "/BBS/DISPLAY/BULLET8.BBS", " (" + root + " holds bbs, not BBS" + otherCase},
        {root + "/bbs/display/bullet8.bbs", " (its directory holds BULLET8.BBS" + otherCase},
        {"BBS/USERS.DAT", " (the working directory holds bbs, not BBS" + otherCase},
        {"bbs/Display/BULLET8.BBS", " (bbs holds display, not Display" + otherCase},
        {root + "/bbs/NONE/BULLET8.BBS", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(failureCause([&] { openRegularForReading(c.path, "Cannot open it"); }),
                  "Cannot open it: No such file or directory" + c.hint);
    }
}

// The other name is only read from the directory: a FIFO by that name is
// named without being opened (an open would wait here for a writer).
TEST(MissingFile, NothingIsOpenedUnderTheOtherName) {
    ScratchWorkingDirectory scratch;
    ASSERT_EQ(mkfifo("users.dat", 0600), 0);
    EXPECT_EQ(failureCause([] { openRegularForReading("USERS.DAT", "Cannot open it"); }),
              "Cannot open it: No such file or directory (its directory holds users.dat" + otherCase);
}

// A directory that may be searched but not listed gives no hint. Root may
// list any, so as root the lookup is made by another user.
TEST(MissingFile, AnUnlistedDirectoryGivesNoHint) {
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.file("unlisted").c_str(), 0755), 0);
    writeFile(scratch.file("unlisted/users.dat"), "present\n");
    ASSERT_EQ(chmod(scratch.file("unlisted").c_str(), 0311), 0);
    auto cause = [&] {
        return failureCause([&] { openRegularForReading(scratch.file("unlisted/USERS.DAT"), "Cannot open it"); });
    };
    std::string said;
    if (geteuid() == 0) {
        SystemUser other;
        SKIP_WITHOUT_SYSTEM_USER("kudotest", other);
        UserProcess process;
        said = startUserProcess(process, other, scratch.path, cause);
    } else {
        said = cause();
    }
    EXPECT_EQ(said, "Cannot open it: No such file or directory");
}

// Only a name that is missing gets a hint: any other reason is said alone.
TEST(MissingFile, OtherReasonsStandAlone) {
    ScratchWorkingDirectory scratch;
    writeFile("users.dat", "present\n");
    writeFile("plain", "a file, not a directory\n");
    EXPECT_EQ(failureCause([] { openRegularForReading("plain/USERS.DAT", "Cannot open it"); }),
              "Cannot open it: Not a directory");
}

}  // namespace

}  // namespace kudomatic
