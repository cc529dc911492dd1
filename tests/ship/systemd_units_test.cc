// The systemd units: systemd-analyze verifies the timer and the service for
// one board (the instance names the board's directory), with the program
// where an install would put it taken to be the one built here, and rates
// the service's sandbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

const std::string units = std::string(KUDOMATIC_SOURCE_DIR) + "/systemd/";
const std::string installedProgram = "@KUDOMATIC_PROGRAM@";  // filled in at install time

std::string withProgramAt(std::string unit, const std::string& program) {
    for (size_t at; (at = unit.find(installedProgram)) != std::string::npos;)
        unit.replace(at, installedProgram.size(), program);
    return unit;
}

TEST(SystemdUnits, TimerAndServiceVerifyForABoard) {
    if (runCommand("command -v systemd-analyze").status != 0) GTEST_SKIP() << "systemd-analyze is not installed";
    ScratchDir scratch;
    std::string service = readFile(units + "kudomatic@.service.in");
    EXPECT_NE(service.find("\nExecStart=" + installedProgram + "\n"), std::string::npos) << "where an install puts it";
    writeFile(scratch.file("kudomatic@.service"), withProgramAt(service, KUDOMATIC_BINARY));
    writeFile(scratch.file("kudomatic@.timer"), readFile(units + "kudomatic@.timer"));
    // Documentation=man:kudomatic(1) is looked up too: the page from the source.
    std::filesystem::create_directories(scratch.file("man/man1"));
    std::filesystem::copy_file(std::string(KUDOMATIC_SOURCE_DIR) + "/man/kudomatic.1",
                               scratch.file("man/man1/kudomatic.1"));

    CommandResult instance = runCommand("systemd-escape --path /srv/bbs/kudomatic");
    ASSERT_EQ(instance.status, 0) << instance.output;
    ASSERT_EQ(instance.output, "srv-bbs-kudomatic\n");
    CommandResult verify =
        runCommand("cd " + shellQuote(scratch.path) + " && MANPATH=" + shellQuote(scratch.file("man")) +
                   " systemd-analyze verify ./kudomatic@srv-bbs-kudomatic.timer"
                   " ./kudomatic@srv-bbs-kudomatic.service 2>&1");
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_EQ(verify.output, "") << "every line systemd-analyze prints is a fault it found";
}

// A fault it must find, so that the check above cannot pass by finding none:
// a directory that is not the instance's.
TEST(SystemdUnits, VerifyFindsAFaultyService) {
    if (runCommand("command -v systemd-analyze").status != 0) GTEST_SKIP() << "systemd-analyze is not installed";
    ScratchDir scratch;
    std::string service = withProgramAt(readFile(units + "kudomatic@.service.in"), KUDOMATIC_BINARY);
    size_t at = service.find("WorkingDirectory=%f");
    ASSERT_NE(at, std::string::npos);
    service.replace(at, 19, "WorkingDirectory=%I");
    writeFile(scratch.file("kudomatic@.service"), service);
    CommandResult verify = runCommand("cd " + shellQuote(scratch.path) +
                                      " && systemd-analyze verify --man=no ./kudomatic@srv-bbs-kudomatic.service 2>&1");
    EXPECT_NE(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("WorkingDirectory"), std::string::npos) << verify.output;
}

// The service may read the user file and write in the board's directory and
// nothing else: systemd-analyze's exposure of the sandbox (0 the least, 10
// the most) stays at 2.0 or lower.
TEST(SystemdUnits, ServiceIsSandboxed) {
    if (runCommand("command -v systemd-analyze").status != 0) GTEST_SKIP() << "systemd-analyze is not installed";
    ScratchDir scratch;
    writeFile(scratch.file("kudomatic@.service"),
              withProgramAt(readFile(units + "kudomatic@.service.in"), KUDOMATIC_BINARY));
    CommandResult rating = runCommand("cd " + shellQuote(scratch.path) +
                                      " && systemd-analyze security --offline=true --no-pager"
                                      " ./kudomatic@srv-bbs-kudomatic.service 2>&1");
    ASSERT_EQ(rating.status, 0) << rating.output;
    const std::string overall = "Overall exposure level for kudomatic@srv-bbs-kudomatic.service: ";
    size_t at = rating.output.find(overall);
    ASSERT_NE(at, std::string::npos) << rating.output;
    double exposure = std::stod(rating.output.substr(at + overall.size()));
    EXPECT_LE(exposure, 2.0) << rating.output;
    // What the run needs stays allowed: its directory writable, fchown(2) for a bulletin's group.
    std::string service = readFile(units + "kudomatic@.service.in");
    EXPECT_NE(service.find("\nReadWritePaths=%f\n"), std::string::npos);
    EXPECT_NE(service.find("\nProtectSystem=strict\n"), std::string::npos);
    EXPECT_EQ(service.find("@chown"), std::string::npos);
    EXPECT_EQ(service.find("~@privileged"), std::string::npos) << "it holds chown";
}

