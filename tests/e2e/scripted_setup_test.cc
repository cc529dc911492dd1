// Setup scripted through a pipe, as the README shows: the same answers give
// the same kudomat.cfg as when typed, and an answer a terminal would refuse
// or ask again ends setup with a cause, since a script cannot hear the bell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

// The ten answers in UTF-8, as typed at a terminal or written in a script.
const std::vector<std::string> answers = {
    "Caf\xc3\xa9 BBS",     // é
    "Se\xc3\xb1or Sysop",  // ñ
    "caf\xc3\xa9/USERS.DAT",
    "caf\xc3\xa9/BULLET8.BBS",
    "caf\xc3\xa9/BULLET8.ANS",
    "Caf\xc3\xa9 callers, \xc2\xbd price",  // ½
    "\xe2\x95\x94\xe2\x95\x90 Stra\xc3\x9f"
    "e \xe2\x95\x90\xe2\x95\x97",  // ╔═ Straße ═╗
    "20",
    "",
    "",
};

// The same answers as kudomat.cfg holds them, in the PC character set.
const std::string expectedConfig =
    configBytes({{"Caf\x82 BBS", "Se\xa4or Sysop", "caf\x82/USERS.DAT", "caf\x82/BULLET8.BBS", "caf\x82/BULLET8.ANS",
                  "Caf\x82 callers, \xab price",
                  "\xc9\xcd Stra\xe1"
                  "e \xcd\xbb"},
                 {20, 0, 0}});

// A board directory with its user file in a directory named café.
void makeBoard(const ScratchDir& board) {
    ASSERT_EQ(runCommand("mkdir " + shellQuote(board.file("caf\xc3\xa9"))).status, 0);
    writeFile(board.file("users.txt"), "20 | Jos\xc3\xa9 Caller | M\xc3\xa1laga\n10 | Not Listed | Nowhere\n");
    CommandResult made =
        runCommand(shellQuote(std::string(KUDOMATIC_TOOLS_DIR) + "/kudo-users") + " from-text " +
                   shellQuote(board.file("users.txt")) + " " + shellQuote(board.file("caf\xc3\xa9/USERS.DAT")));
    ASSERT_EQ(made.status, 0) << made.output;
}

// The bulletin run on the board: it must find its files and end well.
void runBulletins(const ScratchDir& board, std::string& plain, std::string& ansi) {
    ProgramRun run;
    startProgram(run, kudomaticIn(board.path));
    EXPECT_EQ(waitForExit(run), 0) << screenText(run.screen);
    plain = readFile(board.file("caf\xc3\xa9/BULLET8.BBS"));
    ansi = readFile(board.file("caf\xc3\xa9/BULLET8.ANS"));
}

TEST(ScriptedSetup, APipedSetupWritesWhatTheTypedOneWrites) {
    ScratchDir typedBoard, pipedBoard;
    makeBoard(typedBoard);
    makeBoard(pipedBoard);

    ProgramRun typed;
    startSetup(typed, typedBoard.path);
    for (int n = 1; n <= 10; ++n) answer(typed, n, answers[n - 1]);
    ASSERT_EQ(waitForExit(typed), 0) << screenText(typed.screen);

    ProgramRun piped;
    startSetup(piped, pipedBoard.path, Input::pipe);
    std::string script;
    for (const std::string& line : answers) script += line + "\n";
    sendKeys(piped, script);
    closeInput(piped);
    ASSERT_EQ(waitForExit(piped), 0) << screenText(piped.screen);

    EXPECT_EQ(readFile(typedBoard.file("kudomat.cfg")), expectedConfig);
    EXPECT_EQ(readFile(pipedBoard.file("kudomat.cfg")), expectedConfig);

    std::string typedPlain, typedAnsi, pipedPlain, pipedAnsi;
    runBulletins(typedBoard, typedPlain, typedAnsi);
    runBulletins(pipedBoard, pipedPlain, pipedAnsi);
    EXPECT_EQ(pipedPlain, typedPlain);
    EXPECT_EQ(pipedAnsi, typedAnsi);
    for (const std::string& bulletin : {pipedPlain, pipedAnsi}) {
        EXPECT_NE(bulletin.find("Caf\x82 callers, \xab price"), std::string::npos) << bulletin;
        EXPECT_NE(bulletin.find("\xc9\xcd Stra\xe1"
                                "e \xcd\xbb"),
                  std::string::npos)
            << bulletin;
        EXPECT_NE(bulletin.find("Jos\x82 Caller"), std::string::npos) << bulletin;
        EXPECT_EQ(bulletin.find("Not Listed"), std::string::npos) << bulletin;
    }
}

