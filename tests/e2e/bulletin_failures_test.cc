// Every way a bulletin run can fail reaches the error screen with its cause
// on row 15 and exit status 1, and leaves the board's bulletins as they were.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/program_run.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

// The old contents are plain marker texts, so a test can tell by comparing whether a bulletin was
// replaced.
const std::string oldPlain = "yesterday's MONO bulletin\r\n";
const std::string oldAnsi = "yesterday's ANSI bulletin\r\n";
// ANN and BOB are at the two levels the default configuration searches, 20 and 30, so a finished
// scan leaves both in the names file.
const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};

// Lays out a board that would run to its end. The set-up functions below spoil one thing each,
// either in the configuration they pass in or in the files afterwards.
void goodBoard(const ScratchDir& board, const BoardConfig& config = {}) {
    writeFile(board.file("kudomat.cfg"), configBytes(config));
    writeFile(board.file("USERS.DAT"), userFileBytes(users));
    writeFile(board.file("BULLET8.BBS"), oldPlain);
    writeFile(board.file("BULLET8.ANS"), oldAnsi);
}

void noConfig(const ScratchDir& board) {
    goodBoard(board);
    std::remove(board.file("kudomat.cfg").c_str());
}

void nineLines(const ScratchDir& board) {
    goodBoard(board);
    std::string config = configBytes({});
    writeFile(board.file("kudomat.cfg"), config.substr(0, config.rfind("0\r\n")));
}

void levelOutOfRange(const ScratchDir& board) {
    BoardConfig config;
    // Levels are signed 16-bit numbers, so 40000 is past the top value of 32767.
    config.level1 = "40000";
    goodBoard(board, config);
}

void levelWithAFraction(const ScratchDir& board) {
    BoardConfig config;
    // Must be refused, not cut down to 2.
    config.level1 = "2.5%";
    goodBoard(board, config);
}

// kudomat.cfg as a Linux editor saves it: every CR LF turned into LF.
void linesEndingInLineFeeds(const ScratchDir& board) {
    goodBoard(board);
    std::string config = configBytes({}), lines;
    for (char c : config)
        if (c != '\r') lines += c;
    writeFile(board.file("kudomat.cfg"), lines);
}

void noUserFilePath(const ScratchDir& board) {
    BoardConfig config;
    config.userFilePath = "";
    goodBoard(board, config);
}

void noPlainBulletinPath(const ScratchDir& board) {
    BoardConfig config;
    config.plainBulletinPath = "";
    goodBoard(board, config);
}

void noAnsiBulletinPath(const ScratchDir& board) {
    BoardConfig config;
    config.ansiBulletinPath = "";
    goodBoard(board, config);
}

void noUserFile(const ScratchDir& board) {
    BoardConfig config;
    // USERS.DAT is still on the board, but under a name that differs in more than case, so the
    // cause carries no hint.
    config.userFilePath = "NOUSERS.DAT";
    goodBoard(board, config);
}

void userFileIsAFifo(const ScratchDir& board) {
    BoardConfig config;
    config.userFilePath = "FIFO";
    goodBoard(board, config);
    // Opening a FIFO for reading normally waits for a writer, and none comes here: the run must
    // end with its cause instead of hanging.
    ASSERT_EQ(mkfifo(board.file("FIFO").c_str(), 0600), 0);
}

void userFileTooLarge(const ScratchDir& board) {
    goodBoard(board);
    // One record past the limit: 16777216 records are accepted, 16777217 are not. At 256 bytes a
    // record that is 4 GiB and 256 bytes.
    writeSparseUserFile(board.file("USERS.DAT"), (uint64_t(1) << 24) + 1, uint64_t(1) << 24, {"A", "B", 20});
}

void recordWithoutNul(const ScratchDir& board) {
    goodBoard(board);
    std::string bytes = userFileBytes({{"ANN", "ROME", 20}, {"BOB", "OSLO", 20}, {"CY", "LIMA", 20}});
    // Records are 256 bytes long, so offset 256 is the start of BOB's, which begins with the name.
    // Filling the field's 31 bytes leaves no NUL to end it, and the file keeps its size. ANN's
    // record is finished by then and stays in the names file; CY's is not reached.
    bytes.replace(256, 31, std::string(31, 'B'));
    writeFile(board.file("USERS.DAT"), bytes);
}

