#pragma once
// A run of the program as another user of the machine (through setpriv).
#include <sys/types.h>

#include "harness/program_run.h"
#include "support/user_process.h"

// The program at that path, or where that user may not reach it (a checkout
// in a directory others cannot search) a copy that they may: an emulator
// (qemu-user) opens a program by its path with the rights of the user it
// runs as, and so does a program that setpriv starts when it starts another.
std::string programTheUserMayRun(const std::string& program, uid_t uid, gid_t gid);

// The program's options, run as that uid with the one group gid through
// setpriv (the user need not exist in the password file), the program
// where that user may run it.
RunOptions runAs(RunOptions options, uid_t uid, gid_t gid);

RunOptions runAs(RunOptions options, const SystemUser& user);
