#pragma once
// A run of the program as another user of the machine (through setpriv).
#include "harness/program_run.h"
#include "support/user_process.h"

// The program's options, run as that user through setpriv (no other groups).
RunOptions runAs(RunOptions options, const SystemUser& user);
