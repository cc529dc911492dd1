#pragma once
// The three standard descriptors as the program finds them, and what its
// standard error is.

namespace kudomatic {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, as
// daemons and setuid programs do: otherwise the first file the run opens
// would take that number, and a message meant for standard error (a
// signal's, a fault's) would be written into it. Called first of all,
// before any file is opened. 0, or the error number where a closed one
// cannot be filled: the run cannot safely start.
int fillClosedStandardDescriptors();

// Notes whether standard error is systemd's journal: JOURNAL_STREAM holds
// the device and inode of the journal's stream ("DEV:INO"), and those are
// standard error's. That variable only tells how to write for the journal;
// it configures nothing.
void noteWhetherStandardErrorIsTheJournal();

// What each line written to standard error begins with: "<3>" for the
// journal (sd-daemon(3): the line is an error), otherwise nothing. Safe in
// a signal handler.
const char* standardErrorPrefix();

}  // namespace kudomatic
