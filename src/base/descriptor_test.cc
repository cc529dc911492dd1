#include "base/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kudomatic {

namespace {

bool isOpenNow(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int openNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// One owner for each descriptor: closed once, when its owner lets it go,
// and never one that another owner holds.
TEST(Descriptor, EachIsClosedOnceByItsOneOwner) {
    const int first = openNull(), second = openNull();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    {
        Descriptor held(first);
        Descriptor moved(std::move(held));
        EXPECT_FALSE(held.isOpen());
        EXPECT_EQ(moved.get(), first);
        held = std::move(moved);
        EXPECT_EQ(held.get(), first);
        Descriptor& same = held;
        held = std::move(same);  // to itself: still held, still open
        EXPECT_TRUE(isOpenNow(first));
        held.reset(first);  // the one it holds: kept open
        EXPECT_TRUE(isOpenNow(first));
        held.reset(second);
        EXPECT_FALSE(isOpenNow(first));
        EXPECT_TRUE(isOpenNow(second));
    }
    EXPECT_FALSE(isOpenNow(second)) << "closed as its owner ends";

    // A close that fails on the way (a number no longer open) leaves errno as it was.
    Descriptor stale(first);
    errno = ERANGE;
    stale.reset();
    EXPECT_EQ(errno, ERANGE) << "errno is the step's that set it, not the close's";

    const int given = openNull();
    Descriptor releasing(given);
    EXPECT_EQ(releasing.release(), given);
    EXPECT_FALSE(releasing.isOpen());
    EXPECT_TRUE(isOpenNow(given)) << "a descriptor given up is its new owner's to close";
    ::close(given);
}

TEST(Descriptor, CloseNowSaysWhatTheCloseSaid) {
    Descriptor open(openNull());
    const int fd = open.get();
    EXPECT_EQ(closeNow(open), 0);
    EXPECT_FALSE(open.isOpen());
    EXPECT_FALSE(isOpenNow(fd));
    EXPECT_EQ(closeNow(open), 0) << "nothing held, nothing to say";
    Descriptor stale(fd);  // a number no longer open
    EXPECT_EQ(closeNow(stale), EBADF);
    EXPECT_FALSE(stale.isOpen());
}

}  // namespace

}  // namespace kudomatic
