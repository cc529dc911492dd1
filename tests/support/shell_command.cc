/*
 * Runs a command line through popen, gathers its output until end of file, then turns the wait
 * status into one number.
 */
#include "support/shell_command.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
    // The exec redirects the shell itself, so each command of "a; b" inherits it.
    std::string withErrors = "exec 2>&1 </dev/null; " + commandLine;
    FILE* pipe = popen(withErrors.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "harness: cannot start: " << commandLine;
        return result;
    }
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return result;
}

std::string shellQuote(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        // Close, escaped quote, reopen: it's becomes 'it'\''s'.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}
