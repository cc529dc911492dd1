// The README shows the program's screens as pictures under docs/. They are
// made from real runs (make docs); this fails when the program draws
// something else than they show, so they never go stale unnoticed.
#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

const std::string sourceDir = KUDOMATIC_SOURCE_DIR;

TEST(DocsPictures, ShowWhatTheProgramDrawsNow) {
    ScratchDir scratch;
    CommandResult make = runCommand(shellQuote(sourceDir + "/docs/make-pictures") + " " +
                                    shellQuote(KUDOMATIC_BUILD_DIR) + " " + shellQuote(scratch.path));
    ASSERT_EQ(make.status, 0) << make.output;
    for (const char* picture : {"status-screen.svg", "ansi-bulletin.svg"})
        EXPECT_EQ(readFile(scratch.file(picture)), readFile(sourceDir + "/docs/" + picture))
            << "docs/" << picture << " no longer shows what the program draws: run make docs";
}

}  // namespace
