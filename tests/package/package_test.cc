// The Debian package as `make package` builds it (dpkg-buildpackage from a
// copy of the source; the test run builds it once into build/package-test):
// what it holds, taken apart with dpkg-deb as a SysOp's machine would install
// it, what lintian says of it, and the program inside it run on the sample
// board it ships.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "harness/program_run.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;

const std::string sourceDir = KUDOMATIC_SOURCE_DIR;
const std::string buildDir = KUDOMATIC_BUILD_DIR;
const std::string packageDir = KUDOMATIC_PACKAGE_DIR;

// The package itself, or "" when this machine could not build one.
std::string builtPackage() {
    std::error_code error;
    for (auto& entry : fs::directory_iterator(packageDir, error))
        if (entry.path().filename().string().starts_with("kudomatic_") && entry.path().extension() == ".deb")
            return entry.path().string();
    return "";
}

#define PACKAGE_OR_SKIP(package)          \
    std::string package = builtPackage(); \
    if (package.empty()) GTEST_SKIP() << "no Debian package was built here: it needs debhelper and dpkg-dev"

void unpack(const std::string& package, const std::string& root) {
    CommandResult unpacked = runCommand("dpkg-deb -x " + shellQuote(package) + " " + shellQuote(root));
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
}

std::string controlField(const std::string& package, const std::string& field) {
    CommandResult value = runCommand("dpkg-deb -f " + shellQuote(package) + " " + field);
    EXPECT_EQ(value.status, 0) << value.output;
    return value.output;
}

std::string gunzipped(const std::string& path) {
    CommandResult text = runCommand("gzip -dc " + shellQuote(path));
    EXPECT_EQ(text.status, 0) << text.output;
    return text.output;
}

// Every regular file under root, as paths from it.
std::set<std::string> filesUnder(const std::string& root) {
    std::set<std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert("/" + fs::relative(entry.path(), root).string());
    return files;
}

// The sample board as kept in the repository, by its installed names.
std::set<std::string> exampleSources() {
    std::set<std::string> files;
    for (auto& entry : fs::directory_iterator(sourceDir + "/examples/board"))
        if (entry.path().filename() != ".gitattributes") files.insert(entry.path().filename().string());
    return files;
}

std::string exampleSource(const std::string& name) { return sourceDir + "/examples/board/" + name; }

// The system units' directory of Debian 12, where its systemd and
// dh_installsystemd look.
const std::string unitDir = "/lib/systemd/system/";