// The root drop-in as the README prints it (an indented block), the same
// in the guide (indented) and the manual page (an example).
const std::string rootDropIn = "[Service]\nUser=root\nCapabilityBoundingSet=CAP_SETUID CAP_SETGID\n";

std::string indented(const std::string& text) {
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines += "    " + line + "\n";
    return lines;
}

// Every system call of a set of systemd's (@system-service…), its sets within it opened too.
void addSyscallsOf(const std::string& set, std::set<std::string>& calls, std::set<std::string>& seen) {
    if (!seen.insert(set).second) return;
    CommandResult listing = runCommand("systemd-analyze syscall-filter --no-pager " + shellQuote(set) + " 2>&1");
    EXPECT_EQ(listing.status, 0) << listing.output;
    std::istringstream lines(listing.output);
    std::string line;
    std::getline(lines, line);  // the set's own name
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        if (word[0] == '@') addSyscallsOf(word, calls, seen);
        else calls.insert(word);
    }
}

// The system calls that the unit's SystemCallFilter= lines allow, in order:
// the first line an allow list, "~" lines taking sets away.
std::set<std::string> allowedSyscalls(const std::string& unit) {
    std::set<std::string> allowed;
    std::istringstream lines(unit);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SystemCallFilter=", 0) != 0) continue;
        std::string value = line.substr(17);
        bool away = !value.empty() && value[0] == '~';
        std::istringstream words(away ? value.substr(1) : value);
        for (std::string word; words >> word;) {
            std::set<std::string> calls, seen;
            if (word[0] == '@') addSyscallsOf(word, calls, seen);
            else calls.insert(word);
            for (const std::string& call : calls) away ? (void)allowed.erase(call) : (void)allowed.insert(call);
        }
    }
    return allowed;
}

// Run as root, the program first becomes the board directory's owner: the
// documents' drop-in gives the service just the capabilities that takes, the
// service's system call filter lets those calls through, and the service as
// root still verifies and stays at 2.0 or lower.
TEST(SystemdUnits, TheRootDropInAllowsBecomingTheDirectorysOwnerAndNoMore) {
    if (runCommand("command -v systemd-analyze").status != 0) GTEST_SKIP() << "systemd-analyze is not installed";
    EXPECT_NE(readFile(std::string(KUDOMATIC_SOURCE_DIR) + "/README.md").find("\n\n" + indented(rootDropIn) + "\n"),
              std::string::npos);
    // The guide writes it from a heredoc.
    EXPECT_NE(readFile(std::string(KUDOMATIC_SOURCE_DIR) + "/docs/guide.md").find("<<'EOF'\n" + rootDropIn + "EOF\n"),
              std::string::npos);
    EXPECT_NE(readFile(std::string(KUDOMATIC_SOURCE_DIR) + "/man/kudomatic.1").find(".EX\n" + rootDropIn + ".EE\n"),
              std::string::npos);

    ScratchDir scratch;
    std::string service = withProgramAt(readFile(units + "kudomatic@.service.in"), KUDOMATIC_BINARY);
    // The unit ends in its [Service] section: the drop-in's lines go on from there.
    ASSERT_EQ(service.find("\n[", service.rfind("\n[Service]\n") + 1), std::string::npos);
    service += rootDropIn.substr(std::string("[Service]\n").size());
    writeFile(scratch.file("kudomatic@.service"), service);
    std::set<std::string> allowed = allowedSyscalls(service);
    for (const char* call : {"setgroups", "setresgid", "setresuid", "getresuid", "getresgid", "fchown"})
        EXPECT_TRUE(allowed.count(call)) << call << " is filtered out";

    CommandResult verify = runCommand("cd " + shellQuote(scratch.path) +
                                      " && systemd-analyze verify --man=no ./kudomatic@srv-bbs-kudomatic.service 2>&1");
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_EQ(verify.output, "");
    CommandResult rating = runCommand("cd " + shellQuote(scratch.path) +
                                      " && systemd-analyze security --offline=true --no-pager"
                                      " ./kudomatic@srv-bbs-kudomatic.service 2>&1");
    ASSERT_EQ(rating.status, 0) << rating.output;
    const std::string overall = "Overall exposure level for kudomatic@srv-bbs-kudomatic.service: ";
    size_t at = rating.output.find(overall);
    ASSERT_NE(at, std::string::npos) << rating.output;
    EXPECT_LE(std::stod(rating.output.substr(at + overall.size())), 2.0) << rating.output;
    EXPECT_NE(rating.output.find("Service runs as root user"), std::string::npos) << "the drop-in was applied";
}

}  // namespace