void noBulletinDirectory(const ScratchDir& board) {
    BoardConfig config;
    // The directory is missed only when the bulletin is created, after the scan, so the names file
    // is already complete.
    config.plainBulletinPath = "NODIR/BULLET8.BBS";
    goodBoard(board, config);
}

// A board copied over from DOS, where names have no case and paths a drive.
void upperCaseConfig(const ScratchDir& board) {
    goodBoard(board);
    std::rename(board.file("kudomat.cfg").c_str(), board.file("KUDOMAT.CFG").c_str());
}

void userFileInLowerCase(const ScratchDir& board) {
    goodBoard(board);
    std::rename(board.file("USERS.DAT").c_str(), board.file("users.dat").c_str());
}

// Directories copied over from DOS in another case than kudomat.cfg has them.
void userFileDirectoryInLowerCase(const ScratchDir& board) {
    BoardConfig config;
    config.userFilePath = "BBS/USERS.DAT";
    goodBoard(board, config);
    ASSERT_EQ(::mkdir(board.file("bbs").c_str(), 0755), 0);
    // The file keeps its name and only the directory differs, so the hint must name the directory.
    std::rename(board.file("USERS.DAT").c_str(), board.file("bbs/USERS.DAT").c_str());
}

void bulletinDirectoryInLowerCase(const ScratchDir& board) {
    BoardConfig config;
    // "bbs" matches and "DISPLAY" does not: the hint must pass over the part that is right and
    // name the first one that is wrong.
    config.plainBulletinPath = "bbs/DISPLAY/BULLET8.BBS";
    goodBoard(board, config);
    ASSERT_EQ(::mkdir(board.file("bbs").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(board.file("bbs/display").c_str(), 0755), 0);
}

void readOnlyAnsiBulletin(const ScratchDir& board) {
    goodBoard(board);
    // Renaming a new file over this one would need write permission on the directory alone, so the
    // refusal has to come from looking at the file's own mode.
    ASSERT_EQ(::chmod(board.file("BULLET8.ANS").c_str(), 0444), 0);
}

// One way to fail, with what the run must show and leave behind.
struct Case {
    const char* what;
    void (*setUp)(const ScratchDir&);
    std::string cause;
    bool plainReplaced;                       // the MONO bulletin was written before the failure
    std::vector<std::string> matchListLines;  // what the names file holds afterwards; none: no file
};

// A failure before the scan leaves no names file, one during it leaves the names found so far, and
// one while the bulletins are made leaves both names. The MONO bulletin is made first, so a
// failure at the ANSI one comes after it was replaced.
const Case cases[] = {
    {"no configuration", noConfig, "Cannot open kudomat.cfg for reading: No such file or directory", false, {}},
    {"nine lines", nineLines, "kudomat.cfg ends after line 9; it needs 10 lines", false, {}},
    {"level 40000", levelOutOfRange, "Line 8 of kudomat.cfg: 40000 is out of range (-32768 to 32767)", false, {}},
    {"level 2.5%", levelWithAFraction, "Line 8 of kudomat.cfg: 2.5% is not a whole number", false, {}},
    {"lines ending in LF",
     linesEndingInLineFeeds,
     "kudomat.cfg's lines end with LF alone; they must end with CR LF (kudomatic setup writes them so)",
     false,
     {}},
    {"no user file path", noUserFilePath, "The user file's path, line 3 of kudomat.cfg, is empty", false, {}},
    {"no MONO bulletin path",
     noPlainBulletinPath,
     "The MONO bulletin's path, line 4 of kudomat.cfg, is empty",
     false,
     {}},
    {"no ANSI bulletin path",
     noAnsiBulletinPath,
     "The ANSI bulletin's path, line 5 of kudomat.cfg, is empty",
     false,
     {}},
    {"missing user file", noUserFile, "Cannot open user file NOUSERS.DAT: No such file or directory", false, {}},
    {"user file is a FIFO", userFileIsAFifo, "Cannot open user file FIFO: Not a regular file", false, {}},
    {"more than 2^24 records", userFileTooLarge, "User file too large: USERS.DAT", false, {}},
    {"a name without NUL",
     recordWithoutNul,
     "Cannot read record 2 of user file USERS.DAT: its name field holds no NUL byte",
     false,
     {"\"ANN\""}},
    {"no directory for the MONO bulletin",
     noBulletinDirectory,
     "Cannot create NODIR/BULLET8.BBS: No such file or directory",
     false,
     {"\"ANN\"", "\"BOB\""}},
    {"KUDOMAT.CFG in upper case",
     upperCaseConfig,
     "Cannot open kudomat.cfg for reading: No such file or directory"
     " (its directory holds KUDOMAT.CFG; on Linux the case of a name counts)",
     false,
     {}},
    {"the user file's name in another case",
     userFileInLowerCase,
     "Cannot open user file USERS.DAT: No such file or directory"
     " (its directory holds users.dat; on Linux the case of a name counts)",
     false,
     {}},
    {"the user file's directory in another case",
     userFileDirectoryInLowerCase,
     "Cannot open user file BBS/USERS.DAT: No such file or directory"
     " (the working directory holds bbs, not BBS; on Linux the case of a name counts)",
     false,
     {}},
    {"the MONO bulletin's directory in another case",
     bulletinDirectoryInLowerCase,
     "Cannot create bbs/DISPLAY/BULLET8.BBS: No such file or directory"
     " (bbs holds display, not DISPLAY; on Linux the case of a name counts)",
     false,
     {"\"ANN\"", "\"BOB\""}},
    {"a read-only ANSI bulletin",
     readOnlyAnsiBulletin,
     "Cannot replace BULLET8.ANS: the file is read-only; Kudomatic needs chmod u+w BULLET8.ANS",
     true,
     {"\"ANN\"", "\"BOB\""}},
};

// The names file's bytes; the quotes are already part of the lines given.
std::string linesOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

void expectCauseShown(ProgramRun& run, const std::string& cause) {
    // From column 18 to the edge at column 80 there is room for 63 characters. The missing
    // kudomat.cfg gives a cause of 62, which ends in column 79; a longer cause starts at column 1.
    int column = cause.size() <= 63 ? 18 : 1;
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR: Please check KUDOMAT.CFG file for errors.")) << screenText(run.screen);
    // The first five characters are enough to find where the cause starts; its full text is
    // compared next.
    EXPECT_EQ(findText(run.screen, 15, cause.substr(0, 5)), column) << screenText(run.screen);
    EXPECT_EQ(causeOnScreen(run), cause);
    EXPECT_EQ(pcColorOf(foregroundOf(run.screen, 15, column)), 7);
    // The error screen stays until a key is pressed, so the exit status can be read only after
    // one.
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
}

TEST(BulletinFailures, EachEndsAtTheErrorScreenWithItsCause) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so no names file or bulletin is carried over from the
        // case before.
        ScratchDir board;
        c.setUp(board);
        ProgramRun run;
        startProgram(run, kudomaticIn(board.path));
        expectCauseShown(run, c.cause);
        // Only that the MONO bulletin changed is checked here, not its new content.
        if (c.plainReplaced) EXPECT_NE(readFile(board.file("BULLET8.BBS")), oldPlain);
        else EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain);
        // Holds for the read-only case too, where the failure comes at this very file.
        EXPECT_EQ(readFile(board.file("BULLET8.ANS")), oldAnsi);
        if (c.matchListLines.empty()) {
            EXPECT_FALSE(fileExists(board.file("kudomat1.dat")));
        } else {
            EXPECT_EQ(readFile(board.file("kudomat1.dat")), linesOf(c.matchListLines));
        }
        // New bulletins are first written under a name with ".new-" in it; a failed run must
        // remove such a file.
        for (const std::string& name : fileNames(board.path))
            EXPECT_EQ(name.find(".new-"), std::string::npos) << "temporary file left: " << name;
    }
}

