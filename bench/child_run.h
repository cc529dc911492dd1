#pragma once
// One start of a program for the benchmark: in a pseudo-terminal of 80 x 25
// whose output is read and counted as a terminal would read it, or with its
// output going to a file or a pipe. Measures what the program cost: wall
// time until its end, CPU time and peak memory as the kernel accounts them.
#include <cstdint>
#include <string>
#include <vector>

enum class Where {
    terminal,  // standard input and output on the pseudo-terminal
    file,      // input still on the terminal, output redirected to a file
    pipe,      // input from /dev/null, output into a pipe we read (as cron or a board event would run it)
};

struct ChildResult {
    int exitStatus = -1;  // the exit code, or 128 + the signal that ended it
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user + system
    double peakRssMb = 0;   // MiB
    uint64_t outputBytes = 0;
    int frames = 0;                   // bursts of terminal output with a quiet gap before them
    std::vector<size_t> frameStarts;  // where each burst begins in `output`
    std::string output;               // every byte of its output
};

// Runs argv[0] with its arguments in `directory` and waits for its end.
ChildResult runChild(const std::vector<std::string>& argv, const std::string& directory, Where where);
