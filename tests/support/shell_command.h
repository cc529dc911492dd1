#pragma once
// Runs a shell command line to the end, for tests that drive the build tools
// (cmake --install, dpkg-buildpackage, dpkg-deb, lintian, groff) rather than the program itself.
#include <string>
#include <string_view>

struct CommandResult {
    int status = -1;     // the exit code, or 128 + the signal that ended it
    std::string output;  // standard output and standard error together
};

CommandResult runCommand(const std::string& commandLine);

// One word for the shell, whatever bytes it holds.
std::string shellQuote(std::string_view word);
