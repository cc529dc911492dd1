#include "config/setup.h"

#include <string>

#include "config/config.h"
#include "config/directory_wait.h"
#include "config/save_config.h"
#include "console/line_input.h"
#include "console/terminal.h"
#include "files/path_walk.h"
#include "files/replace_file.h"
#include "files/trusted_files.h"

namespace {

enum class Extra { None, FirstRuler, SecondRuler, Hint };

struct Question {
    int indent;  // blanks before the text
    const char* text;
    int trailing;  // blanks after it
    Extra extra;
    int answerRow, answerColumn;
};

const Question questions[10] = {
    {22, "Enter the name of your Bulletin Board.", 0, Extra::None, 7, 6},
    {16, "Enter the name of the SysOp of the Bulletin Board.", 4, Extra::None, 7, 6},
    {7, "Enter the path to USERS.DAT file.   (EX: C:\\TRIBBS\\MWORK\\USERS.DAT)", 0, Extra::None, 7, 8},
    {7, "Enter the path to MONO bulletin.  (EX: C:\\TRIBBS\\DISPLAY\\BULLET8.BBS)", 0, Extra::None, 7, 8},
    {7, "Enter the path to ANSI bulletin.  (EX: C:\\TRIBBS\\DISPLAY\\BULLET8.ANS)", 0, Extra::None, 7, 8},
    {6, "Enter the first line of header.  Maximum of 65 characters and spaces.", 0, Extra::FirstRuler, 9, 8},
    {6, "Enter the second line of header.  Maximum of 65 characters and spaces.", 0, Extra::SecondRuler, 9, 9},
    {18, "Enter the first Security Level to search for.", 0, Extra::None, 7, 17},
    {18, "Enter the second Security Level to search for.", 0, Extra::Hint, 8, 25},
    {18, "Enter the third Security Level to search for.", 0, Extra::Hint, 8, 25},
};

// The ruler's numbers and bars measure the header typed below them: the
// first bar stands where typing begins, each number above the character it names.
const char* rulerNumbers = "5         15        25        35        45        55        65";
const char* rulerBars = "|---|----|----|----|----|----|----|----|----|----|----|----|----|";

std::string blanks(int n) { return std::string(n, ' '); }

// Every line of a screen is drawn alike: colour, then place, then the text.
void drawLine(Console& console, int colour, int row, int column, const std::string& text) {
    setColor(console, colour, 0);
    locate(console, row, column);
    printLine(console, text);
}

void drawRuler(Console& console, int extraIndent) {
    drawLine(console, 10, 7, 1, blanks(11 + extraIndent) + rulerNumbers);
    drawLine(console, 12, 8, 1, blanks(7 + extraIndent) + rulerBars);
}

// Draws the screen of question n (1 to 10) and places the cursor for its answer.
void showQuestion(Console& console, int n) {
    const Question& q = questions[n - 1];
    if (n > 1) clearScreen(console);  // the first uses the screen cleared at the start
    drawLine(console, 11, 2, 6, "Enter required data when prompted below to create your KUDOMAT.CFG file.");
    drawLine(console, 12, 4, 1, blanks(n < 10 ? 33 : 32) + "Question " + std::to_string(n) + " of 10");
    drawLine(console, 14, 6, 1, blanks(q.indent) + q.text + blanks(q.trailing));
    if (q.extra == Extra::FirstRuler) drawRuler(console, 0);
    if (q.extra == Extra::SecondRuler) drawRuler(console, 1);
    if (q.extra == Extra::Hint) drawLine(console, 14, 7, 1, blanks(26) + "If none, <Enter> a blank line.");
    setColor(console, 15, 0);
    locate(console, q.answerRow, q.answerColumn);
}

// The answers' names in causes: "Input ended before the answer to question 3",
// "The answer to question 3, ...".
struct AnswerNames {
    std::string awaited, answerName;
    explicit AnswerNames(int n)
        : awaited("the answer to question " + std::to_string(n)), answerName("The answer to question " + std::to_string(n)) {}
};

LineRequest requestFor(int n, const AnswerNames& names) {
    LineRequest request;
    request.fieldLineText = n <= 7;  // texts go into kudomat.cfg's field lines
    request.awaited = names.awaited;
    request.answerName = names.answerName;
    return request;
}

std::string askText(Console& console, int n) {
    showQuestion(console, n);
    AnswerNames names(n);
    return readLine(console, requestFor(n, names));
}

int16_t askNumber(Console& console, int n) {
    showQuestion(console, n);
    AnswerNames names(n);
    return readInteger(console, requestFor(n, names));
}

}  // namespace

void runSetup(Console& console) {
    refuseDirectoryOthersMayWrite();
    // A kudomat.cfg that could not be replaced, or that a run would not take
    // orders from, would waste every answer (and is looked at again at the save).
    refuseUntrustedOrders(walkPath(configFileName, std::string("Cannot replace ") + configFileName));
    checkReplaceable(configFileName);
    // Nor could one saved without the directory's lock.
    checkLockable();
    SetupAnswers answers;
    answers.bbsName = askText(console, 1);
    answers.sysopName = askText(console, 2);
    answers.userFilePath = askText(console, 3);
    answers.plainBulletinPath = askText(console, 4);
    answers.ansiBulletinPath = askText(console, 5);
    answers.headerLine1 = askText(console, 6);
    answers.headerLine2 = askText(console, 7);
    answers.level1 = askNumber(console, 8);
    answers.level2 = askNumber(console, 9);
    answers.level3 = askNumber(console, 10);
    {
        // Not while a bulletin run of this directory may be reading it. At a
        // keyboard the answers are worth the wait, however long that run takes.
        DirectoryLock lock;
        bool typed = console.terminal && console.terminal->inputIsTerminal;
        lockWorkingDirectory(console, lock, typed ? LockWait::whileHeld : LockWait::bounded);
        saveConfig(answers);
    }

    clearScreen(console);
    drawLine(console, 10, 12, 25, "A KUDOMAT.CFG file has been created.");
    drawLine(console, 11, 14, 6, "If Kudomatic does not run properly, check the KUDOMAT.CFG file for errors.");
}
