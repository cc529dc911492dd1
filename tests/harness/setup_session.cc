/*
 * Drives the setup questionnaire through a ProgramRun and judges its progress by the emulated
 * screen. A run is started first; each answer then waits for its own question before any key goes
 * out, so keys cannot land on an earlier screen. Scripted runs skip those waits and push their
 * whole input through a pipe.
 */
#include "harness/setup_session.h"

#include <gtest/gtest.h>

#include <chrono>

#include "harness/terminal_screen.h"

void startSetup(ProgramRun& run, const std::string& directory, Input input, Output output) {
    RunOptions options;
    options.args = {"setup"};
    options.directory = directory;
    options.input = input;
    options.output = output;
    startProgram(run, options);
}

// Starts and feeds every run before waiting for any, so their pauses overlap. `setups` must be
// built for at least scripts.size() runs, since k indexes both of its vectors.
void runScriptedSetups(ScriptedSetups& setups, const std::string& config, const std::vector<std::string>& scripts) {
    std::vector<ProgramRun*> all;
    for (size_t k = 0; k < scripts.size(); ++k) {
        writeFile(setups.scratches[k].file("kudomat.cfg"), config);
        startSetup(setups.runs[k], setups.scratches[k].path, Input::pipe);
        sendKeys(setups.runs[k], scripts[k]);
        closeInput(setups.runs[k]);
        all.push_back(&setups.runs[k]);
    }
    waitForAllToEnd(all);
}

// The question indexes the table directly, so it must be 1 to 10; question 6 gives row 9.
int answerRowOf(int question) {
    static const int rows[10] = {7, 7, 7, 7, 7, 9, 9, 7, 8, 8};
    return rows[question - 1];
}

int answerColumnOf(int question) {
    static const int columns[10] = {6, 6, 8, 8, 8, 8, 9, 19, 27, 27};
    return columns[question - 1];
}

bool waitForQuestion(ProgramRun& run, int question, int timeoutMs) {
    std::string counter = "Question " + std::to_string(question) + " of 10";
    // The counter ends in column 49 whatever its length: "Question 3 of 10" has 16 characters and
    // starts at 34, "Question 10 of 10" has 17 and starts at 33.
    int column = 50 - static_cast<int>(counter.size());
    return waitForText(run, 4, column, counter, timeoutMs) &&
           waitForCursor(run, answerRowOf(question), answerColumnOf(question), timeoutMs) &&
           waitForCursorVisible(run, true, timeoutMs);
}

void answer(ProgramRun& run, int question, std::string_view keys) {
    if (!waitForQuestion(run, question)) {
        ADD_FAILURE() << "question " << question << " was not asked; the screen:\n" << screenText(run.screen);
        return;
    }
    sendKeys(run, keys);
    sendKeys(run, "\r");
}

int hitAnyKeyAfterBreak(ProgramRun& run) {
    if (!waitForText(run, 0, 1, "Hit any key to return to system")) {
        ADD_FAILURE() << "no keyboard break shown; the screen:\n" << screenText(run.screen);
        return waitForExit(run);
    }
    return pressKeyUntilExit(run, " ");
}

bool waitForCursorShape(ProgramRun& run, int shape, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The shape is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (run.screen.cursorShape != shape) {
        if (run.outputEnded || std::chrono::steady_clock::now() >= deadline) return false;
        readOutputFor(run, 5);
    }
    return true;
}

int pcForegroundOf(const ProgramRun& run, int row, int column) {
    return pcColorOf(foregroundOf(run.screen, row, column));
}

std::string trimmedRow(const ProgramRun& run, int row) {
    std::string text = rowText(run.screen, row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string configBytes(const ConfigAnswers& answers) {
    std::string bytes;
    for (const std::string& text : answers.texts) bytes += "\"" + text + "\"\r\n";
    for (int level : answers.levels) bytes += std::to_string(level) + "\r\n";
    return bytes;
}
