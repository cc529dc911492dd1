#pragma once
// For the tests and the fuzzers: writers opened and closed in ways the
// program itself has no use for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "base/run_failure.h"
#include "files/system_file.h"
#include "text/text_file_writer.h"

namespace kudomatic {

// Creates a new file in the open directory and writes into it; fails when
// anything, even a dangling link, has the name. AT_FDCWD for the working
// directory, or for a path.
inline void openExclusive(TextFileWriter& writer, const std::string& path, int directoryFd = AT_FDCWD) {
    Opened created = tryOpenAt(directoryFd, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (!created.fd.isOpen()) failWithError("Cannot create " + path, created.error);
    if (::fchmod(created.fd.get(), modeForNewFile()) != 0) failWithErrno("Cannot create " + path);
    writeTo(writer, std::move(created.fd), path);
}

// Flushes, waits until the file is on the device, and closes.
inline void syncAndClose(TextFileWriter& writer) {
    if (!writer.fd.isOpen()) return;
    flushWriter(writer);
    // A FIFO or device has nothing to sync; that is no failure.
    if (::fsync(writer.fd.get()) != 0 && errno != EINVAL) failWithErrno("Cannot sync " + writer.path);
    closeWriter(writer);
}

}  // namespace kudomatic
