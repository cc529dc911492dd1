// The SysOp's guide (docs/guide.md, the package's README) run as a SysOp
// follows it: every ```sh block, in the order printed, as written but for
// the board's place (/srv/bbs), the installed files' (/usr) and the home
// directory, all in a scratch root where the program is installed from this
// build. Blocks marked ```sh root are root's: the commands that only root
// may run there (useradd, chown, chgrp, crontab) stand in, noting what they
// were asked and refusing a path that is not there, and the lines given to
// crontab are run as cron runs them. The ```crontab line, for root's
// crontab, must run that same job as the board's user. Blocks marked
// ```sh systemd need a real systemd (make service-check runs them): here
// they must be plain commands on the guide's one board, and they run with
// /etc/systemd/system in the scratch root and systemctl and journalctl
// standing in, so that the installed units with the drop-ins they leave are
// verified by systemd-analyze.
// Where a block mends a fault, the fault is made first, and what the guide
// says the program then says is checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bulletin_board.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

namespace fs = std::filesystem;

const std::string source = KUDOMATIC_SOURCE_DIR;

struct Block {
    std::string info;     // what follows the opening ```
    std::string text;     // its lines, each ended by a line feed
    std::string section;  // the "## " heading it stands under
};

std::vector<Block> blocksOf(const std::string& markdown) {
    std::vector<Block> blocks;
    std::istringstream lines(markdown);
    std::string line, section;
    Block* open = nullptr;
    while (std::getline(lines, line)) {
        if (open == nullptr && line.starts_with("## ")) section = line.substr(3);
        if (line.starts_with("```")) {
            if (open != nullptr) {
                open = nullptr;
            } else {
                blocks.push_back({line.substr(3), "", section});
                open = &blocks.back();
            }
        } else if (open != nullptr) {
            open->text += line + "\n";
        }
    }
    EXPECT_EQ(open, nullptr) << "a block is not closed";
    return blocks;
}

std::string replaced(std::string text, const std::string& printed, const std::string& ours) {
    for (size_t at = 0; (at = text.find(printed, at)) != std::string::npos; at += ours.size())
        text.replace(at, printed.size(), ours);
    return text;
}

// The guide's places, in a scratch root: the program installed there from
// this build, and the board user's home, which useradd makes.
struct GuideMachine {
    ScratchDir root;
    std::string usr = root.file("usr"), board = root.file("srv/bbs"), home = root.file("home");
    std::string units = root.file("etc/systemd/system"), standIns = root.file("stand-ins");
    std::string installedUnits = usr + "/lib/systemd/system";

    GuideMachine() {
        CommandResult installed =
            runCommand("KUDOMATIC_INSTALL_RECORD=" + shellQuote(root.file("install-record")) + " cmake --install " +
                       shellQuote(KUDOMATIC_BUILD_DIR) + " --prefix " + shellQuote(usr) + " 2>&1");
        EXPECT_EQ(installed.status, 0) << installed.output;
        fs::create_directories(board);
        fs::create_directories(home);
        fs::create_directories(units);
        fs::create_directories(standIns);
        // What each does after noting what it was asked.
        const std::string pathsThere = "for a; do case $a in /*) [ -e \"$a\" ] || exit 1;; esac; done\n";
        const std::string table = shellQuote(root.file("crontab-bbs"));
        const std::pair<std::string, std::string> commands[] = {{"systemctl", ""},
                                                                {"journalctl", ""},
                                                                {"useradd", ""},
                                                                {"chown", pathsThere},
                                                                {"chgrp", pathsThere},
                                                                {"crontab", "case \"$*\" in '-u bbs -') cat >" + table +
                                                                                ";; '-u bbs -l') cat " + table +
                                                                                ";; *) exit 1;; esac\n"}};
        for (const auto& [command, work] : commands) {
            writeFile(standIns + "/" + command,
                      "#!/bin/sh\necho \"" + command + " $*\" >>" + shellQuote(root.file("asked")) + "\n" + work);
            fs::permissions(standIns + "/" + command, fs::perms::owner_all, fs::perm_options::add);
        }
    }

    // The block's paths made this machine's. A path names its file's place
    // in the scratch root, as /srv/bbs does on the SysOp's machine.
    std::string ours(const std::string& text) const {
        std::string mapped = replaced(replaced(text, "/usr/", usr + "/"), "/etc/systemd/system", units);
        return replaced(replaced(mapped, "/srv/bbs", board), "~/", home + "/");
    }

