#include "text/text_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/run_failure.h"
#include "files/system_file.h"

namespace {

void adopt(TextFileWriter& writer, int fd, const std::string& path, FileIdentity identity) {
    writer.fd = fd;
    writer.path = path;
    writer.buffer.clear();
    writer.identity = identity;
}

// Writes the first `count` bytes of the buffer, however many calls that
// takes, and drops them from the buffer. On failure the buffer keeps what
// did not reach the file.
void writeOut(TextFileWriter& writer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t written = ::write(writer.fd, writer.buffer.data() + done, count - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            int error = written == 0 ? ENOSPC : errno;
            writer.buffer.erase(0, done);
            errno = error;
            failWithErrno("Cannot write " + writer.path);
        }
        done += static_cast<size_t>(written);
    }
    writer.buffer.erase(0, count);
}

void releaseQuietly(TextFileWriter& writer) {
    if (writer.fd < 0) return;
    const char* data = writer.buffer.data();
    size_t left = writer.buffer.size();
    while (left > 0) {
        ssize_t written = ::write(writer.fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        data += written;
        left -= static_cast<size_t>(written);
    }
    closeQuietly(writer.fd);
    writer.fd = -1;
    writer.buffer.clear();
}

}  // namespace

TextFileWriter::TextFileWriter(TextFileWriter&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      path(std::move(other.path)),
      buffer(std::move(other.buffer)),
      bufferSize(other.bufferSize),
      identity(other.identity) {
    other.buffer.clear();
}

TextFileWriter& TextFileWriter::operator=(TextFileWriter&& other) noexcept {
    if (this != &other) {
        releaseQuietly(*this);
        fd = std::exchange(other.fd, -1);
        path = std::move(other.path);
        buffer = std::move(other.buffer);
        other.buffer.clear();
        bufferSize = other.bufferSize;
        identity = other.identity;
    }
    return *this;
}

TextFileWriter::~TextFileWriter() { releaseQuietly(*this); }

void writeTo(TextFileWriter& writer, int fd, const std::string& path) {
    close(writer);
    struct stat status = statusOf(fd, "Cannot write " + path);
    adopt(writer, fd, path, identityOf(status));
}

void openExclusive(TextFileWriter& writer, const std::string& path, int directoryFd) {
    int fd = tryOpenAt(directoryFd, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0) failWithErrno("Cannot create " + path);
    if (::fchmod(fd, modeForNewFile()) != 0) closeAndFail(fd, "Cannot create " + path);
    writeTo(writer, fd, path);
}

void writeLine(TextFileWriter& writer, std::string_view text) {
    if (writer.fd < 0) {
        errno = EBADF;
        failWithErrno("Cannot write " + writer.path);
    }
    writer.buffer.append(text);
    writer.buffer.append("\r\n");
    size_t block = writer.bufferSize > 0 ? writer.bufferSize : 1;
    if (writer.buffer.size() >= block) writeOut(writer, writer.buffer.size() / block * block);
}

void appendLine(std::string& content, std::string_view text) {
    content.append(text);
    content.append("\r\n");
}

void flushWriter(TextFileWriter& writer) {
    if (writer.fd < 0 || writer.buffer.empty()) return;
    writeOut(writer, writer.buffer.size());
}

void syncAndClose(TextFileWriter& writer) {
    if (writer.fd < 0) return;
    flushWriter(writer);
    // A FIFO or device has nothing to sync; that is no failure.
    if (::fsync(writer.fd) != 0 && errno != EINVAL) failWithErrno("Cannot sync " + writer.path);
    close(writer);
}

void close(TextFileWriter& writer) {
    if (writer.fd < 0) return;
    // When the flush fails the writer stays open, and its destructor closes it.
    flushWriter(writer);
    int fd = std::exchange(writer.fd, -1);
    // Linux releases the descriptor even when close is interrupted.
    if (::close(fd) != 0 && errno != EINTR) failWithErrno("Cannot close " + writer.path);
}
