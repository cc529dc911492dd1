/*
 * Checks what a run leaves behind: its terminal, its error screen and its files. The screen checks
 * only read the ProgramRun they are given, so the caller must first have driven it to its end;
 * expectRefusedWith alone starts a run itself and takes it through that whole course. Mismatches
 * are reported as gtest failures, while the file helpers return what they find.
 */
#include "harness/fault_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "harness/terminal_screen.h"
#include "support/scratch_dir.h"

void expectTerminalGivenBack(const ProgramRun& run) {
    EXPECT_EQ(modesText(run.modesAfter), modesText(run.modesBefore)) << "the terminal's modes";
    EXPECT_TRUE(run.screen.cursorVisible) << "the cursor is shown again";
    EXPECT_FALSE(run.screen.altScreenUsed);
}

std::string causeOnScreen(const ProgramRun& run) {
    std::string text;
    bool lastRowFull = true;
    for (int row = 15; row <= 23; ++row) {
        std::string line = rowText(run.screen, row);
        // On a blank row the search gives npos, and npos + 1 is 0, so the whole line goes and the
        // loop ends.
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.empty()) break;
        if (!text.empty() && !lastRowFull) text += ' ';
        lastRowFull = line.size() == 80;
        text += line;
    }
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

void expectErrorScreen(const ProgramRun& run, const std::string& cause) {
    EXPECT_TRUE(hasText(run.screen, 13, 18, "ERROR: Please check KUDOMAT.CFG file for errors."))
        << screenText(run.screen);
    // The whole cause decides where it stands: column 18 when it fits in 18 to 80.
    std::string row = rowText(run.screen, 15);
    row.erase(row.find_last_not_of(' ') + 1);
    // The prefix test comes first, so the size is at least 17 when 17 is subtracted.
    bool underError = row.rfind(std::string(17, ' ') + cause, 0) == 0 && row.size() - 17 <= 63;
    bool atTheEdge = row.size() > 63 && causeOnScreen(run).rfind(cause, 0) == 0;
    EXPECT_TRUE(underError || atTheEdge) << "cause: " << causeOnScreen(run);
}

void expectRefusedWith(RunOptions options, const std::string& cause) {
    // The screen may break the cause over rows; the redirected text can be compared whole.
    options.errors = Output::file;
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 13, 18, "ERROR:")) << screenText(run.screen);
    EXPECT_EQ(pressKeyUntilExit(run, " "), 1);
    expectTerminalGivenBack(run);
    EXPECT_EQ(redirectedErrors(run), "kudomatic: " + cause + "\n");
}

std::vector<std::string> temporaryFilesIn(const std::string& directory) {
    std::vector<std::string> temporaries;
    for (const std::string& name : fileNames(directory))
        if (name.find(".new-") != std::string::npos) temporaries.push_back(name);
    return temporaries;
}

bool matchListLines(const std::string& path, std::vector<std::string>& lines) {
    std::string bytes = readFile(path);
    lines.clear();
    for (size_t at = 0; at < bytes.size();) {
        // Searching from at + 1 keeps the opening quote from matching as the closing one: "ANN" at
        // 0 ends at 4, and the next line starts at 7.
        size_t end = bytes.find("\"\r\n", at + 1);
        if (bytes[at] != '"' || end == std::string::npos) return false;
        lines.push_back(bytes.substr(at + 1, end - at - 1));
        at = end + 3;
    }
    return true;
}
