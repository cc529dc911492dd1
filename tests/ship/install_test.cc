// `cmake --install` (and so `make install`) into a scratch prefix: exactly the
// program, its manual page, the README, the copyright file and the examples,
// byte for byte as built, and nothing of the tests or tools.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "harness/scratch_dir.h"
#include "harness/shell_command.h"

namespace {

namespace fs = std::filesystem;

const std::string sourceDir = KUDOMATIC_SOURCE_DIR;
const std::string buildDir = KUDOMATIC_BUILD_DIR;

// Every regular file under root, as paths relative to it.
std::set<std::string> filesUnder(const std::string& root) {
    std::set<std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// The examples as kept in the repository (the sample board, the systemd
// units), less what only git reads, by their installed names.
std::set<std::string> exampleSources() {
    std::set<std::string> files = filesUnder(sourceDir + "/examples/board");
    files.merge(filesUnder(sourceDir + "/examples/systemd"));
    files.erase(".gitattributes");
    return files;
}

std::string exampleSource(const std::string& name) {
    std::string board = sourceDir + "/examples/board/" + name;
    return fileExists(board) ? board : sourceDir + "/examples/systemd/" + name;
}

TEST(Install, PutsExactlyTheShippedFilesUnderThePrefix) {
    ScratchDir prefix;
    CommandResult install =
        runCommand("cmake --install " + shellQuote(buildDir) + " --prefix " + shellQuote(prefix.path));
    ASSERT_EQ(install.status, 0) << install.output;

    std::set<std::string> expected = {"bin/kudomatic", "share/man/man1/kudomatic.1",
                                      "share/doc/kudomatic/copyright", "share/doc/kudomatic/README.md",
                                      "share/doc/kudomatic/examples/USERS.DAT"};
    for (const std::string& example : exampleSources())
        expected.insert("share/doc/kudomatic/examples/" + example);
    EXPECT_EQ(filesUnder(prefix.path), expected);

    EXPECT_EQ(readFile(prefix.file("bin/kudomatic")), readFile(KUDOMATIC_BINARY));
    struct stat program{};
    ASSERT_EQ(stat(prefix.file("bin/kudomatic").c_str(), &program), 0);
    EXPECT_EQ(program.st_mode & 0777, 0755u);
    EXPECT_EQ(readFile(prefix.file("share/man/man1/kudomatic.1")), readFile(sourceDir + "/man/kudomatic.1"));
    EXPECT_EQ(readFile(prefix.file("share/doc/kudomatic/copyright")), readFile(sourceDir + "/debian/copyright"));
    EXPECT_EQ(readFile(prefix.file("share/doc/kudomatic/README.md")), readFile(sourceDir + "/README.md"));
    for (const std::string& example : exampleSources())
        EXPECT_EQ(readFile(prefix.file("share/doc/kudomatic/examples/" + example)), readFile(exampleSource(example)))
            << example;
    // The user file ships made, so the sample board runs as installed.
    EXPECT_EQ(readFile(prefix.file("share/doc/kudomatic/examples/USERS.DAT")),
              readFile(buildDir + "/sample-board/USERS.DAT"));
}

TEST(Install, DestdirStagesUnderThePrefix) {
    // Distributors stage with DESTDIR; the prefix then stands inside it.
    ScratchDir stage;
    CommandResult install = runCommand("DESTDIR=" + shellQuote(stage.path) + " cmake --install " +
                                       shellQuote(buildDir) + " --prefix /usr");
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_TRUE(fileExists(stage.file("usr/bin/kudomatic")));
    EXPECT_TRUE(fileExists(stage.file("usr/share/man/man1/kudomatic.1")));
    EXPECT_EQ(fileNames(stage.path), std::vector<std::string>{"usr"});
}

}  // namespace
