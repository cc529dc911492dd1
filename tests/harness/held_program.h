#pragma once
// Holding a running program at a chosen moment of its run, from outside, as
// a debugger would (ptrace): right after it made a given system call on a
// given file. While it is held a test can send it a signal, change its files
// or look at what it holds open, and then let it go on. Moments that a
// program passes in microseconds (a bulletin written, a file renamed) are
// caught this way exactly, never by timing. A hold steps the program from
// call to call (PTRACE_SYSCALL) and wakes at each stop as it comes; a
// seccomp filter that stopped it only at the calls asked about would make
// those calls fail with ENOSYS once the program is let go untraced.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "harness/program_run.h"

enum class CallKind {
    opening,   // open or openat of the path
    reading,   // read or pread of a descriptor open on the path
    writing,   // write or pwrite of a descriptor open on the path
    renaming,  // rename of the path (as the old name)
    removing,  // unlink of the path
};

struct CallPoint {
    CallKind kind;
    std::string pathPart;  // a part of the path as the program names it (or, for reading, the file's full path)
    int occurrence = 1;    // hold after the n-th such call
};

// Whether the system lets this test trace the programs it starts; the tests
// that hold a program skip without it.
bool tracingAllowed();

// Whether a run of another user (started through setpriv) can be held too:
// root needs CAP_SYS_PTRACE for that, which a container's root may lack.
bool tracingOtherUsersAllowed();

// A test that holds the program skips, saying why, where it cannot.
#define SKIP_WITHOUT_TRACING() \
    if (!tracingAllowed())     \
    GTEST_SKIP() << "tracing is not allowed here: the program cannot be held at a moment of its run"
#define SKIP_WITHOUT_TRACING_OTHERS() \
    if (!tracingOtherUsersAllowed())  \
    GTEST_SKIP()                      \
        << "root here may not trace another user's run (no CAP_SYS_PTRACE, as in a container): it cannot be held"

// Root's program in another user's directory, on a terminal, forks the run
// that takes that user's rights and stays to give the terminal back: a hold
// follows it into that run, and from then on holds, releases, signals and
// looks of these calls reach it (heldProcess), while the exit status stays
// the program's (run.pid).
pid_t heldProcess(const ProgramRun& run);

// Runs the program (reading its output meanwhile) until it has made the call,
// and holds it as the call returns. A program held already goes on from
// where it is held, so that the n-th call counts from there exactly. False,
// with the test failed, when the program ends first or the moment does not
// come within the time. While held, only the screen may be read: waits for
// the program's end would mistake the hold for it.
bool holdAt(ProgramRun& run, const CallPoint& point, int timeoutMs = patientMs);

// Starts the program held before its first step (so that no moment of its
// run can pass before the first hold). False, with the test failed, when
// that cannot be done.
bool startHeld(ProgramRun& run, const RunOptions& options);

// Holds the program wherever it is now (waiting for a key, say).
bool holdNow(ProgramRun& run);

// The same for a program that is not run.pid itself but runs on its terminal
// (a job that a shell started).
bool holdProcessAt(ProgramRun& run, pid_t pid, const CallPoint& point, int timeoutMs = patientMs);

// Lets a held program go on. A signal given here arrives before it takes
// another step.
void releaseProgram(ProgramRun& run, int signal = 0);
void releaseProcess(pid_t pid, int signal = 0);

// Sends a held program's next instruction to address 0, so that as it goes
// on it meets a fault of its own (SIGSEGV from the processor, not a signal
// sent). False, with the test failed, where that cannot be done.
bool faultAtNextStep(ProgramRun& run);

// The files the program holds open, by their full paths.
std::vector<std::string> openFilesOf(pid_t pid);

// The flags it holds a file open with (O_RDONLY, O_WRONLY…), -1 if it does not.
int openFlagsOf(pid_t pid, const std::string& path);

// Whether the program holds a lock of any kind on any file.
bool holdsAnyLock(pid_t pid);

// Whether it holds (or waits for) a lock on the file or directory at path.
bool holdsLockOn(pid_t pid, const std::string& path);

// The process is stopped (by SIGSTOP, SIGTSTP or a tracer) right now.
bool isStopped(pid_t pid);

// Until the program sits in a wait for its keyboard with no time limit (poll
// or ppoll of a descriptor, no time-out), reading its output meanwhile; false
// when it ends first or the time runs out. Shows that a wait for one key has
// begun, and that what came before it was not taken as that key. A line
// being read waits the same way: look only once that is over.
bool waitForKeyWait(ProgramRun& run, int timeoutMs = patientMs);

// The same for a wait with a time limit (the pause), of the process `pid`
// on the run's terminal. Keys typed from then on are not taken for keys
// that were waiting before it.
bool waitForTimedKeyWait(ProgramRun& run, pid_t pid, int timeoutMs = patientMs);

// The one child of a process (a program a shell started), or -1.
pid_t onlyChildOf(pid_t pid);
