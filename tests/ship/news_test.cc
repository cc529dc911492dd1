// NEWS.md is what a SysOp reads of each release; debian/changelog is what
// the package carries. A release named in one and not the other, or a
// version moved in one place only, would tell the SysOp the wrong story.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "version.h"

namespace {

std::vector<std::string> matchesIn(const std::string& text, const std::regex& line) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string each; std::getline(in, each);) {
        std::smatch match;
        if (std::regex_match(each, match, line)) found.push_back(match[1]);
    }
    return found;
}

TEST(News, NamesTheReleasesOfTheDebianChangelogNewestFirst) {
    const std::string source = KUDOMATIC_SOURCE_DIR;
    const std::vector<std::string> news =
        matchesIn(readFile(source + "/NEWS.md"), std::regex("## ([0-9][^ ]*) \\(.*\\)"));
    const std::vector<std::string> debian =
        matchesIn(readFile(source + "/debian/changelog"), std::regex("kudomatic \\(([^)]+)\\) .*"));
    ASSERT_FALSE(debian.empty());
    EXPECT_EQ(news, debian);
    EXPECT_EQ(debian.front(), KUDOMATIC_VERSION) << "the program's version is the newest release";
}

}  // namespace
