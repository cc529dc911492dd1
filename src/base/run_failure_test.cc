#include "base/run_failure.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/end_signal.h"

namespace kudomatic {

namespace {

// A system call that a Ctrl+C or an ending signal interrupted is no failure
// of the file it was on: the run ends by that break or signal instead, as
// it would have a moment later.
TEST(RunFailure, AnInterruptedCallEndsTheRunByWhatInterruptedIt) {
    noteKeyboardBreak();
    EXPECT_THROW(failWithError("Cannot read USERS.DAT", EINTR), KeyboardBreak);
    EXPECT_FALSE(keyboardBreakPending()) << "the break is taken once";

    try {
        failWithError("Cannot read USERS.DAT", EINTR);  // a resize or a stop: nothing asked for an end
        ADD_FAILURE() << "no failure raised";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.cause, "Cannot read USERS.DAT: Interrupted system call");
        EXPECT_EQ(failure.error, EINTR);
    }

    // The signal noted stays noted for the rest of the process: in a child.
    EXPECT_EXIT(
        {
            noteEndSignal(SIGTERM);
            try {
                failWithError("Cannot write BULLET8.BBS", EINTR);
            } catch (const EndRequest& request) {
                _exit(request.signalNumber);
            } catch (...) {}
            _exit(0);
        },
        ::testing::ExitedWithCode(SIGTERM), "");
}

}  // namespace

}  // namespace kudomatic