// A path of kudomat.cfg written the DOS way, as a board moved from DOS has
// them, would be one name in the working directory, where a bulletin would be
// written that the board never shows: it is refused as the file is loaded,
// naming its line, before the user file is opened, and no file is made.
TEST(BulletinFailures, ADosPathIsRefusedNamingItsLine) {
    // The pointer to member lets one loop put the path into whichever of the three settings the
    // case is about.
    struct DosPath {
        std::string BoardConfig::*setting;
        std::string path, named;
    };
    const std::string userFile = "The user file's path, line 3 of kudomat.cfg, is ";
    const std::string plain = "The MONO bulletin's path, line 4 of kudomat.cfg, is ";
    const std::string ansi = "The ANSI bulletin's path, line 5 of kudomat.cfg, is ";
    // The forms tried are a drive with backslashes, backslashes without a drive, a drive directly
    // before a name, a drive alone, and a small drive letter with forward slashes. The last shows
    // that the drive is enough without any backslash.
    const DosPath dosPaths[] = {
        {&BoardConfig::userFilePath, "C:\\TRIBBS\\MWORK\\USERS.DAT", userFile},
        {&BoardConfig::userFilePath, "\\TRIBBS\\MWORK\\USERS.DAT", userFile},
        {&BoardConfig::userFilePath, "C:USERS.DAT", userFile},
        {&BoardConfig::userFilePath, "C:", userFile},
        {&BoardConfig::plainBulletinPath, "C:\\TRIBBS\\DISPLAY\\BULLET8.BBS", plain},
        {&BoardConfig::plainBulletinPath, "\\TRIBBS\\DISPLAY\\BULLET8.BBS", plain},
        {&BoardConfig::plainBulletinPath, "c:/TRIBBS/DISPLAY/BULLET8.BBS", plain},
        {&BoardConfig::ansiBulletinPath, "C:\\TRIBBS\\DISPLAY\\BULLET8.ANS", ansi},
        {&BoardConfig::ansiBulletinPath, "\\TRIBBS\\DISPLAY\\BULLET8.ANS", ansi},
        {&BoardConfig::ansiBulletinPath, "C:BULLET8.ANS", ansi},
    };
    for (const DosPath& c : dosPaths) {
        SCOPED_TRACE(c.path);
        ScratchDir board;
        BoardConfig config;
        config.*c.setting = c.path;
        goodBoard(board, config);
        // Taken after the board is laid out and before the run, so that a file made by the run
        // shows as a difference.
        const std::vector<std::string> files = fileNames(board.path);
        expectRefusedWith(kudomaticIn(board.path),
                          c.named + c.path +
                              " (a DOS path; on Linux a path has no drive letter, and / between its parts)");
        EXPECT_EQ(fileNames(board.path), files);
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain);
        EXPECT_EQ(readFile(board.file("BULLET8.ANS")), oldAnsi);
    }
}

