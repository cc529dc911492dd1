// `cmake --install` (and so `make install`) into a scratch prefix: exactly the
// program, its manual page, the user's guide as the README with its pictures,
// the copyright file, the sample board and the systemd units where systemd
// looks for them, byte for byte as built, the service naming the program where
// it went, and nothing of the tests or tools; `make uninstall` takes exactly
// that away again.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/scratch_dir.h"
#include "support/shell_command.h"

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

// The sample board as kept in the repository, less what only git reads.
std::set<std::string> exampleSources() {
    std::set<std::string> files = filesUnder(sourceDir + "/examples/board");
    files.erase(".gitattributes");
    return files;
}

std::string exampleSource(const std::string& name) { return sourceDir + "/examples/board/" + name; }

// Where systemd looks for system units under a prefix, as /usr/local/lib/systemd/system.
const std::string unitDir = "lib/systemd/system/";

// The service as an install puts it, with the program at that path; the
// timer as it is.
std::string serviceFor(const std::string& program) {
    std::string unit = readFile(sourceDir + "/systemd/kudomatic@.service.in");
    const std::string mark = "@KUDOMATIC_PROGRAM@";
    size_t at = unit.find("ExecStart=" + mark + "\n");
    EXPECT_NE(at, std::string::npos) << "the template's ExecStart= line";
    if (at != std::string::npos) unit.replace(at + 10, mark.size(), program);
    return unit;
}

