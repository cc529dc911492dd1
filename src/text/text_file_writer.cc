/*
 * Collects text in memory and writes it to an open descriptor in whole blocks, each line ending in
 * CR LF. writeTo finishes the previous file before it adopts a new descriptor, writeLine and
 * gatherBytes fill the buffer, and flushWriter and closeWriter send what remains. Those paths
 * raise on an error, while the destructor and move assignment write what they can and drop errors.
 */
#include "text/text_file_writer.h"

#include <sys/stat.h>

#include <utility>

#include "base/run_failure.h"
#include "files/system_file.h"

namespace kudomatic {

namespace {

void adopt(TextFileWriter& writer, Descriptor fd, const std::string& path, FileIdentity identity) {
    writer.fd = std::move(fd);
    writer.path = path;
    // Bytes gathered while no file was open are dropped here, not carried into the new file.
    writer.buffer.clear();
    writer.identity = identity;
}

// Writes the first `count` bytes of the buffer, however many calls that
// takes, and drops them from the buffer. On failure the buffer keeps what
// did not reach the file.
void writeOut(TextFileWriter& writer, size_t count) {
    Written written = writeAll(writer.fd.get(), std::string_view(writer.buffer).substr(0, count));
    // Erased before the failure is raised, so that a later attempt doesn't write the same bytes
    // twice.
    writer.buffer.erase(0, written.count);
    if (written.error != 0) failWithError("Cannot write " + writer.path, written.error);
}

void releaseQuietly(TextFileWriter& writer) {
    if (!writer.fd.isOpen()) return;
    (void)writeAll(writer.fd.get(), writer.buffer);
    writer.fd.reset();
    writer.buffer.clear();
}

}  // namespace

TextFileWriter& TextFileWriter::operator=(TextFileWriter&& other) noexcept {
    if (this != &other) {
        // Must come before the members are replaced, as it writes this writer's remaining bytes to
        // its own file.
        releaseQuietly(*this);
        fd = std::move(other.fd);
        path = std::move(other.path);
        buffer = std::move(other.buffer);
        // A moved-from string may still hold text.
        other.buffer.clear();
        bufferSize = other.bufferSize;
        identity = other.identity;
    }
    return *this;
}

TextFileWriter::~TextFileWriter() { releaseQuietly(*this); }

void writeTo(TextFileWriter& writer, Descriptor fd, const std::string& path) {
    closeWriter(writer);
    // Taken before adopting, so a failure here leaves the writer without the new file.
    struct stat status = statusOf(fd.get(), "Cannot write " + path);
    adopt(writer, std::move(fd), path, identityOf(status));
}

void writeLine(TextFileWriter& writer, std::string_view text) {
    if (!writer.fd.isOpen()) failWithError("Cannot write " + writer.path, EBADF);
    writer.buffer.append(text);
    writer.buffer.append("\r\n");
    size_t block = writer.bufferSize > 0 ? writer.bufferSize : 1;
    // Only whole blocks go out: with a block of 4096 and 5000 bytes held, 4096 are written and 904
    // stay. A bufferSize of 0 counts as 1, so each line is written at once.
    if (writer.buffer.size() >= block) writeOut(writer, writer.buffer.size() / block * block);
}

void appendLine(std::string& content, std::string_view text) {
    content.append(text);
    content.append("\r\n");
}

// Adds no line ending and never writes, so the buffer can outgrow bufferSize until the next
// writeLine, flush or close.
void gatherBytes(TextFileWriter& writer, std::string_view bytes) { writer.buffer.append(bytes); }

void flushWriter(TextFileWriter& writer) {
    if (!writer.fd.isOpen() || writer.buffer.empty()) return;
    writeOut(writer, writer.buffer.size());
}

void closeWriter(TextFileWriter& writer) {
    if (!writer.fd.isOpen()) return;
    // When the flush fails the writer stays open, and its destructor closes it.
    flushWriter(writer);
    if (int error = closeNow(writer.fd)) failWithError("Cannot close " + writer.path, error);
}

}  // namespace kudomatic
