#pragma once
// The program's one failure. Raised wherever an operation cannot complete and
// caught only at the entry point, which shows the error screen with `cause`.
#include <string>

struct RunFailure {
    std::string cause;  // what failed, on which file, and the system's reason
};

// Raises RunFailure with the given cause.
[[noreturn]] void fail(std::string cause);

// Raises RunFailure with the cause followed by ": " and the text of errno.
[[noreturn]] void failWithErrno(std::string cause);

// The keyboard break (Ctrl+C): ends the program at once, without the error
// screen. Raised where the break is noticed, handled only at the entry point.
struct KeyboardBreak {};