// Every path under root, directories with a trailing slash.
std::set<std::string> treeUnder(const std::string& root) {
    std::set<std::string> paths;
    for (auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    return paths;
}

// Installs into prefix with its own record of what went where, so that tests
// running at once do not share the build tree's.
CommandResult install(const std::string& prefix, const std::string& record, const std::string& destdir = "") {
    return runCommand("KUDOMATIC_INSTALL_RECORD=" + shellQuote(record) +
                      (destdir.empty() ? "" : " DESTDIR=" + shellQuote(destdir)) + " cmake --install " +
                      shellQuote(buildDir) + " --prefix " + shellQuote(prefix) + " 2>&1");
}

CommandResult uninstall(const std::string& record) {
    return runCommand("cmake -DRECORD=" + shellQuote(record) + " -P " +
                      shellQuote(sourceDir + "/cmake/uninstall.cmake") + " 2>&1");
}

TEST(Install, PutsExactlyTheShippedFilesUnderThePrefix) {
    ScratchDir prefix, scratch;
    CommandResult installed = install(prefix.path, scratch.file("record"));
    ASSERT_EQ(installed.status, 0) << installed.output;

    std::set<std::string> expected = {"bin/kudomatic",
                                      "share/man/man1/kudomatic.1",
                                      "share/doc/kudomatic/copyright",
                                      "share/doc/kudomatic/README.md",
                                      "share/doc/kudomatic/NEWS.md",
                                      "share/doc/kudomatic/status-screen.svg",
                                      "share/doc/kudomatic/ansi-bulletin.svg",
                                      "share/doc/kudomatic/examples/USERS.DAT",
                                      unitDir + "kudomatic@.service",
                                      unitDir + "kudomatic@.timer"};
    for (const std::string& example : exampleSources()) expected.insert("share/doc/kudomatic/examples/" + example);
    EXPECT_EQ(filesUnder(prefix.path), expected);

    EXPECT_EQ(readFile(prefix.file("bin/kudomatic")), readFile(KUDOMATIC_BINARY));
    struct stat program {};
    ASSERT_EQ(stat(prefix.file("bin/kudomatic").c_str(), &program), 0);
    EXPECT_EQ(program.st_mode & 0777, 0755u);
    EXPECT_EQ(readFile(prefix.file("share/man/man1/kudomatic.1")), readFile(sourceDir + "/man/kudomatic.1"));
    EXPECT_EQ(readFile(prefix.file("share/doc/kudomatic/copyright")), readFile(sourceDir + "/debian/copyright"));
    EXPECT_EQ(readFile(prefix.file("share/doc/kudomatic/NEWS.md")), readFile(sourceDir + "/NEWS.md"));
    // A SysOp's guide; building and testing stay in the source's README.
    EXPECT_EQ(readFile(prefix.file("share/doc/kudomatic/README.md")), readFile(sourceDir + "/docs/guide.md"));
    for (const char* picture : {"status-screen.svg", "ansi-bulletin.svg"})
        EXPECT_EQ(readFile(prefix.file(std::string("share/doc/kudomatic/") + picture)),
                  readFile(sourceDir + "/docs/" + picture))
            << "the guide shows it";
    EXPECT_EQ(readFile(prefix.file(unitDir + "kudomatic@.service")), serviceFor(prefix.file("bin/kudomatic")));
    EXPECT_EQ(readFile(prefix.file(unitDir + "kudomatic@.timer")), readFile(sourceDir + "/systemd/kudomatic@.timer"));
    for (const std::string& example : exampleSources())
        EXPECT_EQ(readFile(prefix.file("share/doc/kudomatic/examples/" + example)), readFile(exampleSource(example)))
            << example;
    // The user file ships made, so the sample board runs as installed.
    EXPECT_EQ(readFile(prefix.file("share/doc/kudomatic/examples/USERS.DAT")),
              readFile(buildDir + "/sample-board/USERS.DAT"));
}

TEST(Install, DestdirStagesUnderThePrefix) {
    // Distributors stage with DESTDIR; the prefix then stands inside it.
    // The service names the program where it will be, not where it is staged.
    ScratchDir stage, scratch;
    CommandResult installed = install("/usr", scratch.file("record"), stage.path);
    ASSERT_EQ(installed.status, 0) << installed.output;
    EXPECT_TRUE(fileExists(stage.file("usr/bin/kudomatic")));
    EXPECT_TRUE(fileExists(stage.file("usr/share/man/man1/kudomatic.1")));
    EXPECT_EQ(fileNames(stage.path), std::vector<std::string>{"usr"});
    EXPECT_EQ(readFile(stage.file("usr/" + unitDir + "kudomatic@.service")), serviceFor("/usr/bin/kudomatic"));

    CommandResult removed = uninstall(scratch.file("record"));
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(fileNames(stage.path), std::vector<std::string>{}) << "the staged tree is gone again";
}

// Into a prefix that holds other software already: uninstall leaves exactly
// what was there before, its directories and files (here bin/, share/man/ and
// lib/systemd/ existed, share/doc/kudomatic/, share/man/man1/ and
// lib/systemd/system/ did not), and only what the installs put there goes,
// after a second install over the first too.
TEST(Install, UninstallTakesAwayExactlyWhatTheInstallsPutThere) {
    ScratchDir prefix, scratch;
    for (const char* directory : {"bin", "share/man/man8", "share/doc/other", "lib/systemd/user"})
        fs::create_directories(prefix.file(directory));
    writeFile(prefix.file("bin/other"), "another program\n");
    writeFile(prefix.file("share/doc/other/README"), "its notes\n");
    std::set<std::string> before = treeUnder(prefix.path);

    for (int time = 0; time < 2; ++time) {
        CommandResult installed = install(prefix.path, scratch.file("record"));
        ASSERT_EQ(installed.status, 0) << installed.output;
    }
    ASSERT_TRUE(fileExists(prefix.file(unitDir + "kudomatic@.service")));
    // Something of the SysOp's beside the examples stays, and so does its directory.
    writeFile(prefix.file("share/doc/kudomatic/notes"), "mine\n");

    CommandResult removed = uninstall(scratch.file("record"));
    ASSERT_EQ(removed.status, 0) << removed.output;
    std::set<std::string> expected = before;
    expected.insert({"share/doc/kudomatic/", "share/doc/kudomatic/notes"});
    EXPECT_EQ(treeUnder(prefix.path), expected);
    EXPECT_FALSE(fileExists(scratch.file("record"))) << "the record goes with what it listed";
    EXPECT_NE(uninstall(scratch.file("record")).status, 0) << "a second uninstall has nothing to go by";
}

// The units as installed, with the program they name where the install put
// it: systemd-analyze finds nothing wrong (it checks that the program is
// there and may be run, and looks up the manual page).
TEST(Install, InstalledUnitsVerify) {
    if (runCommand("command -v systemd-analyze").status != 0) GTEST_SKIP() << "systemd-analyze is not installed";
    ScratchDir prefix, scratch;
    CommandResult installed = install(prefix.path, scratch.file("record"));
    ASSERT_EQ(installed.status, 0) << installed.output;
    CommandResult verify =
        runCommand("cd " + shellQuote(prefix.file(unitDir)) + " && MANPATH=" + shellQuote(prefix.file("share/man")) +
                   " systemd-analyze verify ./kudomatic@srv-bbs-kudomatic.timer"
                   " ./kudomatic@srv-bbs-kudomatic.service 2>&1");
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_EQ(verify.output, "") << "every line systemd-analyze prints is a fault it found";
}

}  // namespace
