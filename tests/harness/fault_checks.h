#pragma once
// What every case of the fault suite checks after the program has ended: the
// terminal given back as it was found, the error screen with its cause, and
// a board's files as they must be left.
#include <string>
#include <vector>

#include "harness/program_run.h"

// The modes as found, the cursor shown, no alternate screen.
void expectTerminalGivenBack(const ProgramRun& run);

// The cause as the error screen shows it on rows 15 to 23: a row that ends
// short of the right edge was broken at a blank, a full one was cut.
std::string causeOnScreen(const ProgramRun& run);

// Row 13's two texts and the cause from row 15 on (in column 18 when the
// whole cause fits there, else in column 1); `cause` may be its start.
void expectErrorScreen(const ProgramRun& run, const std::string& cause);

// Runs the program to its error screen and its end (status 1, a key
// pressed), and checks the cause whole, as standard error has it.
void expectRefusedWith(RunOptions options, const std::string& cause);

// The names of temporary files (a replacement's "name.new-…") in a directory.
std::vector<std::string> temporaryFilesIn(const std::string& directory);

// The texts of a match-list file, line by line; false when it holds anything
// but whole field lines of quoted texts.
bool matchListLines(const std::string& path, std::vector<std::string>& lines);
