#pragma once
// One run at a time in a working directory. A bulletin run holds the lock
// from before its match lists are made until they are removed, and setup
// while it replaces kudomat.cfg, so that a second run started meanwhile (a
// nightly one and one by hand) never touches the first one's files.
//
// The lock is a write lock (fcntl(2)) on the file kudomat.lck, which the run
// makes in the directory and removes again before it lets go. A write lock
// needs the file open for writing, and only those who may write the
// directory may open the file: so a process that could not do a run here
// itself (one that may only read the directory) cannot make a run wait, and
// a directory that the run may write and search but not list will do. The system
// lets go of the lock however the process ends; a kudomat.lck that a killed
// run left is taken over by the next run, which removes it in its turn.
//
// A lock of this kind belongs to the process and ends with the first close of
// any descriptor of the file: the run opens kudomat.lck nowhere else (the
// bulletin and user-file paths may not name it).
#include <sys/types.h>

#include <string>

#include "base/descriptor.h"

namespace kudomatic {

inline constexpr const char* lockFileName = "kudomat.lck";

struct DirectoryLock {
    Descriptor fd;  // kudomat.lck, open for writing and locked
    int removalSlot = -1;

    DirectoryLock() = default;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    // Removes kudomat.lck while still holding it, then lets go.
    ~DirectoryLock();
};

// The run that holds the lock, as far as the system says.
struct LockHolder {
    pid_t pid = 0;          // 0: not known
    std::string user;       // its user's name, or number, as /proc shows it; empty: not known
    std::string fileOwner;  // where /proc hides its user: whose kudomat.lck is
    // This user may neither open kudomat.lck nor read the system's locks:
    // whether any process holds the file cannot be told.
    bool cannotTell = false;
    bool operator==(const LockHolder&) const = default;
};

// "process 1234 of bbs", "process 483, whose lock file is root's",
// "process 1234", or "a process not known here".
std::string describeHolder(const LockHolder& holder);

// Tries once to take the lock on the working directory: true when taken;
// false while another run holds it, with `holder` saying which, or while
// that cannot be told (holder.cannotTell). Raises RunFailure where the lock
// cannot be had at all: the directory refuses the new file, a kudomat.lck is
// there that is not a run's, or one this user may not open that no process
// holds.
bool tryLockWorkingDirectory(DirectoryLock& lock, LockHolder& holder);

// Raises RunFailure when this user could never take the lock here, as it may
// not make files in the working directory: for setup, before its questions.
void checkLockable();

}  // namespace kudomatic
