// `make package`: the Debian package CPack makes from the built tree, taken
// apart with dpkg-deb as a SysOp's machine would install it, and the program
// inside it run on the sample board it ships.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/program_run.h"
#include "harness/scratch_dir.h"
#include "harness/shell_command.h"

namespace {

namespace fs = std::filesystem;

const std::string buildDir = KUDOMATIC_BUILD_DIR;

// Builds the package into scratch/out and unpacks it into scratch/root;
// returns the package's path.
std::string buildAndUnpack(const ScratchDir& scratch) {
    CommandResult build = runCommand("cpack --config " + shellQuote(buildDir + "/CPackConfig.cmake") + " -B " +
                                     shellQuote(scratch.file("out")));
    EXPECT_EQ(build.status, 0) << build.output;
    std::string package;
    for (auto& entry : fs::directory_iterator(scratch.file("out")))
        if (entry.path().extension() == ".deb") package = entry.path().string();
    EXPECT_NE(package, "") << build.output;
    CommandResult unpack = runCommand("dpkg-deb -x " + shellQuote(package) + " " + shellQuote(scratch.file("root")));
    EXPECT_EQ(unpack.status, 0) << unpack.output;
    return package;
}

std::string controlField(const std::string& package, const std::string& field) {
    CommandResult value = runCommand("dpkg-deb -f " + shellQuote(package) + " " + field);
    EXPECT_EQ(value.status, 0) << value.output;
    return value.output;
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

TEST(Package, HoldsTheShippedFilesUnderUsr) {
    ScratchDir scratch;
    std::string package = buildAndUnpack(scratch);
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(controlField(package, "Package"), "kudomatic\n");
    EXPECT_EQ(controlField(package, "Section"), "utils\n");
    EXPECT_NE(controlField(package, "Maintainer"), "\n");
    EXPECT_NE(controlField(package, "Description").find("TriBBS"), std::string::npos);
    // Computed from the program itself: the C library at least, nothing of the tests.
    std::string depends = controlField(package, "Depends");
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    EXPECT_EQ(depends.find("vterm"), std::string::npos) << depends;
    EXPECT_EQ(depends.find("gtest"), std::string::npos) << depends;

    std::string root = scratch.file("root");
    for (const char* shipped : {"/usr/bin/kudomatic", "/usr/share/man/man1/kudomatic.1",
                                "/usr/share/doc/kudomatic/copyright", "/usr/share/doc/kudomatic/examples/kudomat.cfg",
                                "/usr/share/doc/kudomatic/examples/USERS.DAT"})
        EXPECT_TRUE(fileExists(root + shipped)) << shipped;
    EXPECT_EQ(readFile(root + "/usr/share/doc/kudomatic/copyright"),
              readFile(std::string(KUDOMATIC_SOURCE_DIR) + "/debian/copyright"));
}

TEST(Package, UnpackedProgramRunsOnTheShippedSampleBoard) {
    ScratchDir scratch;
    buildAndUnpack(scratch);
    ASSERT_FALSE(HasFailure());
    std::string examples = scratch.file("root/usr/share/doc/kudomatic/examples");
    std::string shipped = scratch.file("shipped");
    makeBoard(shipped, examples + "/kudomat.cfg", examples + "/USERS.DAT");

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
    makeBoard(built, std::string(KUDOMATIC_SOURCE_DIR) + "/examples/board/kudomat.cfg",
              buildDir + "/sample-board/USERS.DAT");
    EXPECT_EQ(runIn(KUDOMATIC_BINARY, built, screen), 0) << screen;
    EXPECT_EQ(readFile(built + "/BULLET8.BBS"), mono);
    EXPECT_EQ(readFile(built + "/BULLET8.ANS"), ansi);
}

}  // namespace
