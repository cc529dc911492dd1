// Where /proc is not mounted (a builder's chroot without it), every test
// skips, saying so, rather than fail: the program reaches each file it holds
// through /proc/self/fd, and the harness watches the program through /proc,
// so a run could only end at that one cause, which
// SystemPaths.WithoutProcTheCauseSaysSo tries in a mount namespace of its
// own. Linked into every test program.
#include <gtest/gtest.h>

#include "files/system_file.h"

namespace {

// A skip said as each test starts marks it skipped before its body runs.
struct NeedsProc : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (!kudomatic::heldFilesReachable())
            GTEST_SKIP() << "/proc is not mounted here, and the program and its tests need it (every file a run "
                            "holds is reached through /proc/self/fd): mount -t proc proc /proc";
    }
};

[[maybe_unused]] const bool needsProc = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new NeedsProc);
    return true;
}();

}  // namespace
