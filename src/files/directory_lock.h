#pragma once
// One run at a time in a working directory. A bulletin run holds the lock
// from before its match lists are made until they are removed, and setup
// while it replaces kudomat.cfg, so that a second run started meanwhile (a
// nightly one and one by hand) never touches the first one's files. The lock
// is flock(2) on the directory itself: it leaves no file behind, and the
// system lets go of it however the process ends.

struct DirectoryLock {
    int fd = -1;

    DirectoryLock() = default;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock();
};

// Tries once to take the lock on the current directory: true when taken,
// false while another run holds it. Raises RunFailure where it cannot be taken at all.
bool tryLockWorkingDirectory(DirectoryLock& lock);
