// The README's board-event script and cron line, run as printed (only the
// board's directory and the program's path are this test's own) with a
// stand-in for logger(1): a failed run logs its cause whole, however long,
// and a good one logs nothing; the script ends with the program's status;
// the cron job's log ends with the whole cause and the run's exit status.
// The manual page prints the same script.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/bulletin_board.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

const std::string source = KUDOMATIC_SOURCE_DIR;
const std::string printedBoard = "/srv/bbs/kudomatic";

// The indented block that follows the README's line introducing it.
std::string readmeScript() {
    std::string readme = readFile(source + "/README.md");
    size_t at = readme.find("From a board event, as a script the board's event scheduler runs:\n\n");
    if (at == std::string::npos) return "";
    at = readme.find("\n\n", at) + 2;
    std::string script;
    while (readme.compare(at, 4, "    ") == 0) {
        size_t end = readme.find('\n', at);
        script += readme.substr(at + 4, end + 1 - at - 4);
        at = end + 1;
    }
    return script;
}

// The example of the manual page that starts with "#!/bin/sh", as man shows it.
std::string manualPageScript() {
    std::string page = readFile(source + "/man/kudomatic.1");
    size_t at = page.find(".EX\n#!/bin/sh\n");
    if (at == std::string::npos) return "";
    at += 4;
    std::string roff = page.substr(at, page.find(".EE\n", at) - at), text;
    for (size_t i = 0; i < roff.size(); ++i) {
        if (roff.compare(i, 2, "\\-") == 0) {
            text += '-';
            ++i;
        } else if (roff.compare(i, 2, "\\e") == 0) {
            text += '\\';
            ++i;
        } else {
            text += roff[i];
        }
    }
    return text;
}

struct Result {
    int status;
    std::string logged;  // what logger was asked to log, one call a line
};

// Runs the script on a board with the given kudomat.cfg: the program and the
// logger stand-in found on the search path, as on the SysOp's machine.
Result runRecipe(const ScratchDir& scratch, const BoardConfig& config) {
    std::string board = scratch.file("board"), bin = scratch.file("bin");
    runCommand("mkdir -p " + shellQuote(board) + " " + shellQuote(bin) + " && ln -s " + shellQuote(KUDOMATIC_BINARY) +
               " " + shellQuote(bin + "/kudomatic"));
    writeFile(bin + "/logger", "#!/bin/sh\nprintf '%s\\n' \"$*\" >>" + shellQuote(scratch.file("logged")) + "\n");
    runCommand("chmod +x " + shellQuote(bin + "/logger"));
    writeFile(board + "/kudomat.cfg", configBytes(config));
    writeFile(board + "/USERS.DAT", userFileBytes({{"ANN", "ROME", 20}}));
    std::string script = readmeScript();
    size_t at = script.find(printedBoard);
    if (at != std::string::npos) script.replace(at, printedBoard.size(), board);
    writeFile(scratch.file("event.sh"), script);
    CommandResult run =
        runCommand("PATH=" + shellQuote(bin) + ":/usr/bin:/bin sh " + shellQuote(scratch.file("event.sh")));
    EXPECT_EQ(run.output, "") << "the script writes nothing itself";
    return {run.status, fileExists(scratch.file("logged")) ? readFile(scratch.file("logged")) : ""};
}

// The README's crontab line without its schedule.
std::string readmeCronCommand() {
    std::string readme = readFile(source + "/README.md");
    const std::string schedule = "    30 4 * * * ";
    size_t at = readme.find(schedule);
    if (at == std::string::npos) return "";
    at += schedule.size();
    return readme.substr(at, readme.find('\n', at) - at);
}

TEST(Recipes, TheCronJobsLogEndsWithTheWholeCauseAndTheStatus) {
    ScratchDir board;
    BoardConfig config;
    config.userFilePath = "a-directory-whose-name-alone-is-longer-than-half-of-a-screen-row/USERS.DAT";
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    std::string command = readmeCronCommand();
    const std::pair<std::string, std::string> ours[] = {{printedBoard, board.path},
                                                        {"/usr/local/bin/kudomatic", KUDOMATIC_BINARY}};
    for (const auto& [printed, path] : ours) {
        size_t at = command.find(printed);
        ASSERT_NE(at, std::string::npos) << printed << " is not in the cron line: " << command;
        command.replace(at, printed.size(), shellQuote(path));
    }
    CommandResult run = runCommand(command);
    EXPECT_EQ(run.status, 0) << "the status is logged, not mailed";
    EXPECT_EQ(run.output, "") << "cron mails nothing";
    std::string log = readFile(board.file("kudomatic.log"));
    std::string cause = "Cannot open user file " + config.userFilePath + ": No such file or directory";
    EXPECT_TRUE(log.ends_with("\nkudomatic: " + cause + "\nexit 1\n")) << log;
    EXPECT_NE(log.find("ERROR: Please check KUDOMAT.CFG"), std::string::npos) << "the final screen before it";
}

TEST(Recipes, TheReadmeAndTheManualPagePrintTheSameScript) {
    std::string script = readmeScript();
    ASSERT_NE(script.find("#!/bin/sh\n"), std::string::npos) << "the README's board event is not where it was";
    EXPECT_NE(script.find("cd " + printedBoard + " "), std::string::npos);
    EXPECT_EQ(manualPageScript(), script);
}

TEST(Recipes, AFailedRunLogsItsWholeCause) {
    ScratchDir scratch;
    BoardConfig config;
    config.userFilePath = "a-directory-whose-name-alone-is-longer-than-half-of-a-screen-row/USERS.DAT";
    Result result = runRecipe(scratch, config);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.logged, "-t kudomatic run failed: kudomatic: Cannot open user file " + config.userFilePath +
                                 ": No such file or directory\n");
    EXPECT_NE(readFile(scratch.file("board/last-run.txt")).find("ERROR: Please check KUDOMAT.CFG"), std::string::npos);
}

TEST(Recipes, AGoodRunLogsNothing) {
    ScratchDir scratch;
    Result result = runRecipe(scratch, BoardConfig{});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.logged, "");
    EXPECT_EQ(readFile(scratch.file("board/last-error.txt")), "");
    EXPECT_TRUE(fileExists(scratch.file("board/BULLET8.BBS")));
}

}  // namespace
