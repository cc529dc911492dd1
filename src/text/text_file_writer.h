#pragma once
// A text file open for writing: every line ends with CR LF and nothing comes
// after the last one. Bytes are gathered in a buffer and reach the disk a
// full buffer at a time, and at flushWriter and close.
#include <cstddef>
#include <string>
#include <string_view>

#include "text/system_file.h"

struct TextFileWriter {
    int fd = -1;
    std::string path;
    std::string buffer;       // written bytes not yet on disk
    size_t bufferSize = 512;  // may be raised for long outputs, before or after opening
    FileIdentity identity;

    TextFileWriter() = default;
    TextFileWriter(TextFileWriter&& other) noexcept;
    TextFileWriter& operator=(TextFileWriter&& other) noexcept;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;
    // A writer still open here (the program is ending through a failure or a
    // break) writes what it holds and closes, ignoring errors.
    ~TextFileWriter();
};

// Creates a new file; fails when anything, even a dangling link, has the name.
void openExclusive(TextFileWriter& writer, const std::string& path);

// The same, but false (with errno set) where the file cannot be created, for
// a caller that has another way.
bool tryOpenExclusive(TextFileWriter& writer, const std::string& path);

// Opens the existing regular file `expected` for writing it anew in place,
// emptied; refuses a link, and a file that is no longer the one expected.
void openInPlace(TextFileWriter& writer, const std::string& path, FileIdentity expected);

// The text's bytes unchanged, then CR LF.
void writeLine(TextFileWriter& writer, std::string_view text);

// Puts what the buffer holds on disk now (without waiting for the device).
void flushWriter(TextFileWriter& writer);

// Flushes, waits until the file is on the device, and closes: for a file
// written under a temporary name and then renamed over the real one.
void syncAndClose(TextFileWriter& writer);

// Flushes and closes. Nothing else is added to the file.
void close(TextFileWriter& writer);