const std::string oldConfig =
    "\"Old BBS\"\r\n\"Old Sysop\"\r\n\"/bbs/USERS.DAT\"\r\n\"/bbs/B.BBS\"\r\n\"/bbs/B.ANS\"\r\n"
    "\"Head 1\"\r\n\"Head 2\"\r\n20\r\n30\r\n0\r\n";

const std::string sevenTexts = "a\nb\nc\nd\ne\nf\ng\n";

struct Refused {
    const char* what;  // names the case
    std::string script;
    std::string cause;  // as the screen shows it (a character CP437 lacks as "?")
};

const Refused refusedAnswers[] = {
    {"a euro sign at question 3", "a\nb\ncaf\xe2\x82\xac/USERS.DAT\nd\n",  // €
     "The answer to question 3, \"caf?/USERS.DAT\", holds a character that the PC character set lacks"},
    {"a double quote at question 6", "a\nb\nc\nd\ne\nsay \"hi\"\ng\n",
     "The answer to question 6, \"say \"hi\"\", holds a double quote, which kudomat.cfg cannot carry"},
    {"a Ctrl+Z at question 2", "a\nsys\x1aop\n",
     "The answer to question 2, \"sys\xe2\x86\x92op\", holds a Ctrl+Z (byte 26), which kudomat.cfg "
     "cannot carry"},
    {"the character of byte 10 at question 7", "a\nb\nc\nd\ne\nf\nline\xe2\x97\x99two\n",  // ◙
     "The answer to question 7, \"line\xe2\x97\x99two\", holds \xe2\x97\x99 (byte 10), which kudomat.cfg cannot carry"},
    {"the character of byte 13 at question 1", "one\xe2\x99\xaa\n",  // ♪
     "The answer to question 1, \"one\xe2\x99\xaa\", holds \xe2\x99\xaa (byte 13), which kudomat.cfg cannot carry"},
    // A DOS path would name one file in the working directory.
    {"a DOS path with its drive at question 3", "a\nb\nC:\\TRIBBS\\MWORK\\USERS.DAT\n",
     "The answer to question 3, \"C:\\TRIBBS\\MWORK\\USERS.DAT\", is a DOS path; on Linux a path has no drive "
     "letter, and / between its parts"},
    {"a DOS path without a drive at question 4", "a\nb\nc\n\\TRIBBS\\DISPLAY\\BULLET8.BBS\n",
     "The answer to question 4, \"\\TRIBBS\\DISPLAY\\BULLET8.BBS\", is a DOS path; on Linux a path has no drive "
     "letter, and / between its parts"},
    {"a drive and a name at question 5", "a\nb\nc\nd\nC:BULLET8.ANS\nf\n",
     "The answer to question 5, \"C:BULLET8.ANS\", is a DOS path; on Linux a path has no drive letter, and / "
     "between its parts"},
    {"a 256-character answer at question 1", std::string(256, 'x') + "\n",
     "The answer to question 1, \"" + std::string(256, 'x') + "\", is longer than 255 characters"},
    // Each of these a terminal would ask again; the script's next line would answer the wrong question.
    {"a letter at question 8", sevenTexts + "x\n20\n30\n0\n", "The answer to question 8, \"x\", is not a whole number"},
    {"digits and letters at question 8", sevenTexts + "12abc\n",
     "The answer to question 8, \"12abc\", is not a whole number"},
    {"a level out of range at question 9", sevenTexts + "20\n40000\n",
     "The answer to question 9, \"40000\", is out of range (-32768 to 32767)"},
    {"a fraction at question 10", sevenTexts + "20\n30\n2.5%\n",
     "The answer to question 10, \"2.5%\", is not a whole number"},
};

// Every case waits out the error screen's pause, which no key can end where
// the input is a pipe: the cases run side by side, each in its own directory.
TEST(ScriptedSetup, AnAnswerATerminalWouldRefuseEndsSetupAndKeepsTheOldFile) {
    std::vector<std::string> scripts;
    for (const auto& c : refusedAnswers) scripts.push_back(c.script);
    ScriptedSetups setups(scripts.size());
    runScriptedSetups(setups, oldConfig, scripts);
    for (size_t k = 0; k < scripts.size(); ++k) {
        const Refused& c = refusedAnswers[k];
        ProgramRun& run = setups.runs[k];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(waitForExit(run), 1);
        EXPECT_TRUE(hasText(run.screen, 13, 18, "ERROR: Please check KUDOMAT.CFG file for errors."))
            << screenText(run.screen);
        EXPECT_EQ(causeOnScreen(run), c.cause);
        EXPECT_EQ(readFile(setups.scratches[k].file("kudomat.cfg")), oldConfig);
        EXPECT_EQ(fileNames(setups.scratches[k].path), std::vector<std::string>{"kudomat.cfg"});
    }
}

}  // namespace
