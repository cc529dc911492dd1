#pragma once
// The three ways a run ends before its work is done. Each is raised where it
// is noticed and caught only at the entry point, which ends the run by it.
//
// How every layer reports a failure, said here once: a step that cannot go
// on raises RunFailure (fail; failWithError with the error number it holds;
// failWithErrno only directly after the call that failed). A step whose
// failure its caller judges gives the error number back in its result
// (Opened, Written, WalkedPath::error, or an int: 0 where it worked). errno
// is never set for a later step to read, and every open descriptor is held
// by a Descriptor (base/descriptor.h), which closes it on every path.
#include <string>

namespace kudomatic {

// The program's one failure. Raised wherever an operation cannot complete;
// the entry point shows the error screen with `cause`.
struct RunFailure {
    std::string cause;  // what failed, on which file, and the system's reason
    int error = 0;      // that reason (errno), where the system gave one
};

// Raises RunFailure with the given cause.
[[noreturn]] void fail(std::string cause);

// Raises RunFailure with the cause followed by ": " and the text of the
// error number `error`, which it carries. A call interrupted (EINTR) by a
// signal that asked the run to end, or by a keyboard break, is no failure
// but that end (base/end_signal.h): that is raised instead.
[[noreturn]] void failWithError(std::string cause, int error);

// failWithError with errno: only directly after the call that failed.
[[noreturn]] void failWithErrno(std::string cause);

// The keyboard break (Ctrl+C): ends the program at once, without the error
// screen, with "*Break*" and, on a terminal, a wait for one key.
struct KeyboardBreak {};

// A signal that ends the run (SIGTERM, a hang-up, a CPU limit…): the run
// ends at once, leaving the files as a failure would (the same unwinding),
// and the program then ends by that signal.
struct EndRequest {
    int signalNumber;
};

}  // namespace kudomatic