    // A command block, pasted into a fresh shell of the SysOp's (UTF-8); here
    // every command must succeed, unless it is cron's (`stopAtFailure` off).
    CommandResult run(const std::string& commands, const std::string& path, bool stopAtFailure = true) const {
        writeFile(root.file("block.sh"), (stopAtFailure ? "set -e\n" : "") + ours(commands));
        return runCommand("cd " + shellQuote(home) + " && env LC_ALL=C.UTF-8 HOME=" + shellQuote(home) + " PATH=" +
                          shellQuote(path) + " sh " + shellQuote(root.file("block.sh")) + " </dev/null 2>&1");
    }

    std::string shellPath() const { return usr + "/bin:/usr/bin:/bin"; }
    std::string rootsPath() const { return standIns + ":" + shellPath(); }
    std::string asked() const { return fileExists(root.file("asked")) ? readFile(root.file("asked")) : ""; }
    std::string cfg() const { return board + "/kudomatic/kudomat.cfg"; }
};

// kudomat.cfg as a DOS board had it: DOS paths, CR LF, code page 437
// ("é" is byte 130).
const std::string dosConfig =
    "\"Night Owl BBS\"\r\n\"Jane Doe\"\r\n\"C:\\TRIBBS\\MWORK\\USERS.DAT\"\r\n"
    "\"C:\\TRIBBS\\DISPLAY\\BULLET8.BBS\"\r\n\"C:\\TRIBBS\\DISPLAY\\BULLET8.ANS\"\r\n"
    "\"Our members at the sustaining levels\"\r\n\"Merci, caf\x82 members!\"\r\n20\r\n30\r\n0\r\n";

std::string withoutCarriageReturns(const std::string& text) { return replaced(text, "\r", ""); }

// The DOS board's kudomat.cfg with lines 3, 4 and 5 mended as the guide mends them.
std::string mendedDosConfig(const GuideMachine& m) {
    return replaced(replaced(dosConfig, "C:\\TRIBBS\\MWORK\\", m.board + "/"), "C:\\TRIBBS\\DISPLAY\\",
                    m.board + "/kudomatic/");
}

std::string lastLines(const std::string& text, size_t count) {
    size_t at = text.size();
    for (size_t i = 0; i <= count && at > 0; ++i) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

// What the guide's text blocks show of a failed run's log: its last lines.
std::string shownLogEnd(const std::vector<Block>& blocks) {
    for (const Block& block : blocks)
        if (block.info == "text" && block.text.find("exit 1\n") != std::string::npos) return block.text;
    return "";
}

// The command of a crontab's one line: what follows the five fields of the time.
std::string commandOf(const std::string& table) {
    std::istringstream fields(table);
    std::string field, command;
    for (int i = 0; i < 5; ++i) fields >> field;
    std::getline(fields, command);
    return command.substr(command.find_first_not_of(' '));
}

// The board user's cron job run by sh with cron's path, as cron runs it: a
// good night, a failed one that ends the log as the guide shows it, and a
// good one again.
void runCronJob(GuideMachine& machine, const std::string& command, const std::string& shownLogEnd) {
    std::string log = machine.board + "/kudomatic/kudomatic.log";
    CommandResult run = machine.run(command + "\n", "/usr/bin:/bin", false);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "") << "cron mails nothing";
    std::string logged = readFile(log);
    EXPECT_NE(logged.find("Creating ANSI screen."), std::string::npos) << logged;
    EXPECT_TRUE(logged.ends_with("\nexit 0\n")) << logged;
    std::string dated = logged.substr(0, logged.find('\n'));
    EXPECT_NE(dated.find(':'), std::string::npos) << "the run's date and time first: " << dated;
    fs::rename(machine.board + "/USERS.DAT", machine.board + "/users.dat.away");
    machine.run(command + "\n", "/usr/bin:/bin", false);
    fs::rename(machine.board + "/users.dat.away", machine.board + "/USERS.DAT");
    EXPECT_EQ(lastLines(readFile(log), 2), machine.ours(lastLines(shownLogEnd, 2)));
    EXPECT_EQ(machine.run(command + "\n", "/usr/bin:/bin", false).status, 0);
}

// What is done before a block and checked after it, found by a line in it.
struct Step {
    std::string line;
    std::function<void(GuideMachine&)> before;
    std::function<void(GuideMachine&, const CommandResult&)> after;
};

