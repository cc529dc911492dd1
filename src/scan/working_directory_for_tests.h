#pragma once
// For unit tests of steps that work in the current directory (the match-list
// files, kudomat.cfg): a scratch directory made current for one test.
#include <unistd.h>

#include <climits>
#include <string>

#include "text/test_scratch.h"

struct ScratchWorkingDirectory {
    ScratchDirectory scratch;
    std::string previous;

    ScratchWorkingDirectory() {
        char buffer[PATH_MAX];
        previous = getcwd(buffer, sizeof buffer) ? buffer : "/";
        if (chdir(scratch.path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << scratch.path;
    }
    ~ScratchWorkingDirectory() {
        if (chdir(previous.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << previous;
    }
    std::string file(std::string_view name) const { return scratch.file(name); }
};
