// The README's board-event script and cron line, run as printed (only the
// board's directory and the program's path are this test's own) with a
// stand-in for logger(1): a failed run logs its cause whole, however long,
// and a good one logs nothing; the script ends with the program's status;
// the cron job's log ends with the whole cause and the run's exit status.
// The manual page prints the same script. Every cron line the documents
// print says whose crontab it belongs in, and root's runs the whole job as
// the board's user: run as root in another user's directory full of links
// that user planted, it changes no file of root's; nor does any mend the
// guide gives root for the board's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/bulletin_board.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"
#include "support/user_process.h"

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

// The manual page's text with the escapes its examples use read as man shows them.
std::string manualPageText() {
    std::string roff = readFile(source + "/man/kudomatic.1"), text;
    const std::pair<std::string, std::string> escapes[] = {{"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}};
    for (size_t i = 0; i < roff.size();) {
        bool escaped = false;
        for (const auto& [escape, shown] : escapes)
            if (roff.compare(i, escape.size(), escape) == 0) {
                text += shown;
                i += escape.size();
                escaped = true;
                break;
            }
        if (!escaped) text += roff[i++];
    }
    return text;
}

// The example of the manual page that starts with "#!/bin/sh".
std::string manualPageScript() {
    std::string page = manualPageText();
    size_t at = page.find(".EX\n#!/bin/sh\n");
    if (at == std::string::npos) return "";
    at += 4;
    return page.substr(at, page.find(".EE\n", at) - at);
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

// ---- whose crontab each line belongs in ----

struct CronLine {
    std::string document;
    std::string line;     // from its schedule on
    std::string leadsTo;  // the text between the document's previous cron line and this one
};

std::vector<CronLine> cronLines() {
    const std::pair<std::string, std::string> documents[] = {{"README.md", readFile(source + "/README.md")},
                                                             {"docs/guide.md", readFile(source + "/docs/guide.md")},
                                                             {"man/kudomatic.1", manualPageText()}};
    std::vector<CronLine> lines;
    for (const auto& [name, text] : documents) {
        size_t previous = 0;
        for (size_t at = 0; (at = text.find("30 4 * * * ", at)) != std::string::npos; at = text.find('\n', at)) {
            lines.push_back({name, text.substr(at, text.find('\n', at) - at), text.substr(previous, at - previous)});
            previous = at;
        }
    }
    return lines;
}

bool isRoots(const CronLine& cron) { return cron.line.find("runuser -u bbs -- sh -c '") != std::string::npos; }

TEST(Recipes, EveryCronLineSaysWhoseCrontabItBelongsIn) {
    std::vector<CronLine> lines = cronLines();
    for (const char* document : {"README.md", "docs/guide.md", "man/kudomatic.1"}) {
        int board = 0, root = 0;
        for (const CronLine& cron : lines)
            if (cron.document == document) ++(isRoots(cron) ? root : board);
        EXPECT_GE(board, 1) << document << " prints no cron line for the board's user";
        EXPECT_GE(root, 1) << document << " prints no line for root's crontab";
    }
    for (const CronLine& cron : lines) {
        SCOPED_TRACE(cron.document + ": " + cron.line);
        EXPECT_NE(cron.leadsTo.find(isRoots(cron) ? "root's crontab" : "crontab -u bbs"), std::string::npos)
            << "the text before the line does not say whose crontab it belongs in";
        if (!isRoots(cron)) {
            EXPECT_EQ(cron.line.find("runuser"), std::string::npos);
        }
    }
}

// What a file of root's is, to see that nothing changed it.
std::string stateOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return "missing";
    return std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + " " + std::to_string(status.st_mode) +
           " " + readFile(path);
}

// Root's crontab line run as cron runs it (sh -c, cron's search path with the
// program put first), the board's user kudotest and its directory the test's.
TEST(Recipes, RootsCronLinesChangeNoFileOfRootsWhateverTheBoardsUserPlanted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: root's crontab line is what is tried";
    if (::access("/usr/sbin/runuser", X_OK) != 0) GTEST_SKIP() << "needs runuser (util-linux), which the line runs";
    SystemUser owner;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", owner);
    // Every name the line and the run write in the board's directory.
    const std::vector<std::string> written = {"kudomatic.log", "BULLET8.BBS",  "BULLET8.ANS",
                                              "kudomat1.dat",  "kudomat2.dat", "kudomat.lck"};
    int tried = 0;
    for (const CronLine& cron : cronLines()) {
        if (!isRoots(cron)) continue;
        for (bool planted : {false, true}) {
            SCOPED_TRACE(cron.document + (planted ? ", every name planted: " : ": ") + cron.line);
            ScratchDir board, bin, roots;
            ASSERT_EQ(::chmod(bin.path.c_str(), 0755), 0);
            ASSERT_EQ(::symlink(KUDOMATIC_BINARY, bin.file("kudomatic").c_str()), 0);
            writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
            writeFile(board.file("USERS.DAT"), userFileBytes({{"ANN", "ROME", 20}}));
            for (const char* name : {"kudomat.cfg", "USERS.DAT", ""})
                ASSERT_EQ(::chown(board.file(name).c_str(), owner.uid, owner.gid), 0) << name;
            std::vector<std::pair<std::string, std::string>> rootsFiles;  // and what each was
            if (planted)
                for (const std::string& name : written) {
                    writeFile(roots.file(name), "root's own " + name + "\n");
                    rootsFiles.push_back({roots.file(name), stateOf(roots.file(name))});
                    ASSERT_EQ(::symlink(roots.file(name).c_str(), board.file(name).c_str()), 0);
                    ASSERT_EQ(::lchown(board.file(name).c_str(), owner.uid, owner.gid), 0);
                }
            std::string line = cron.line.substr(std::string("30 4 * * * ").size());
            const std::pair<std::string, std::string> ours[] = {{"/srv/bbs/kudomatic", board.path},
                                                                {"runuser -u bbs ", "runuser -u kudotest "},
                                                                {"/usr/local/bin/kudomatic", bin.file("kudomatic")},
                                                                {"/usr/bin/kudomatic", bin.file("kudomatic")}};
            for (const auto& [printed, path] : ours)
                if (size_t at = line.find(printed); at != std::string::npos) line.replace(at, printed.size(), path);
            runCommand("env -i PATH=" + shellQuote(bin.path) + ":/usr/bin:/bin HOME=/root LOGNAME=root SHELL=/bin/sh " +
                       "/bin/sh -c " + shellQuote(line) + " </dev/null");
            for (const auto& [path, was] : rootsFiles) EXPECT_EQ(stateOf(path), was) << path;
            EXPECT_EQ(fileNames(roots.path).size(), rootsFiles.size()) << "a file made among root's";
            for (const std::string& name : fileNames(board.path)) {
                struct stat status {};
                ASSERT_EQ(::lstat(board.file(name).c_str(), &status), 0);
                EXPECT_EQ(status.st_uid, owner.uid) << name << " in the board's directory is not the board user's";
            }
            if (!planted) {
                std::string log = readFile(board.file("kudomatic.log"));
                EXPECT_TRUE(log.ends_with("\nexit 0\n")) << log;
                EXPECT_TRUE(fileExists(board.file("BULLET8.BBS")));
            }
        }
        ++tried;
    }
    EXPECT_EQ(tried, 3) << "a line for root's crontab in each of the README, the guide and the manual page";
}

// The commands the guide gives root to mend the board's files: the lines of
// its ```sh root blocks and the commands in `...` that change or remove a
// file under /srv/bbs.
std::vector<std::string> rootsMends() {
    std::string guide = readFile(source + "/docs/guide.md"), texts;
    for (size_t at = 0; (at = guide.find("```sh root\n", at)) != std::string::npos;) {
        at += 11;
        texts += guide.substr(at, guide.find("```", at) - at);
    }
    for (size_t at = 0; (at = guide.find('`', at)) != std::string::npos;) {
        size_t end = guide.find('`', at + 1);
        if (end == std::string::npos) break;
        texts += guide.substr(at + 1, end - at - 1) + "\n";
        at = end + 1;
    }
    std::vector<std::string> mends;
    std::istringstream lines(texts);
    for (std::string line; std::getline(lines, line);)
        for (const char* command : {"chown ", "chgrp ", "chmod ", "rm "})
            if (line.starts_with(command) && line.find("/srv/bbs") != std::string::npos) mends.push_back(line);
    return mends;
}

TEST(Recipes, RootsMendsOfTheBoardsFilesChangeNoFileOfRootsWhateverTheBoardsUserPlanted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: root's mends in another user's directory are what is tried";
    SystemUser owner;
    SKIP_WITHOUT_SYSTEM_USER("kudotest", owner);
    // Every name of the board's that the guide's mends name.
    const std::vector<std::string> planted = {"USERS.DAT",
                                              "kudomatic/BULLET8.BBS",
                                              "kudomatic/BULLET8.ANS",
                                              "kudomatic/kudomat.cfg",
                                              "kudomatic/kudomatic.log",
                                              "kudomatic/kudomat.lck"};
    std::vector<std::string> mends = rootsMends();
    EXPECT_GE(mends.size(), 4u) << "the guide gives root fewer mends than it did";
    for (const std::string& mend : mends) {
        SCOPED_TRACE(mend);
        ScratchDir board, roots;
        ASSERT_EQ(::mkdir(board.file("kudomatic").c_str(), 0755), 0);
        for (const char* name : {"", "kudomatic"})
            ASSERT_EQ(::chown(board.file(name).c_str(), owner.uid, owner.gid), 0);
        std::vector<std::pair<std::string, std::string>> rootsFiles;
        for (size_t i = 0; i < planted.size(); ++i) {
            std::string victim = roots.file("root" + std::to_string(i));
            writeFile(victim, "root's own " + planted[i] + "\n");
            ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
            rootsFiles.push_back({victim, stateOf(victim)});
            ASSERT_EQ(::symlink(victim.c_str(), board.file(planted[i]).c_str()), 0);
            ASSERT_EQ(::lchown(board.file(planted[i]).c_str(), owner.uid, owner.gid), 0);
        }
        std::string command = mend;
        const std::pair<std::string, std::string> ours[] = {{"/srv/bbs", board.path}, {"bbs:", "kudotest:"}};
        for (const auto& [printed, path] : ours)
            for (size_t at = 0; (at = command.find(printed, at)) != std::string::npos; at += path.size())
                command.replace(at, printed.size(), path);
        runCommand(command + " 2>&1");
        for (const auto& [path, was] : rootsFiles) EXPECT_EQ(stateOf(path), was) << path;
    }
}

}  // namespace