TEST(Package, HoldsTheShippedFiles) {
    PACKAGE_OR_SKIP(package);
    ScratchDir root;
    unpack(package, root.path);
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(controlField(package, "Package"), "kudomatic\n");
    EXPECT_EQ(controlField(package, "Version"), KUDOMATIC_VERSION "\n") << "debian/changelog and CMakeLists.txt";
    EXPECT_EQ(controlField(package, "Section"), "utils\n");
    // A program of any architecture serves the machine that installs it.
    EXPECT_EQ(controlField(package, "Multi-Arch"), "foreign\n");
    EXPECT_NE(controlField(package, "Maintainer"), "\n");
    EXPECT_NE(controlField(package, "Description").find("TriBBS"), std::string::npos);
    // Computed from the program itself: the C library at least, nothing of the tests.
    std::string depends = controlField(package, "Depends");
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    EXPECT_EQ(depends.find("vterm"), std::string::npos) << depends;
    EXPECT_EQ(depends.find("gtest"), std::string::npos) << depends;

    const std::string doc = "/usr/share/doc/kudomatic";
    // dh_compress leaves documents under 4 KiB as they are.
    const std::string guide = readFile(sourceDir + "/docs/guide.md");
    const std::string readme = doc + (guide.size() < 4096 ? "/README.md" : "/README.md.gz");
    const std::string news = readFile(sourceDir + "/NEWS.md");
    const std::string newsFile = doc + "/NEWS.md.gz";  // compressed at any size, as changelogs are
    std::set<std::string> expected = {"/usr/bin/kudomatic",
                                      "/usr/share/man/man1/kudomatic.1.gz",
                                      doc + "/copyright",
                                      doc + "/changelog.gz",
                                      readme,
                                      newsFile,
                                      doc + "/examples/USERS.DAT",
                                      unitDir + "kudomatic@.service",
                                      unitDir + "kudomatic@.timer"};
    for (const std::string& example : exampleSources()) expected.insert(doc + "/examples/" + example);
    // The guide's pictures beside it, as they are (dh_compress leaves SVG alone).
    const char* pictures[] = {"status-screen.svg", "ansi-bulletin.svg"};
    for (const char* picture : pictures) expected.insert(doc + "/" + picture);
    EXPECT_EQ(filesUnder(root.path), expected);
    for (const char* picture : pictures)
        EXPECT_EQ(readFile(root.path + doc + "/" + picture), readFile(sourceDir + "/docs/" + picture)) << picture;

    EXPECT_EQ(readFile(root.path + doc + "/copyright"), readFile(sourceDir + "/debian/copyright"));
    EXPECT_EQ(gunzipped(root.path + "/usr/share/man/man1/kudomatic.1.gz"), readFile(sourceDir + "/man/kudomatic.1"));
    EXPECT_EQ(readme.ends_with(".gz") ? gunzipped(root.path + readme) : readFile(root.path + readme), guide);
    EXPECT_EQ(gunzipped(root.path + newsFile), news);
    std::string service = readFile(root.path + unitDir + "kudomatic@.service");
    EXPECT_NE(service.find("\nExecStart=/usr/bin/kudomatic\n"), std::string::npos) << service;
    EXPECT_EQ(readFile(root.path + unitDir + "kudomatic@.timer"), readFile(sourceDir + "/systemd/kudomatic@.timer"));
    EXPECT_EQ(gunzipped(root.path + doc + "/changelog.gz"), readFile(sourceDir + "/debian/changelog"));
    for (const std::string& example : exampleSources())
        EXPECT_EQ(readFile(root.path + doc + "/examples/" + example), readFile(exampleSource(example))) << example;
    EXPECT_EQ(readFile(root.path + doc + "/examples/USERS.DAT"), readFile(buildDir + "/sample-board/USERS.DAT"));
}

// The units are templates: installing, upgrading or removing the package
// enables, starts or stops nothing, so it has no maintainer script at all
// (dh_installsystemd writes none for a template).
TEST(Package, EnablesAndStartsNothing) {
    PACKAGE_OR_SKIP(package);
    ScratchDir control;
    CommandResult unpacked = runCommand("dpkg-deb -e " + shellQuote(package) + " " + shellQuote(control.path));
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    EXPECT_EQ(fileNames(control.path), (std::vector<std::string>{"control", "md5sums"}));
}

// The program reads files that other software writes: it is built with the
// stack protector, the checking variants of the C library's functions and
// read-only relocations bound at start.
TEST(Package, ProgramIsBuiltHardened) {
    PACKAGE_OR_SKIP(package);
    ScratchDir root;
    unpack(package, root.path);
    ASSERT_FALSE(HasFailure());
    std::string program = shellQuote(root.file("usr/bin/kudomatic"));
    CommandResult dynamic = runCommand("readelf -dW " + program);
    CommandResult segments = runCommand("readelf -lW " + program);
    CommandResult symbols = runCommand("readelf --dyn-syms -W " + program);
    ASSERT_EQ(dynamic.status | segments.status | symbols.status, 0) << dynamic.output << symbols.output;
    EXPECT_NE(dynamic.output.find("BIND_NOW"), std::string::npos) << dynamic.output;
    EXPECT_NE(dynamic.output.find("PIE"), std::string::npos) << dynamic.output;
    EXPECT_NE(segments.output.find("GNU_RELRO"), std::string::npos) << segments.output;
    EXPECT_NE(symbols.output.find("__stack_chk_fail"), std::string::npos);
    EXPECT_NE(symbols.output.find("_chk@"), std::string::npos) << "no fortified C library call";
}