TEST(Guide, EveryCommandBlockWorksAsPrinted) {
    std::vector<Block> blocks = blocksOf(readFile(source + "/docs/guide.md"));
    GuideMachine machine;
    ASSERT_FALSE(HasFailure());
    const std::string dosLogEnd = shownLogEnd(blocks);

    const Step steps[] = {
        {"cp -r /usr/share/doc/kudomatic/examples ~/sample-board", nullptr,
         [](GuideMachine& m, const CommandResult&) {
             EXPECT_EQ(readFile(m.home + "/sample-board/BULLET8.BBS"),
                       readFile(source + "/debian/tests/sample-board.BBS"));
             EXPECT_EQ(readFile(m.home + "/sample-board/BULLET8.ANS"),
                       readFile(source + "/debian/tests/sample-board.ANS"));
         }},
        {"iconv -f CP437 -t UTF-8 BULLET8.ANS", nullptr,
         [](GuideMachine&, const CommandResult& run) {
             EXPECT_NE(run.output.find("Ana Mar\xc3\xad"
                                       "a L\xc3\xb3pez"),
                       std::string::npos)
                 << run.output;
         }},
        {"useradd --system ", nullptr,
         [](GuideMachine& m, const CommandResult&) {
             EXPECT_NE(m.asked().find("--create-home --home-dir " + m.board + " "), std::string::npos) << m.asked();
         }},
        // The board's files, copied from DOS as root.
        {"chown -R bbs: /srv/bbs",
         [](GuideMachine& m) {
             fs::copy_file(m.usr + "/share/doc/kudomatic/examples/USERS.DAT", m.board + "/USERS.DAT");
             writeFile(m.board + "/KUDOMAT.CFG", dosConfig);
         },
         [](GuideMachine& m, const CommandResult&) {
             EXPECT_NE(m.asked().find("chown -R bbs: " + m.board + "\n"), std::string::npos) << m.asked();
         }},
        {"| kudomatic setup", nullptr,
         [](GuideMachine& m, const CommandResult&) {
             EXPECT_NE(readFile(m.cfg()).find("\"" + m.board + "/kudomatic/BULLET8.ANS\"\r\n"), std::string::npos);
             EXPECT_TRUE(fileExists(m.board + "/kudomatic/BULLET8.BBS"));
             EXPECT_TRUE(fileExists(m.board + "/kudomatic/BULLET8.ANS"));
         }},
        // The DOS board's file in the board's directory under its own name,
        // and what the table of failures says the program then says.
        {"cp /srv/bbs/KUDOMAT.CFG kudomat.cfg",
         [](GuideMachine& m) {
             fs::rename(m.cfg(), m.cfg() + ".away");
             fs::copy_file(m.board + "/KUDOMAT.CFG", m.board + "/kudomatic/KUDOMAT.CFG");
             CommandResult failed = m.run("cd /srv/bbs/kudomatic\nkudomatic >/dev/null\n", m.shellPath());
             EXPECT_EQ(failed.output,
                       "kudomatic: Cannot open kudomat.cfg for reading: No such file or directory "
                       "(its directory holds KUDOMAT.CFG; on Linux the case of a name counts)\n");
             fs::remove(m.board + "/kudomatic/KUDOMAT.CFG");
             fs::rename(m.cfg() + ".away", m.cfg());
         },
         [](GuideMachine& m, const CommandResult&) { EXPECT_EQ(readFile(m.cfg()), dosConfig); }},
        // Lines 3, 4 and 5 mended one by one, and the run good.
        {"sed -i '5s|", nullptr,
         [](GuideMachine& m, const CommandResult& run) {
             EXPECT_EQ(readFile(m.cfg()), mendedDosConfig(m));
             EXPECT_NE(run.output.find("Creating ANSI screen."), std::string::npos) << run.output;
         }},
        // The last night's run: the log's time, its status and the bulletins.
        {"date -r kudomatic.log", nullptr,
         [](GuideMachine&, const CommandResult& run) {
             EXPECT_NE(run.output.find(":"), std::string::npos) << "a time first: " << run.output;
             EXPECT_NE(run.output.find("\nexit 0\n"), std::string::npos) << run.output;
             EXPECT_TRUE(run.output.ends_with("BULLET8.BBS\n")) << run.output;
         }},
        // kudomat.cfg (the DOS board's, "caf\x82" in code page 437) as a Linux
        // editor saves it, and the cause the guide names.
        {"sed -i 's/\\r*$/\\r/' kudomat.cfg",
         [](GuideMachine& m) {
             writeFile(m.cfg(), withoutCarriageReturns(readFile(m.cfg())));
             CommandResult failed = m.run("cd /srv/bbs/kudomatic\nkudomatic >/dev/null\n", m.shellPath());
             EXPECT_EQ(failed.output,
                       "kudomatic: kudomat.cfg's lines end with LF alone; they must end with CR LF "
                       "(kudomatic setup writes them so)\n");
         },
         [](GuideMachine& m, const CommandResult&) { EXPECT_EQ(readFile(m.cfg()), mendedDosConfig(m)); }},
    };

    std::set<std::string> stepsMet;
    std::string cronCommand;
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.section + ":\n" + block.text);
        if (block.info == "sh" || block.info == "sh root") {
            const Step* step = nullptr;
            for (const Step& s : steps)
                if (block.text.find(s.line) != std::string::npos) step = &s;
            if (step != nullptr && step->before) step->before(machine);
            CommandResult run =
                machine.run(block.text, block.info == "sh root" ? machine.rootsPath() : machine.shellPath());
            EXPECT_EQ(run.status, 0) << run.output;
            if (step != nullptr) {
                stepsMet.insert(step->line);
                if (step->after) step->after(machine, run);
            }
            size_t line = block.text.find("\n30 4 * * * ");
            if (block.info == "sh root" && line != std::string::npos) {
                // What crontab took is the printed line, and cron runs it.
                std::string printed = block.text.substr(line + 1, block.text.find('\n', line + 1) - line);
                std::string table = readFile(machine.root.file("crontab-bbs"));
                EXPECT_EQ(table, machine.ours(printed));
                EXPECT_NE(run.output.find(table), std::string::npos) << "crontab -l shows what it took";
                cronCommand = commandOf(printed);
                runCronJob(machine, cronCommand, dosLogEnd);
            }
        } else if (block.info == "crontab") {
            // Root's crontab: the board's own job, run whole as the board's user.
            EXPECT_EQ(block.text, "30 4 * * * /usr/sbin/runuser -u bbs -- sh -c '" + cronCommand + "'\n")
                << "the board user's line: " << cronCommand;
        } else if (block.info == "sh systemd") {
            // Plain commands, pasted as they stand, on the guide's one board.
            CommandResult run = machine.run(block.text, machine.standIns + ":" + machine.shellPath());
            EXPECT_EQ(run.status, 0) << run.output;
            // Not in a package build's chroot, which has no systemd.
            if (runCommand("command -v systemd-analyze").status == 0) {
                // The drop-ins first, as in /etc/systemd/system; then the
                // installed units, then systemd's own (the ending colon).
                CommandResult verify =
                    runCommand("SYSTEMD_UNIT_PATH=" + shellQuote(machine.units + ":" + machine.installedUnits + ":") +
                               " systemd-analyze verify --man=no kudomatic@srv-bbs-kudomatic.service"
                               " kudomatic@srv-bbs-kudomatic.timer 2>&1");
                EXPECT_EQ(verify.status, 0) << verify.output;
                EXPECT_EQ(verify.output, "") << "every line systemd-analyze prints is a fault it found";
            }
            std::istringstream lines(block.text);
            std::string line, hereDocumentEnd;
            while (std::getline(lines, line)) {
                if (!hereDocumentEnd.empty()) {
                    if (line == hereDocumentEnd) hereDocumentEnd.clear();
                    continue;
                }
                std::string command = line.substr(0, line.find(' '));
                EXPECT_TRUE(std::set<std::string>({"mkdir", "cat", "systemctl", "journalctl"}).count(command))
                    << "not a command the systemd steps use: " << line;
                size_t here = line.find("<<'");
                if (here != std::string::npos)
                    hereDocumentEnd = line.substr(here + 3, line.find('\'', here + 3) - here - 3);
                for (size_t at = 0; (at = line.find("kudomatic@", at)) != std::string::npos; ++at) {
                    std::string unit = line.substr(at, line.find_first_of(" /'", at) - at);
                    EXPECT_TRUE(unit.starts_with("kudomatic@srv-bbs-kudomatic.") || unit == "kudomatic@*")
                        << unit << " is not the board's instance";
                }
            }
        } else {
            EXPECT_TRUE(block.info == "text") << "a block marked " << block.info;
        }
    }
    for (const Step& step : steps) EXPECT_TRUE(stepsMet.count(step.line)) << "no block holds: " << step.line;
    // The installed units used where they are, never copied; the drop-ins
    // told to systemd, the service run once and the timer enabled.
    for (const char* unit : {"kudomatic@.service", "kudomatic@.timer"}) {
        EXPECT_TRUE(fileExists(machine.installedUnits + "/" + unit)) << unit;
        EXPECT_FALSE(fileExists(machine.units + "/" + unit)) << unit << " is copied into /etc/systemd/system";
    }
    std::string asked = machine.asked();
    for (const char* command : {"systemctl daemon-reload\n", "systemctl start kudomatic@srv-bbs-kudomatic.service\n",
                                "systemctl enable --now kudomatic@srv-bbs-kudomatic.timer\n"})
        EXPECT_NE(asked.find(command), std::string::npos) << command << "is not asked for:\n" << asked;
    EXPECT_NE(cronCommand, "") << "no block puts a line in the board user's crontab";
    EXPECT_EQ(asked.find("crontab -u bbs -e"), std::string::npos) << "an editor is asked for";
    EXPECT_NE(dosLogEnd, "") << "the guide shows no failed run's log";
}