// A disk that fills up while the bulletins are written: a small tmpfs of our
// own, filled but for a few bytes.
TEST(BulletinFailures, AFullDiskLeavesTheOldBulletinsAsTheyWere) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; the full disk is not tried";
    ScratchDir board;
    std::string disk = board.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    // Even root may be refused a mount, in a container for instance, so this skips the test
    // instead of failing it.
    if (::mount("kudomatic-test", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the full disk is not tried";
    // Unmounts however the test ends, a failed ASSERT included. It is declared after the board and
    // so is destroyed before it, while the directory still exists. MNT_DETACH lets the unmount go
    // through even if something still uses the disk.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    BoardConfig config;
    // Only the bulletins are on the small disk. The configuration, the user file and the match
    // lists stay outside it, so the scan finishes and the first write to fail is the MONO
    // bulletin's.
    config.plainBulletinPath = "disk/BULLET8.BBS";
    config.ansiBulletinPath = "disk/BULLET8.ANS";
    goodBoard(board, config);
    writeFile(board.file("disk/BULLET8.BBS"), oldPlain);
    writeFile(board.file("disk/BULLET8.ANS"), oldAnsi);
    // Fill what is left of the disk.
    std::string filler = board.file("disk/filler");
    FILE* out = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::string block(4096, 'f');
    // The flush after each block makes a full disk show here rather than at fclose. At most 16
    // blocks of 4096 bytes fit into 64k, so the loop ends soon.
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size() && std::fflush(out) == 0) {}
    std::fclose(out);

    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    ASSERT_TRUE(waitForText(run, 15, 0, "No space left on device")) << screenText(run.screen);
    // The cause names the temporary file, not the bulletin. Only the start of that name is
    // compared.
    EXPECT_TRUE(hasText(run.screen, 15, 0, "Cannot write disk/BULLET8.BBS.new-")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    EXPECT_EQ(readFile(board.file("disk/BULLET8.BBS")), oldPlain);
    EXPECT_EQ(readFile(board.file("disk/BULLET8.ANS")), oldAnsi);
    // The exact list shows that the half-written temporary file was removed.
    EXPECT_EQ(fileNames(disk), (std::vector<std::string>{"BULLET8.ANS", "BULLET8.BBS", "filler"}));
}

}  // namespace
