// The manual page is written by hand in roff: these catch markup that man(1)
// would show wrongly and a page left behind when the program's version moves.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/shell_command.h"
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

// mandoc checks what groff lets pass: the date, the order and names of the
// sections, markup that other formatters read differently, and style.
TEST(ManualPage, PassesMandocsLint) {
    if (runCommand("command -v mandoc").status != 0) GTEST_SKIP() << "mandoc is not installed";
    CommandResult lint = runCommand("mandoc -Tlint -W style " + shellQuote(manualPage) + " 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "") << "every line mandoc prints is a fault it found";
}

// Every page the text points the reader to, as ".BR name (section)", is
// listed in SEE ALSO, with the pages of the units' settings and the journal.
TEST(ManualPage, SeeAlsoListsThePagesTheTextNames) {
    std::string page = readFile(manualPage);
    size_t seeAlso = page.find("\n.SH SEE ALSO\n");
    ASSERT_NE(seeAlso, std::string::npos);
    auto referencesIn = [](const std::string& text) {
        std::set<std::string> pages;
        for (size_t at = 0; (at = text.find("\n.BR ", at)) != std::string::npos;) {
            at += 5;
            std::string line = text.substr(at, text.find('\n', at) - at);
            size_t open = line.find(" (");
            if (open != std::string::npos && open + 3 < line.size() && line[open + 3] == ')' && line.find(' ') == open)
                pages.insert(line.substr(0, open + 4));
        }
        return pages;
    };
    std::set<std::string> named = referencesIn(page.substr(0, seeAlso));
    std::set<std::string> listed = referencesIn(page.substr(seeAlso));
    for (const char* expected :
         {"systemd.service (5)", "systemd.timer (5)", "systemd\\-escape (1)", "journalctl (1)", "crontab (5)"})
        EXPECT_TRUE(listed.count(expected)) << expected << " is not in SEE ALSO";
    named.erase("kudomatic (1)");
    for (const std::string& reference : named)
        EXPECT_TRUE(listed.count(reference)) << reference << " is named but not in SEE ALSO";
}

TEST(ManualPage, HasTheUsualSectionsInOrder) {
    std::string page = readFile(manualPage);
    std::vector<std::string> sections = {".SH NAME\n",        ".SH SYNOPSIS\n",    ".SH DESCRIPTION\n",
                                         ".SH EXIT STATUS\n", ".SH ENVIRONMENT\n", ".SH FILES\n",
                                         ".SH EXAMPLES\n",    ".SH SEE ALSO\n"};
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
    for (const char* status :
         {"\n       0 ", "\n       1 ", "\n       129 ", "\n       130 ", "\n       143 ", "\n       128 + n"})
        EXPECT_NE(section.find(status), std::string::npos) << "exit status" << status << "not described";
}

}  // namespace
