#include "config/setup.h"

#include <string>

#include "config/config.h"
#include "config/save_config.h"
#include "config/settings.h"
#include "console/line_input.h"
#include "console/lock_wait.h"
#include "console/terminal.h"
#include "files/path_walk.h"
#include "files/replace_file.h"
#include "files/trusted_files.h"

namespace kudomatic {

namespace {

// The ruler's numbers and bars measure the header typed below them: the
// first bar stands where typing begins, each number above the character it names.
constexpr char rulerNumbers[] = "5         15        25        35        45        55        65";
constexpr char rulerBars[] = "|---|----|----|----|----|----|----|----|----|----|----|----|----|";
static_assert(sizeof rulerBars - 1 == headerWidth, "a bar for each character a header line keeps");

std::string blanks(int n) { return std::string(n, ' '); }

void drawRuler(Console& console, int extraIndent) {
    printLineAt(console, Colour::lightGreen, 7, 1, blanks(11 + extraIndent) + rulerNumbers);
    printLineAt(console, Colour::lightRed, 8, 1, blanks(7 + extraIndent) + rulerBars);
}

// Draws the screen of question n (1 to 10) and places the cursor for its answer.
void showQuestion(Console& console, int n) {
    const Setting& q = settings[n - 1];
    if (n > 1) clearScreen(console);  // the first uses the screen cleared at the start
    printLineAt(console, Colour::lightCyan, 2, 6,
                "Enter required data when prompted below to create your KUDOMAT.CFG file.");
    printLineAt(console, Colour::lightRed, 4, 1,
                blanks(n < 10 ? 33 : 32) + "Question " + std::to_string(n) + " of " + std::to_string(settingCount));
    printLineAt(console, Colour::yellow, 6, 1, blanks(q.indent) + q.question + blanks(q.trailing));
    if (q.extra == QuestionExtra::firstRuler) drawRuler(console, 0);
    if (q.extra == QuestionExtra::secondRuler) drawRuler(console, 1);
    if (q.extra == QuestionExtra::noneHint)
        printLineAt(console, Colour::yellow, 7, 1, blanks(26) + "If none, <Enter> a blank line.");
    setColor(console, Colour::white, Colour::black);
    locate(console, q.answerRow, q.answerColumn);
}

// Asks question n and keeps its answer. The answers' names in causes:
// "Input ended before the answer to question 3", "The answer to question 3, ...".
void ask(Console& console, int n, SettingValues& answers) {
    const Setting& setting = settings[n - 1];
    showQuestion(console, n);
    const std::string awaited = "the answer to question " + std::to_string(n);
    const std::string answerName = "The answer to question " + std::to_string(n);
    LineRequest request;
    request.fieldLineText = setting.kind != SettingKind::number;  // texts go into kudomat.cfg's field lines
    request.awaited = awaited;
    request.answerName = answerName;
    // Row 12 stands empty on a path's screen, below the longest answer.
    request.linuxPath = setting.kind == SettingKind::path;
    request.reasonRow = 12;
    request.reasonColumn = setting.answerColumn;
    if (setting.kind == SettingKind::number) answers.levels[setting.index] = readInteger(console, request);
    else answers.texts[setting.index] = readLine(console, request);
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
    SettingValues answers;
    for (int n = 1; n <= settingCount; ++n) ask(console, n, answers);
    {
        // Not while a bulletin run of this directory may be reading it. At a
        // keyboard the answers are worth the wait, however long that run takes.
        DirectoryLock lock;
        bool typed = console.terminal && console.terminal->inputIsTerminal;
        lockWorkingDirectory(console, lock, typed ? LockWait::whileHeld : LockWait::bounded);
        saveConfig(answers);
    }

    clearScreen(console);
    printLineAt(console, Colour::lightGreen, 12, 25, "A KUDOMAT.CFG file has been created.");
    printLineAt(console, Colour::lightCyan, 14, 6,
                "If Kudomatic does not run properly, check the KUDOMAT.CFG file for errors.");
}

}  // namespace kudomatic
