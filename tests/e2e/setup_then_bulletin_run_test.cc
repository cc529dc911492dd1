// A new SysOp's first evening: setup typed at the terminal, then the bulletin
// run that uses the kudomat.cfg it wrote.
#include <gtest/gtest.h>

#include <string>

#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

// Follows one scratch directory through three programs: kudo-users turns a text list into
// USERS.DAT, setup writes kudomat.cfg from ten typed answers, and a run without arguments writes
// both bulletins from those two files. Each step needs what the one before left, so the early
// checks are ASSERTs that end the test at the first broken step.
TEST(SetupThenBulletinRun, TheBulletinRunUsesWhatSetupWrote) {
    ScratchDir scratch;
    // Level 20 appears twice and level 10 once, to be left out. "Qu\xc3\xa9" ends its literal
    // there because the b of "bec" would be read as another hex digit.
    writeFile(
        scratch.file("users.txt"),
        "20 | Jane Doe | Springfield, IL\n10 | New Caller | Nowhere, NV\n30 | H\xc3\xa9l\xc3\xa8ne C\xc3\xb4t\xc3\xa9 | "
        "Qu\xc3\xa9"
        "bec, QC\n20 | Bob Smith | Boston, MA\n");
    CommandResult made =
        runCommand(shellQuote(std::string(KUDOMATIC_TOOLS_DIR) + "/kudo-users") + " from-text " +
                   shellQuote(scratch.file("users.txt")) + " " + shellQuote(scratch.file("USERS.DAT")));
    ASSERT_EQ(made.status, 0) << made.output;

    ProgramRun setup;
    startSetup(setup, scratch.path);
    // Typed as a person types: a slip corrected with Backspace, a word fixed after Home.
    answer(setup, 1, "Evening BBS");
    // Three deletes cut "Jnae" back to "J", and "ane Sysop" makes it "Jane Sysop".
    answer(setup, 2,
           "Jnae\x7f\x7f\x7f"
           "ane Sysop");
    answer(setup, 3, "USERS.DAT");
    answer(setup, 4, "BULLET8.BBS");
    answer(setup, 5, "BULLET8.ANS");
    answer(setup, 6, "Our callers, \xc3\xa9t\xc3\xa9 edition");
    // After Home the "a" overtypes the "x", giving "and"; inserting would give "axnd".
    answer(setup, 7, "xnd the places they call from\x1b[Ha");
    answer(setup, 8, "20");
    answer(setup, 9, "abc");
    ASSERT_TRUE(waitForText(setup, 9, 1, "Redo from start")) << screenText(setup.screen);
    sendKeys(setup, "30\r");
    // The empty answer is stored as 0, the third level expected below.
    answer(setup, 10, "");
    ASSERT_EQ(waitForExit(setup), 0) << screenText(setup.screen);
    ASSERT_EQ(readFile(scratch.file("kudomat.cfg")),
              configBytes({{"Evening BBS", "Jane Sysop", "USERS.DAT", "BULLET8.BBS", "BULLET8.ANS",
                            "Our callers, \x82t\x82 edition", "and the places they call from"},
                           {20, 30, 0}}));

    RunOptions options;
    options.directory = scratch.path;
    ProgramRun run;
    startProgram(run, options);
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    std::string plain = readFile(scratch.file("BULLET8.BBS"));
    std::string ansi = readFile(scratch.file("BULLET8.ANS"));
    for (const std::string& bulletin : {plain, ansi}) {
        EXPECT_NE(bulletin.find("Our callers, \x82t\x82 edition"), std::string::npos) << bulletin;
        EXPECT_NE(bulletin.find("and the places they call from"), std::string::npos) << bulletin;
        EXPECT_NE(bulletin.find("Jane Doe"), std::string::npos) << bulletin;
        EXPECT_NE(bulletin.find("Bob Smith"), std::string::npos) << bulletin;
        // The UTF-8 names come out in code page 437, where \x82 is e acute.
        EXPECT_NE(bulletin.find("H\x82l\x8ane C\x93t\x82"), std::string::npos) << bulletin;
        EXPECT_EQ(bulletin.find("New Caller"), std::string::npos) << "level 10 is not searched";
    }
}

}  // namespace
