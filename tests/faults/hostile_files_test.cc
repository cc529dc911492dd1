// Hostile configuration and user files: huge lines, NUL bytes, byte 26 in
// odd places, no line ends, a configuration that is a directory, a user file
// that is a FIFO or a device, paths with blanks and non-ASCII bytes, names
// that hold the field-line format's own bytes. No crash and no hang: each
// run ends at the error screen with its cause (exit status 1) or works as
// the rules say, and leaves no stray file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/program_run.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}, {"CY", "LIMA", 5}};
const std::vector<BulletinRow> listed = {{1, "ANN", "ROME"}, {2, "BOB", "OSLO"}};

std::string withoutLastLine(const std::string& bytes) {
    return bytes.substr(0, bytes.rfind('\n', bytes.size() - 2) + 1);
}

// The standard board, and the configuration text the cases start from.
const BoardConfig standard;
const std::string standardConfig = configBytes(standard);

void goodBoard(const ScratchDir& board) {
    writeFile(board.file("kudomat.cfg"), standardConfig);
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
}

void withConfig(const ScratchDir& board, const std::string& config) {
    goodBoard(board);
    writeFile(board.file("kudomat.cfg"), config);
}

void withUserFilePath(const ScratchDir& board, const std::string& path) {
    BoardConfig config;
    config.userFilePath = path;
    withConfig(board, configBytes(config));
}

struct Case {
    const char* what;
    void (*setUp)(const ScratchDir&);
    std::string cause;                 // empty: the run works and writes the bulletins; "any": either end
    BoardConfig bulletins = standard;  // what a run that works writes them from
};

// Every byte with a NUL after it.
std::string nulsBetween(const std::string& bytes) {
    std::string spread;
    for (char c : bytes) spread += std::string(1, c) + '\0';
    return spread;
}

const std::string eightMegabytes(8 << 20, 'x');

const Case configCases[] = {
    {"a directory",
     [](const ScratchDir& b) {
         goodBoard(b);
         ::unlink(b.file("kudomat.cfg").c_str());
         ::mkdir(b.file("kudomat.cfg").c_str(), 0755);
     },
     "Cannot open kudomat.cfg for reading: Is a directory"},
    {"a FIFO nobody writes",
     [](const ScratchDir& b) {
         goodBoard(b);
         ::unlink(b.file("kudomat.cfg").c_str());
         ::mkfifo(b.file("kudomat.cfg").c_str(), 0644);
     },
     "Cannot open kudomat.cfg for reading: Not a regular file"},
    {"a link to /dev/zero",
     [](const ScratchDir& b) {
         goodBoard(b);
         ::unlink(b.file("kudomat.cfg").c_str());
         ::symlink("/dev/zero", b.file("kudomat.cfg").c_str());
     },
     "Cannot open kudomat.cfg for reading: Not a regular file"},
    {"empty", [](const ScratchDir& b) { withConfig(b, ""); }, "kudomat.cfg is empty; it needs 10 lines"},
    {"a byte 26 first", [](const ScratchDir& b) { withConfig(b, "\x1a" + standardConfig); },
     "kudomat.cfg ends at a Ctrl+Z (byte 26) on line 1; it needs 10 lines"},
    {"a byte 26 inside the user file's path",
     [](const ScratchDir& b) {
         std::string c = standardConfig;
         c.insert(c.find("USERS"), "\x1a");
         withConfig(b, c);
     },
     "kudomat.cfg ends at a Ctrl+Z (byte 26) on line 3; it needs 10 lines"},
    {"a byte 26 after the tenth line", [](const ScratchDir& b) { withConfig(b, standardConfig + "\x1a\x1a junk"); },
     ""},
    {"eight megabytes of blanks", [](const ScratchDir& b) { withConfig(b, std::string(8 << 20, ' ')); },
     "kudomat.cfg holds only blanks; it needs 10 lines"},
    {"one huge line without a line end", [](const ScratchDir& b) { withConfig(b, eightMegabytes); },
     "kudomat.cfg ends after line 1; it needs 10 lines"},
    {"a level of a million digits",
     [](const ScratchDir& b) {
         withConfig(b, withoutLastLine(withoutLastLine(withoutLastLine(standardConfig))) + std::string(1 << 20, '7') +
                           "\r\n0\r\n0\r\n");
     },
     "Line 8 of kudomat.cfg: " + std::string(37, '7') + "..."},  // and the rest of the cause
    {"an eight-megabyte header line",
     [](const ScratchDir& b) {
         std::string c = standardConfig;
         c.replace(c.find("HEADER ONE"), 10, "HEADER ONE" + eightMegabytes);
         withConfig(b, c);
     },
     "",
     [] {
         BoardConfig c = standard;  // the bulletins show its first 65 characters
         c.headerLine1 = "HEADER ONE" + std::string(55, 'x');
         return c;
     }()},
    {"all ten values on one line, no line end",
     [](const ScratchDir& b) {
         withConfig(b,
                    "\"B\",\"S\",\"USERS.DAT\",\"BULLET8.BBS\",\"BULLET8.ANS\",\"HEADER ONE\",\"HEADER TWO\",20,30,0");
     },
     ""},
    {"NUL bytes between all bytes", [](const ScratchDir& b) { withConfig(b, nulsBetween(standardConfig)); }, "any"},
    {"line ends of LF alone",
     [](const ScratchDir& b) {
         std::string c;
         for (char ch : standardConfig)
             if (ch != '\r') c += ch;
         withConfig(b, c);
     },
     "any"},
    {"line ends of CR alone",
     [](const ScratchDir& b) {
         std::string c;
         for (char ch : standardConfig)
             if (ch != '\n') c += ch;
         withConfig(b, c);
     },
     ""},
};