// hardening-check's every line. Two of its lines can say no more than the
// build allows: stack-clash probes appear only in functions with frames of a
// page or more, which the program may not have ("unknown": that the flag
// was given is checked on the built program, ProgramIsBuiltWith...); and the
// control-flow marking reaches the program only when the C library's own
// start files carry it, which Debian 12's do not: then that line is not
// asked for.
TEST(Package, HardeningCheckPassesEveryLine) {
    PACKAGE_OR_SKIP(package);
    if (runCommand("command -v hardening-check").status != 0) GTEST_SKIP() << "hardening-check is not installed";
    ScratchDir root;
    unpack(package, root.path);
    ASSERT_FALSE(HasFailure());
    CommandResult startFiles = runCommand("readelf -nW \"$(c++ -print-file-name=Scrt1.o)\"");
    bool markedStart = startFiles.output.find("IBT, SHSTK") != std::string::npos;
    CommandResult check = runCommand("hardening-check " + std::string(markedStart ? "" : "--nocfprotection ") +
                                     shellQuote(root.file("usr/bin/kudomatic")) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    std::istringstream lines(check.output);
    std::string line;
    std::getline(lines, line);  // the program's name
    int checks = 0;
    for (; std::getline(lines, line); ++checks) {
        if (line.starts_with(" Stack clash protection: unknown, no -fstack-clash-protection instructions found"))
            continue;
        if (!markedStart && line.starts_with(" Control flow integrity:")) continue;
        EXPECT_TRUE(line.ends_with(": yes") || line.find(": yes ") != std::string::npos) << line;
    }
    EXPECT_GE(checks, 7) << check.output;
}

// The package's own test as Debian runs it (debian/tests), on the unpacked
// package instead of an installed one.
TEST(Package, AutopkgtestPassesOnTheUnpackedPackage) {
    PACKAGE_OR_SKIP(package);
    ScratchDir root;
    unpack(package, root.path);
    ASSERT_FALSE(HasFailure());
    CommandResult test = runCommand("KUDOMATIC_ROOT=" + shellQuote(root.path) + " " +
                                    shellQuote(sourceDir + "/debian/tests/sample-board") + " </dev/null 2>&1");
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_EQ(test.output, "sample-board: both bulletins as expected\n");

    // It finds a fault: a sample board whose level finds other users.
    std::string config = root.file("usr/share/doc/kudomatic/examples/kudomat.cfg");
    std::string bytes = readFile(config);
    size_t at = bytes.find("\r\n20\r\n");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 6, "\r\n10\r\n");
    writeFile(config, bytes);
    test = runCommand("KUDOMATIC_ROOT=" + shellQuote(root.path) + " " +
                      shellQuote(sourceDir + "/debian/tests/sample-board") + " </dev/null 2>&1");
    EXPECT_NE(test.status, 0) << test.output;
    EXPECT_NE(test.output.find("the MONO bulletin differs"), std::string::npos) << test.output;
}

