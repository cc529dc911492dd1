#pragma once
// Driving the setup questionnaire from the outside: starting it, waiting for
// each question to ask for its answer, and the kudomat.cfg that answers give.
#include <string>
#include <string_view>
#include <vector>

#include "harness/program_run.h"
#include "support/scratch_dir.h"

// Starts `kudomatic setup` in the directory.
void startSetup(ProgramRun& run, const std::string& directory, Input input = Input::terminal,
                Output output = Output::terminal);

// Setup from a pipe, a run in a scratch directory of its own for each
// script, each directory holding `config` as its kudomat.cfg: every run is
// given its script and then the end of its input, all at once, and
// runScriptedSetups returns when all have ended (then waitForExit gives each
// its status). For cases that each wait out the error screen's pause, which
// no key can end from a pipe: the pause is waited once.
struct ScriptedSetups {
    explicit ScriptedSetups(size_t count) : scratches(count), runs(count) {}
    std::vector<ScratchDir> scratches;
    std::vector<ProgramRun> runs;
};
void runScriptedSetups(ScriptedSetups& setups, const std::string& config, const std::vector<std::string>& scripts);

// Where question n (1 to 10) echoes the first character typed: after the
// "? " mark for the number questions.
int answerRowOf(int question);
int answerColumnOf(int question);

// Waits until question n's screen shows and its answer is being read.
bool waitForQuestion(ProgramRun& run, int question, int timeoutMs = patientMs);

// Waits for question n, then types the keys and Enter.
void answer(ProgramRun& run, int question, std::string_view keys);

// After a keyboard break: waits for "Hit any key to return to system", then
// presses a key until the program takes one (it empties the keyboard buffer
// a moment after showing the text) and returns the exit status.
int hitAnyKeyAfterBreak(ProgramRun& run);

// Waits for the cursor shape (VTERM_PROP_CURSORSHAPE_...).
bool waitForCursorShape(ProgramRun& run, int shape, int timeoutMs = patientMs);

// The PC colour (0 to 15) of a cell's foreground.
int pcForegroundOf(const ProgramRun& run, int row, int column);

// The text of a row with its trailing blanks cut.
std::string trimmedRow(const ProgramRun& run, int row);

struct ConfigAnswers {
    std::vector<std::string> texts;  // the seven text answers as the file holds them (CP437)
    std::vector<int> levels;         // the three levels
};

// The exact bytes of kudomat.cfg for the answers.
std::string configBytes(const ConfigAnswers& answers);
