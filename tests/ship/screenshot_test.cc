// svg-screenshot, the tool that draws docs/: what it writes must be what the
// terminal emulator shows, cell for cell and colour for colour, or the
// README's pictures would tell a new user something the program never drew.
#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

const std::string tool = std::string(KUDOMATIC_TOOLS_DIR) + "/svg-screenshot";

// Cells are 10 x 20 pixels inside a margin of 10; a text's baseline is 15
// below the top of its row.
std::string textAt(int row, int column, const std::string& colour, const std::string& text) {
    int cells = 0;
    for (char c : text) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // one a UTF-8 character
    return "<text x=\"" + std::to_string(10 + (column - 1) * 10) + "\" y=\"" +
           std::to_string(10 + (row - 1) * 20 + 15) + "\" textLength=\"" + std::to_string(10 * cells) +
           "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + colour + "\">" + text + "</text>";
}

CommandResult screenshotOf(const ScratchDir& scratch, const std::string& script, const std::string& options = "") {
    return runCommand(tool + " " + options + " --output " + shellQuote(scratch.file("shot.svg")) + " -- /bin/sh -c " +
                      shellQuote(script));
}

TEST(Screenshot, DrawsEachTextInItsPcColourAtItsCell) {
    ScratchDir scratch;
    // Full SGRs as the program sends them: light red (91), light green on
    // blue (92;44), and a bright white word after a run of blanks.
    CommandResult shot =
        screenshotOf(scratch,
                     "printf '\\033[2J\\033[3;5H\\033[0;91;40mRed \\033[0;92;44mGreen\\033[0;97;40m   White\\033[0m'");
    ASSERT_EQ(shot.status, 0) << shot.output;
    std::string svg = readFile(scratch.file("shot.svg"));
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"820\" height=\"520\""));
    EXPECT_NE(svg.find(textAt(3, 5, "#ff5555", "Red")), std::string::npos) << svg;
    EXPECT_NE(svg.find(textAt(3, 9, "#55ff55", "Green")), std::string::npos) << svg;
    EXPECT_NE(svg.find(textAt(3, 17, "#ffffff", "White")), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"90\" y=\"50\" width=\"50\" height=\"20\" fill=\"#0000aa\"/>"), std::string::npos)
        << "the blue background under Green";
}

TEST(Screenshot, KeepsEveryBlankInItsCell) {
    ScratchDir scratch;
    // Viewers may fold a row of blanks into one, so two blanks part a text.
    CommandResult shot = screenshotOf(scratch, "printf 'one two  three'");
    ASSERT_EQ(shot.status, 0) << shot.output;
    std::string svg = readFile(scratch.file("shot.svg"));
    EXPECT_NE(svg.find(textAt(1, 1, "#aaaaaa", "one two")), std::string::npos) << svg;
    EXPECT_NE(svg.find(textAt(1, 10, "#aaaaaa", "three")), std::string::npos) << svg;
}

TEST(Screenshot, EscapesTextForXml) {
    ScratchDir scratch;
    CommandResult shot = screenshotOf(scratch, "printf '<a & \"b\">'", "--title 'x < y'");
    ASSERT_EQ(shot.status, 0) << shot.output;
    std::string svg = readFile(scratch.file("shot.svg"));
    EXPECT_NE(svg.find(">&lt;a &amp; &quot;b&quot;&gt;</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<title>x &lt; y</title>"), std::string::npos) << svg;
}

TEST(Screenshot, EndsWithTheCommandsExitStatus) {
    ScratchDir scratch;
    CommandResult shot = screenshotOf(scratch, "printf 'gone'; exit 3");
    EXPECT_EQ(shot.status, 3) << shot.output;
    EXPECT_NE(readFile(scratch.file("shot.svg")).find(">gone</text>"), std::string::npos);
}

TEST(Screenshot, CanStopWhenATextAppears) {
    ScratchDir scratch;
    // The command would wait for a key for ever; the picture is taken once
    // the text is on the screen.
    CommandResult shot = screenshotOf(scratch, "printf 'Question 1 of 10'; read answer", "--wait-for 'of 10'");
    EXPECT_EQ(shot.status, 0) << shot.output;
    EXPECT_NE(readFile(scratch.file("shot.svg")).find(">Question 1 of 10</text>"), std::string::npos);
}

TEST(Screenshot, ShowsABulletinAsACallersTerminalDoes) {
    ScratchDir scratch;
    // PC character set bytes (130 is e acute, 219 a full block), bold as the
    // bright colour, and a row beyond 25 that makes the picture taller.
    writeFile(scratch.file("B.ANS"),
              "\x1b[40m\x1b[2J\x1b[1C\x1b[0;1;33mCaf\x82\r\n"
              "\x1b[2H\x1b[0;37m\xdb\r\n"
              "\x1b[40H \x1b[1;31mlast\r\n");
    CommandResult shot = runCommand(tool + " --bulletin " + shellQuote(scratch.file("B.ANS")) + " --output " +
                                    shellQuote(scratch.file("shot.svg")));
    ASSERT_EQ(shot.status, 0) << shot.output;
    std::string svg = readFile(scratch.file("shot.svg"));
    EXPECT_NE(svg.find("height=\"820\""), std::string::npos) << "40 rows high";
    EXPECT_NE(svg.find(textAt(1, 2, "#ffff55", "Caf\xc3\xa9")), std::string::npos) << svg;
    EXPECT_NE(svg.find(textAt(2, 1, "#aaaaaa", "\xe2\x96\x88")), std::string::npos) << svg;
    EXPECT_NE(svg.find(textAt(40, 2, "#ff5555", "last")), std::string::npos) << svg;
}

TEST(Screenshot, BulletinOfFewRowsStillShowsAWholeScreen) {
    ScratchDir scratch;
    writeFile(scratch.file("B.BBS"), " One line\r\n");
    CommandResult shot = runCommand(tool + " --bulletin " + shellQuote(scratch.file("B.BBS")) + " --output " +
                                    shellQuote(scratch.file("shot.svg")));
    ASSERT_EQ(shot.status, 0) << shot.output;
    std::string svg = readFile(scratch.file("shot.svg"));
    EXPECT_NE(svg.find("height=\"520\""), std::string::npos) << "25 rows high";
    EXPECT_NE(svg.find(textAt(1, 2, "#aaaaaa", "One line")), std::string::npos) << svg;
}

}  // namespace