// Any error or warning fails, and so do the notes that mean a hardening
// flag or a strip was missed.
TEST(Package, LintianFindsNoErrorOrWarning) {
    PACKAGE_OR_SKIP(package);
    if (runCommand("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed";
    std::string changes = package.substr(0, package.size() - 4) + ".changes";
    CommandResult lintian = runCommand("lintian -I --pedantic " + shellQuote(changes) + " 2>&1");
    std::istringstream lines(lintian.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
        for (const char* tag : {"hardening-no-", "binary-has-unneeded-section", "uncompressed-manual-page"})
            EXPECT_EQ(line.find(tag), std::string::npos) << line;
    }
    EXPECT_EQ(lintian.status, 0) << lintian.output;
}

// The source package as a sponsor uploads it, made by dpkg-source from a
// copy of the tree as a fresh clone holds it: lintian, with every tag it
// knows, says nothing of it beyond the overrides in debian/source.
TEST(Package, LintianSaysNothingOfTheSourcePackageBeyondItsOverrides) {
    for (const char* tool : {"lintian", "dpkg-source"})
        if (runCommand(std::string("command -v ") + tool).status != 0) GTEST_SKIP() << tool << " is not installed";
    ScratchDir scratch;
    std::string tree = scratch.file("kudomatic-" KUDOMATIC_VERSION);
    fs::create_directory(tree);
    CommandResult made =
        runCommand("tar -C " + shellQuote(sourceDir) + " --exclude=./.git --exclude='./build*' -cf - . | tar -C " +
                   shellQuote(tree) + " -xf - && cd " + shellQuote(scratch.path) + " && dpkg-source -b " +
                   shellQuote(fs::path(tree).filename().string()) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    CommandResult lintian = runCommand("lintian -I -E --pedantic " +
                                       shellQuote(scratch.file("kudomatic_" KUDOMATIC_VERSION ".dsc")) + " 2>&1");
    std::istringstream lines(lintian.output);
    for (std::string line; std::getline(lines, line);)
        if (line != "running with root privileges is not recommended!") ADD_FAILURE() << line;
    EXPECT_EQ(lintian.status, 0) << lintian.output;
}

// A board to run in: a configuration and a user file, nothing else.
void makeBoard(const std::string& directory, const std::string& config, const std::string& users) {
    fs::create_directory(directory);
    fs::copy_file(config, directory + "/kudomat.cfg");
    fs::copy_file(users, directory + "/USERS.DAT");
}

int runIn(const std::string& program, const std::string& directory, std::string& finalScreen) {
    ProgramRun run;
    RunOptions options;
    options.program = program;
    options.directory = directory;
    startProgram(run, options);
    int status = waitForExit(run);
    finalScreen = screenText(run.screen);
    return status;
}

TEST(Package, UnpackedProgramRunsOnTheShippedSampleBoard) {
    PACKAGE_OR_SKIP(package);
    ScratchDir scratch;
    unpack(package, scratch.file("root"));
    ASSERT_FALSE(HasFailure());
    // As the examples' README says: a copy of the examples, run where it is.
    std::string shipped = scratch.file("shipped");
    fs::copy(scratch.file("root/usr/share/doc/kudomatic/examples"), shipped, fs::copy_options::recursive);

    std::string screen;
    EXPECT_EQ(runIn(scratch.file("root/usr/bin/kudomatic"), shipped, screen), 0) << screen;
    EXPECT_NE(screen.find("Creating ANSI screen."), std::string::npos) << screen;
    std::string mono = readFile(shipped + "/BULLET8.BBS");
    std::string ansi = readFile(shipped + "/BULLET8.ANS");
    EXPECT_TRUE(mono.ends_with("\r\n \r\n@PAUSE@\r\n"));
    EXPECT_TRUE(ansi.starts_with("\x1b[40m\x1b[2J"));
    EXPECT_FALSE(fileExists(shipped + "/kudomat1.dat"));
    EXPECT_FALSE(fileExists(shipped + "/kudomat2.dat"));

    // The packaged program is the built one: the same board gives the same bulletins.
    std::string built = scratch.file("built");
    makeBoard(built, sourceDir + "/examples/board/kudomat.cfg", buildDir + "/sample-board/USERS.DAT");
    EXPECT_EQ(runIn(KUDOMATIC_BINARY, built, screen), 0) << screen;
    EXPECT_EQ(readFile(built + "/BULLET8.BBS"), mono);
    EXPECT_EQ(readFile(built + "/BULLET8.ANS"), ansi);
}

}  // namespace