const Case userFileCases[] = {
    {"/dev/zero", [](const ScratchDir& b) { withUserFilePath(b, "/dev/zero"); },
     "Cannot open user file /dev/zero: Not a regular file"},
    {"/dev/tty", [](const ScratchDir& b) { withUserFilePath(b, "/dev/tty"); },
     "Cannot open user file /dev/tty: Not a regular file"},
    {"a directory", [](const ScratchDir& b) { withUserFilePath(b, "."); },
     "Cannot open user file .: Not a regular file"},
    {"an empty path", [](const ScratchDir& b) { withUserFilePath(b, ""); },
     "The user file's path, line 3 of kudomat.cfg, is empty"},
    {"a missing file in a directory with blanks and a CP437 letter",
     [](const ScratchDir& b) {
         ::mkdir(b.file("my board").c_str(), 0755);
         withUserFilePath(b, "my board/USERS \x82.DAT");
     },
     "Cannot open user file my board/USERS \xC3\xA9.DAT: No such file or directory"},
    {"bytes without a NUL",
     [](const ScratchDir& b) {
         goodBoard(b);
         writeFile(b.file("USERS.DAT"), std::string(1024, '\xff'));
     },
     "Cannot read record 1 of user file USERS.DAT: its name field holds no NUL byte"},
};

void runCase(const Case& c) {
    SCOPED_TRACE(c.what);
    ScratchDir board;
    c.setUp(board);
    std::vector<std::string> filesBefore = fileNames(board.path);
    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    // The key once the error screen shows, if it comes: one typed before its
    // pause would be a key already waiting, which does not end it.
    waitForText(run, 13, 18, "ERROR:", 60000);
    int status = pressKeyUntilExit(run, " ", 60000);
    expectTerminalGivenBack(run);
    EXPECT_NE(status, -1) << "no hang";
    EXPECT_TRUE(status == 0 || status == 1) << "ended by " << status << ":\n" << screenText(run.screen);
    if (c.cause == "any") {
        if (status == 1) {
            EXPECT_TRUE(hasText(run.screen, 13, 18, "ERROR:"));
        }
    } else if (c.cause.empty()) {
        EXPECT_EQ(status, 0) << screenText(run.screen);
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(c.bulletins, listed));
        EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(c.bulletins, listed));
    } else {
        EXPECT_EQ(status, 1);
        expectErrorScreen(run, c.cause);
    }
    // A failed run leaves nothing it made but its match lists; a good one nothing but its bulletins.
    for (const std::string& name : fileNames(board.path)) {
        bool before = std::find(filesBefore.begin(), filesBefore.end(), name) != filesBefore.end();
        bool madeByARun =
            name == "BULLET8.BBS" || name == "BULLET8.ANS" || name == "kudomat1.dat" || name == "kudomat2.dat";
        EXPECT_TRUE(before || madeByARun) << "stray file: " << name;
        if (status == 0) {
            EXPECT_TRUE(name != "kudomat1.dat" && name != "kudomat2.dat");
        }
    }
}

