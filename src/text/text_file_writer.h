#pragma once
// A text file open for writing: every line ends with CR LF and nothing comes
// after the last one. Bytes are gathered in a buffer and reach the disk a
// full buffer at a time, and at flushWriter and closeWriter.
#include <cstddef>
#include <string>
#include <string_view>

#include "files/system_file.h"

namespace kudomatic {

struct TextFileWriter {
    Descriptor fd;
    std::string path;
    std::string buffer;       // written bytes not yet on disk
    size_t bufferSize = 512;  // may be raised for long outputs, before or after opening
    FileIdentity identity;

    TextFileWriter() = default;
    TextFileWriter(TextFileWriter&& other) noexcept = default;
    // Writes out and closes what this writer held first.
    TextFileWriter& operator=(TextFileWriter&& other) noexcept;
    // A writer still open here (the program is ending through a failure or a
    // break) writes what it holds and closes, ignoring errors.
    ~TextFileWriter();
};

// Writes into a descriptor opened for it; the writer closes it. `path` names
// the file in causes.
void writeTo(TextFileWriter& writer, Descriptor fd, const std::string& path);

// The text's bytes unchanged, then CR LF.
void writeLine(TextFileWriter& writer, std::string_view text);

// The same into a file's content built whole in memory, for a file that is
// replaced as a whole.
void appendLine(std::string& content, std::string_view text);

// Adds bytes already laid out as lines (each ended by CR LF) to the buffer,
// for the next flush or close to write: writes nothing itself, so it may run
// while a failure or a break unwinds.
void gatherBytes(TextFileWriter& writer, std::string_view bytes);

// Puts what the buffer holds on disk now (without waiting for the device).
void flushWriter(TextFileWriter& writer);

// Flushes and closes. Nothing else is added to the file.
void closeWriter(TextFileWriter& writer);

}  // namespace kudomatic
