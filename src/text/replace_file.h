#pragma once
// Replacing a file as a whole, as a careful editor saves. The new content goes
// into a temporary file beside the file the path leads to, created new (never
// through a link planted under its name); it is given the old file's owner,
// group, permission bits and extended attributes (ACLs among them), and only
// once it is complete and on the device is it renamed over the old file. Until
// then the old file stays exactly as it was, and a replacement that does not
// complete leaves no temporary file behind.
//
// Where a rename could not keep what the old file holds (an owner or an
// attribute that this user may not give, a directory that refuses a new file
// while the file itself is writable), the file is written in place instead:
// emptied, written and synced, keeping its owner, mode and attributes.
#include <sys/stat.h>

#include <string>

#include "text/text_file_writer.h"

struct ReplacementFile {
    std::string target;     // the path as given
    std::string finalPath;  // the file it leads to, through any symbolic links
    std::string temporary;  // empty when written in place
    TextFileWriter writer;  // open from beginReplacement on
    bool committed = false;
    int pendingSlot = -1;   // the temporary, kept ready for a fault's handler to remove

    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Not committed (a failure or a break unwinds through here): the
    // temporary file is removed and the target left alone.
    ~ReplacementFile();
};

// The directory that holds path ("." for a bare name).
std::string directoryOf(const std::string& path);

// The file a path leads to, with every symbolic link on the way (a directory
// of the path, or the file itself) followed. A link is followed only when it
// belongs to this user, to root, or to the owner of the file it leads to; a
// link that another user planted towards a file that is not theirs is
// refused, as are loops. A path without links comes back as it is. `cause`
// starts the failure's text.
std::string followTrustedLinks(const std::string& path, const std::string& cause);

// Raises RunFailure unless the file at path could be replaced or written in
// place: an existing file must be a regular file that is not read-only and
// that this user may write; a missing one must be creatable in its directory.
// The checks hold for every user, root included, whom permissions would not stop.
void checkReplaceable(const std::string& path);

// Opens `writer` on a temporary file beside the file targetPath leads to, or
// on that file itself where it has to be written in place. A target that
// exists but is read-only (no write bit for anyone, or not writable by this
// program) is refused; so is a device or a FIFO, which a rename would replace
// by a plain file.
void beginReplacement(ReplacementFile& file, const std::string& targetPath);

// Flushes the file and waits until it is on the device; a temporary file is
// then renamed over the target.
void commitReplacement(ReplacementFile& file);
