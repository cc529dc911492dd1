// The manual page is written by hand in roff: these catch markup that man(1)
// would show wrongly and a page left behind when the program's version moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/scratch_dir.h"
#include "harness/shell_command.h"
#include "version.h"

namespace {

const std::string manualPage = std::string(KUDOMATIC_SOURCE_DIR) + "/man/kudomatic.1";

TEST(ManualPage, RendersWithoutAWarning) {
    // -ww turns on every warning groff has: unknown macros, bad escapes,
    // lines that cannot be broken, and the rest.
    CommandResult check = runCommand("groff -man -ww -z " + shellQuote(manualPage));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "");
}

TEST(ManualPage, HasTheUsualSectionsInOrder) {
    std::string page = readFile(manualPage);
    std::vector<std::string> sections = {".SH NAME\n",  ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH EXIT STATUS\n",
                                         ".SH FILES\n", ".SH EXAMPLES\n", ".SH SEE ALSO\n"};
    size_t after = 0;
    for (const std::string& section : sections) {
        size_t at = page.find(section, after);
        EXPECT_NE(at, std::string::npos) << section << "missing or out of order";
        if (at != std::string::npos) after = at;
    }
}

TEST(ManualPage, NamesTheProgramsVersion) {
    std::string page = readFile(manualPage);
    EXPECT_NE(page.find("\n.TH KUDOMATIC 1 "), std::string::npos);
    EXPECT_NE(page.find("\"Kudomatic " KUDOMATIC_VERSION "\""), std::string::npos)
        << "the .TH line should name version " KUDOMATIC_VERSION;
}

TEST(ManualPage, ListsEveryExitStatus) {
    // Plain text as man(1) lays it out, without bold or underline.
    CommandResult text = runCommand("groff -man -Tutf8 -P-cbou " + shellQuote(manualPage));
    ASSERT_EQ(text.status, 0) << text.output;
    size_t exitStatus = text.output.find("\nEXIT STATUS\n");
    size_t files = text.output.find("\nFILES\n");
    ASSERT_NE(exitStatus, std::string::npos);
    ASSERT_NE(files, std::string::npos);
    std::string section = text.output.substr(exitStatus, files - exitStatus);
    for (const char* status : {"\n       0 ", "\n       1 ", "\n       129 ", "\n       130 ", "\n       143 ",
                               "\n       128 + n"})
        EXPECT_NE(section.find(status), std::string::npos) << "exit status" << status << "not described";
}

}  // namespace
