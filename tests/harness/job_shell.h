#pragma once
// A program started as an interactive shell starts a job: in a process group
// of its own, in the terminal's foreground, under a parent (the shell) that
// notices when it stops at Ctrl+Z, takes the terminal back and says so as a
// shell does, and on the test's word gives the terminal to the job again and
// continues it (fg). Only such a job can be stopped by Ctrl+Z at all: the
// system ignores a job-control stop in a process group without such a parent.
#include <sys/types.h>

#include "base/descriptor.h"
#include "harness/program_run.h"

struct Job {
    pid_t programPid = -1;  // the program itself; ProgramRun::pid is its shell
    // Closed in the reverse of this order, after the destructor has killed the job.
    kudomatic::Descriptor toShell;    // a byte here continues the job
    kudomatic::Descriptor fromShell;  // the shell writes a byte when the job has stopped

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job();  // ends a job still there, then its descriptors close
};

// As startProgram, with the terminal for output and, unless options.input
// is Input::nullDevice, for input. The shell ends as
// the job ends: with its exit status, or by the same signal.
void startJob(ProgramRun& run, Job& job, const RunOptions& options);

// Until the job has stopped and the shell has the terminal back (reading
// the output meanwhile).
bool waitForJobStopped(ProgramRun& run, Job& job, int timeoutMs = patientMs);

// fg.
void continueJob(ProgramRun& run, Job& job);
