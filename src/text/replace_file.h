#pragma once
// Replacing a file as a whole. The new content goes into a temporary file
// beside the target, created new (never through a link planted under its
// name), and only once it is complete and on the device is it renamed over
// the target. Until then the target stays exactly as it was, and a
// replacement that does not complete leaves no temporary file behind.
#include <string>

#include "text/text_file_writer.h"

struct ReplacementFile {
    std::string target;
    std::string temporary;
    TextFileWriter writer;  // the temporary file, open from beginReplacement on
    bool committed = false;

    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Not committed (a failure or a break unwinds through here): the
    // temporary file is removed and the target left alone.
    ~ReplacementFile();
};

// The directory that holds path ("." for a bare name).
std::string directoryOf(const std::string& path);

// Creates the temporary file beside targetPath and opens `writer` on it.
// A target that exists but is read-only (no write bit for anyone, or not
// writable by this program) is refused, as writing it in place would be;
// so is a device or a FIFO, which a rename would replace by a plain file.
void beginReplacement(ReplacementFile& file, const std::string& targetPath);

// Flushes the temporary file, waits until it is on the device, gives it the
// permission bits of the target it replaces, and renames it over the target.
void commitReplacement(ReplacementFile& file);
