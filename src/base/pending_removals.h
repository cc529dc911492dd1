#pragma once
// Files a run has made and must not leave behind, however it ends: the
// temporaries of a replacement while they are being written. They are kept
// here ready to remove, so that a handler for a fatal signal, which cannot
// unwind, can remove them with unlinkat(2) alone: no allocation, no lock.

namespace kudomatic {

// How many such files may be pending at once (a run has at most one
// replacement under way; a few more leave room).
constexpr int maxPendingRemovals = 8;

// Notes `name` (relative to the open directory `directoryFd`, or a path with
// AT_FDCWD) as a file to remove if the program ends now. Returns the slot to
// drop once the file is renamed or removed; -1 where every slot is taken or
// the name is too long (the file then relies on the normal unwinding alone).
int addPendingRemoval(int directoryFd, const char* name);

// The file of that slot is no longer the run's to remove (renamed over its
// target, or removed). -1 is ignored.
void dropPendingRemoval(int slot);

// Removes every pending file now. Safe in a signal handler; errors are
// ignored, as nothing more can be done about them there.
void removePendingFilesNow();

}  // namespace kudomatic
