// The two options every Linux user tries first: exactly --help (or -h) and
// --version print a few lines on standard output and end with status 0,
// in a board directory as anywhere: the screen is not cleared, kudomat.cfg
// not read, no file touched, the terminal's modes never changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/program_run.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"
#include "version.h"

namespace {

const std::string usage =
    "Usage: kudomatic             write the bulletins that kudomat.cfg describes\n"
    "       kudomatic SETUP       answer ten questions and write kudomat.cfg\n"
    "       kudomatic --help      show this text\n"
    "       kudomatic --version   show the program's name and version\n"
    "\n"
    "kudomat.cfg is read from the current directory. SETUP may be written in\n"
    "any letter case; any other command line is a bulletin run.\n"
    "See kudomatic(1) for the whole story.\n";
const std::string version = "kudomatic " KUDOMATIC_VERSION "\n";

const std::string oldPlain = "yesterday's MONO bulletin\r\n";
const std::string earlier = "$ kudomatic\r\n";

struct Case {
    const char* argument;
    const std::string& text;
};
const Case cases[] = {{"--help", usage}, {"-h", usage}, {"--version", version}};

TEST(Options, HelpAndVersionOnATerminalTouchNothing) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ScratchDir board;
        writeFile(board.file("kudomat.cfg"), configBytes(BoardConfig{}));
        writeFile(board.file("USERS.DAT"), userFileBytes({{"ANN", "ROME", 20}}));
        writeFile(board.file("BULLET8.BBS"), oldPlain);
        RunOptions options = kudomaticIn(board.path, {c.argument});
        options.earlierOutput = earlier;
        ProgramRun run;
        startProgram(run, options);
        EXPECT_EQ(waitForExit(run), 0);
        // The terminal turns each LF into CR LF; nothing else reaches it.
        std::string shown = c.text;
        for (size_t at = 0; (at = shown.find('\n', at)) != std::string::npos; at += 2) shown.replace(at, 1, "\r\n");
        EXPECT_EQ(run.screen.received, shown) << "no clearing, no colours, no cursor changes";
        EXPECT_EQ(screenText(run.screen), "$ kudomatic\n" + c.text);
        EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore));
        EXPECT_EQ(fileNames(board.path), (std::vector<std::string>{"BULLET8.BBS", "USERS.DAT", "kudomat.cfg"}));
        EXPECT_EQ(readFile(board.file("BULLET8.BBS")), oldPlain) << "no bulletin run";
        EXPECT_EQ(readFile(board.file("kudomat.cfg")), configBytes(BoardConfig{}));
    }
}

TEST(Options, HelpAndVersionIntoAFile) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ScratchDir empty;
        RunOptions options = kudomaticIn(empty.path, {c.argument});
        options.output = Output::file;
        options.input = Input::nullDevice;
        ProgramRun run;
        startProgram(run, options);
        EXPECT_EQ(waitForExit(run), 0) << "no error screen without kudomat.cfg";
        EXPECT_EQ(redirectedOutput(run), c.text);
        EXPECT_EQ(bytesFromProgram(run), 0u);
        EXPECT_TRUE(fileNames(empty.path).empty());
    }
}

}  // namespace
