#include "files/trusted_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/failure_cause.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

const std::string makeAnew =
    "kudomatic setup, or cp kudomat.cfg kudomat.new && mv kudomat.new kudomat.cfg once you have read it";

std::string causeOfOrders() {
    return failureCause([] { refuseUntrustedOrders(walkPath("kudomat.cfg", "Cannot open kudomat.cfg")); });
}

// Orders come only from a kudomat.cfg that nobody but this user, root or the
// directory's owner can change; what is no such file is judged where it is opened.
TEST(TrustedFiles, OrdersComeOnlyFromAFileOthersCannotChange) {
    struct Case {
        const char* what;
        mode_t mode;  // 0: no file; S_IFDIR: a directory
        std::string cause;
    } cases[] = {
        {"no file", 0, "(no failure)"},
        {"a directory", S_IFDIR, "(no failure)"},
        {"the owner's alone", 0644, "(no failure)"},
        {"read-only", 0400, "(no failure)"},
        {"its group may write it", 0664,
         "Users other than its owner may write kudomat.cfg, and one who opened it keeps writing it whatever its mode "
         "becomes; Kudomatic needs chmod go-w kudomat.cfg, then the file made anew: " +
             makeAnew},
        {"others may write it", 0602,
         "Users other than its owner may write kudomat.cfg, and one who opened it keeps writing it whatever its mode "
         "becomes; Kudomatic needs chmod go-w kudomat.cfg, then the file made anew: " +
             makeAnew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        if (c.mode == S_IFDIR) {
            ASSERT_EQ(::mkdir("kudomat.cfg", 0755), 0);
        }
        if (c.mode != 0 && c.mode != S_IFDIR) {
            writeFile("kudomat.cfg", "orders\r\n");
            ASSERT_EQ(::chmod("kudomat.cfg", c.mode), 0);
        }
        EXPECT_EQ(causeOfOrders(), c.cause);
    }
}

// Another user's file or link, in a directory of root's: root alone is
// trusted there (as root: only root gives a file away).
TEST(TrustedFiles, AnotherUsersFileOrLinkGivesNoOrders) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file or a link to another user (chown)";
    ScratchWorkingDirectory scratch;
    writeFile("own.cfg", "orders\r\n");
    writeFile("theirs.cfg", "orders\r\n");
    ASSERT_EQ(::chown("theirs.cfg", 4242, 4242), 0);
    struct Case {
        const char* to;
        uid_t linkOwner;
        std::string cause;
    } cases[] = {
        {"own.cfg", 0, "(no failure)"},
        // The mend names the file the link leads to, and follows no link.
        {"theirs.cfg", 0, "kudomat.cfg belongs to 4242, not to root; Kudomatic needs chown -h root theirs.cfg"},
        // The walk follows a link to its owner's own file; orders do not come through it.
        {"theirs.cfg", 4242, "kudomat.cfg is a link of 4242, not of root; Kudomatic takes no orders through it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to + std::string(" through a link of ") + std::to_string(c.linkOwner));
        ::unlink("kudomat.cfg");
        ASSERT_EQ(::symlink(c.to, "kudomat.cfg"), 0);
        ASSERT_EQ(::lchown("kudomat.cfg", c.linkOwner, c.linkOwner), 0);
        EXPECT_EQ(failureCause([] {
                      WalkedPath walked = walkPath("kudomat.cfg", "Cannot open kudomat.cfg");
                      refuseUntrustedOrders(walked);
                  }),
                  c.cause);
    }
}

// Root works only in a directory that users other than root cannot fill
// with orders, or one whose sticky bit keeps their names their own.
TEST(TrustedFiles, RootRefusesADirectoryOthersMayWrite) {
    ScratchWorkingDirectory scratch;
    const std::string refusal =
        "Users other than root may write this directory; as root Kudomatic needs chmod go-w or +t on it";
    struct Case {
        mode_t mode;
        bool refusedToRoot;
    } cases[] = {{0755, false}, {0775, true}, {0757, true}, {01777, false}, {01770, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode);
        ASSERT_EQ(::chmod(".", c.mode), 0);
        const bool refused = ::geteuid() == 0 && c.refusedToRoot;
        EXPECT_EQ(failureCause([] { refuseDirectoryOthersMayWrite(); }), refused ? refusal : "(no failure)");
    }
}

// A writer who opened kudomat.cfg before its mode was mended keeps writing
// it: while any process holds it open for writing, it gives no orders.
TEST(TrustedFiles, AFileHeldOpenForWritingGivesNoOrders) {
    if (readFile("/proc/sys/fs/leases-enable") == "0\n") GTEST_SKIP() << "leases are switched off here";
    ScratchWorkingDirectory scratch;
    writeFile("kudomat.cfg", "orders\r\n");
    WalkedPath walked = walkPath("kudomat.cfg", "Cannot open kudomat.cfg");
    Descriptor reading(::open("kudomat.cfg", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reading.isOpen());
    EXPECT_EQ(failureCause([&] { refuseOrdersOpenForWriting(walked, reading); }), "(no failure)");
    Descriptor writer(::open("kudomat.cfg", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer.isOpen());
    EXPECT_EQ(failureCause([&] { refuseOrdersOpenForWriting(walked, reading); }),
              "A process holds kudomat.cfg open for writing; Kudomatic takes no orders from it until it is made anew, "
              "which cuts that process off: " +
                  makeAnew);
    writer.reset();
    EXPECT_EQ(failureCause([&] { refuseOrdersOpenForWriting(walked, reading); }), "(no failure)");
}

}  // namespace

}  // namespace kudomatic