// Each cause the DOS section shows names a line of kudomat.cfg, and the block
// after it mends just that line (make service-check compares the causes with
// what the program says).
TEST(Guide, TheDosSectionMendsTheLineEachCauseNames) {
    std::vector<Block> blocks = blocksOf(readFile(source + "/docs/guide.md"));
    std::string lines;
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        const Block& cause = blocks[i];
        if (cause.section != "Moving a board from DOS" || cause.info != "text") continue;
        SCOPED_TRACE(cause.text);
        size_t at = cause.text.find(", line ");
        ASSERT_NE(at, std::string::npos) << "the cause names no line";
        std::string line = cause.text.substr(at + 7, cause.text.find(' ', at + 7) - at - 7);
        EXPECT_NE(cause.text.find("(a DOS path; on Linux a path has no drive letter, and / between its parts)"),
                  std::string::npos);
        EXPECT_EQ(blocks[i + 1].info, "sh");
        EXPECT_NE(blocks[i + 1].text.find("sed -i '" + line + "s|"), std::string::npos) << blocks[i + 1].text;
        lines += line;
    }
    EXPECT_EQ(lines, "345") << "the user file's line and both bulletins', in order";
}

// The instance the guide names is the board directory's, as systemd escapes it.
TEST(Guide, NamesTheBoardsInstance) {
    if (runCommand("command -v systemd-escape").status != 0) GTEST_SKIP() << "systemd-escape is not installed";
    CommandResult instance = runCommand("systemd-escape --path /srv/bbs/kudomatic");
    ASSERT_EQ(instance.status, 0) << instance.output;
    std::string guide = readFile(source + "/docs/guide.md");
    EXPECT_NE(guide.find("kudomatic@" + instance.output.substr(0, instance.output.size() - 1) + ".service"),
              std::string::npos);
}