TEST(HostileFiles, Configurations) {
    for (const Case& c : configCases) runCase(c);
}

TEST(HostileFiles, UserFiles) {
    for (const Case& c : userFileCases) runCase(c);
}

// A FIFO that a writer holds open, so that opening it would not block: still refused.
TEST(HostileFiles, AUserFileFifoWithAWriter) {
    ScratchDir board;
    withUserFilePath(board, "FIFO");
    ASSERT_EQ(::mkfifo(board.file("FIFO").c_str(), 0644), 0);
    kudomatic::Descriptor reader(::open(board.file("FIFO").c_str(), O_RDONLY | O_NONBLOCK));
    kudomatic::Descriptor writer(::open(board.file("FIFO").c_str(), O_WRONLY | O_NONBLOCK));
    ASSERT_GE(writer.get(), 0);
    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectErrorScreen(run, "Cannot open user file FIFO: Not a regular file");
}

// Names and cities holding the bytes the match-list files are made of reach
// both bulletins byte for byte, each with its own city.
TEST(HostileFiles, NamesHoldingQuotesCommasByte26AndLineEnds) {
    const std::vector<BoardUser> odd = {{"SAY \"HI\"", "A, B", 20},
                                        {"CTRL\x1a"
                                         "Z",
                                         "\x1a", 20},
                                        {"CR\rLF\nBOTH\r\n", "\"", 20},
                                        {"\"\"", ",", 20},
                                        {"LAST\"", "\"QUOTED\"", 20},
                                        {"ESC\x1b[2J", "\x1b[0m", 20}};
    ScratchDir board;
    writeFile(board.file("kudomat.cfg"), standardConfig);
    writeFile(board.file("USERS.DAT"), userFileBytes(odd));
    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    std::vector<BulletinRow> rows;
    for (size_t k = 0; k < odd.size(); ++k) rows.push_back({int(k + 1), odd[k].name, odd[k].city});
    EXPECT_EQ(readFile(board.file("BULLET8.BBS")), expectedPlainBulletin(standard, rows));
    EXPECT_EQ(readFile(board.file("BULLET8.ANS")), expectedAnsiBulletin(standard, rows));
}

// A cause as long as a path can be stays below the error screen's texts. The
// path is walked a part at a time, so no length of the whole stops it: the
// first directory on the way is missing.
TEST(HostileFiles, AVeryLongPathKeepsTheErrorScreenInView) {
    ScratchDir board;
    std::string path;
    while (path.size() < 5000) path += "deep/";
    withUserFilePath(board, path + "USERS.DAT");
    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectTerminalGivenBack(run);
    EXPECT_TRUE(hasText(run.screen, 13, 18, "ERROR: Please check KUDOMAT.CFG file for errors."))
        << screenText(run.screen);
    EXPECT_TRUE(hasText(run.screen, 15, 1, "Cannot open user file deep/deep/")) << screenText(run.screen);
    EXPECT_TRUE(hasText(run.screen, 0, 0, "USERS.DAT: No such file or directory")) << "the reason stays in view";
    for (int row = 1; row <= 12; ++row) EXPECT_EQ(rowText(run.screen, row), std::string(80, ' ')) << row;
}

}  // namespace
