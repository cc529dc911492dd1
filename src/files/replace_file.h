#pragma once
// Replacing a file as a whole, as a careful editor saves. The path is walked
// once (path_walk.h) and everything after goes through the directory and the
// file the walk holds. The new content goes into a temporary file in that
// directory, created new and open to this user alone; once the content is
// in, it is given the old file's owner, group, attributes (ACLs among them)
// and permission bits (a file new to its name: modeForNewFile), and only once
// it is complete and on the device is it renamed over the old file. Until
// then the old file stays exactly as it was, and a replacement that does not
// complete leaves no temporary file behind.
//
// Where a rename could not keep what the old file holds (an owner or an
// attribute that this user may not give, a directory that refuses a new file
// while the file itself is writable, or one where no name can be renamed or
// removed: chattr +a), the file is written in place instead, keeping its
// owner, mode and attributes: its room is reserved first, so that a full disk
// fails with the old content whole.
//
// A temporary is named after its file, with ".new-", the writer's process id
// and random letters, and the writer holds a lock on it while it lives (tried
// once: nothing another process does with it makes a run wait). The next
// replacement of the same file removes those that a killed run left: regular,
// of this user or of the file's owner, neither locked nor leased, of a
// process that is gone; a leased one is left at once, never waited for.
// The directory is read as it is acted on, whatever number of names others
// put there.
#include <string>
#include <string_view>

#include "files/path_walk.h"

namespace kudomatic {

// Replaces the walked file (its path walked by a caller that looked at the
// file first) by `content`. A target that exists but is read-only (no write
// bit for anyone, or not writable by this program) is refused; so is a
// device, a FIFO or a directory, which a rename would replace by a plain file.
void replaceWalkedFile(const WalkedPath& walked, std::string_view content);

// Raises RunFailure unless the file at path could be replaced or written in
// place: an existing file must be a regular file that is not read-only and
// that this user may write; a missing one must be creatable in its directory.
// The checks hold for every user, root included, whom permissions would not stop.
void checkReplaceable(const std::string& path);

}  // namespace kudomatic