// The README and the manual page show the guide's board: the same scripted
// setup, the same cron line.
TEST(Guide, TheReadmeAndTheManualPageShowTheSameBoard) {
    std::vector<Block> blocks = blocksOf(readFile(source + "/docs/guide.md"));
    std::string setup, cron;
    for (const Block& block : blocks) {
        if (block.info == "sh" && block.text.find("| kudomatic setup") != std::string::npos) setup = block.text;
        size_t line = block.text.find("\n30 4 * * * cd ");
        if (block.info == "sh root" && line != std::string::npos)
            cron = block.text.substr(line + 1, block.text.find('\n', line + 1) - line);
    }
    ASSERT_NE(setup, "");
    ASSERT_NE(cron, "");
    setup = setup.substr(setup.find("printf"));
    setup = setup.substr(0, setup.find("kudomatic setup\n") + 15);
    std::string readme = readFile(source + "/README.md");
    EXPECT_NE(readme.find("\n    " + replaced(setup, "\n", "\n    ") + "\n"), std::string::npos) << setup;
    EXPECT_NE(readme.find("    " + replaced(cron, "/usr/bin/", "/usr/local/bin/")), std::string::npos) << cron;
    // The manual page's examples, as man shows them.
    CommandResult page = runCommand("groff -man -Tutf8 -P-cbou " + shellQuote(source + "/man/kudomatic.1") + " 2>&1");
    ASSERT_EQ(page.status, 0) << page.output;
    std::string shown = replaced(page.output, "\n               ", "\n");
    for (const std::string& line : {std::string("/srv/bbs/kudomatic/BULLET8.BBS /srv/bbs/kudomatic/BULLET8.ANS"),
                                    replaced(cron, "/usr/bin/", "")})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " is not in the manual page:\n" << shown;
}

}  // namespace
