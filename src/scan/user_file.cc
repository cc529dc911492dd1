#include "scan/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "base/end_signal.h"
#include "base/run_failure.h"
#include "files/path_walk.h"

namespace kudomatic {

namespace {

// The block's alignment in bytes, a page of 4 KiB: the system copies into
// page-aligned memory fastest. That recordsPerBlock is 4096 too is chance.
constexpr std::align_val_t pageAlignment = std::align_val_t(4096);

}  // namespace

void FreeBlock::operator()(char* block) const { ::operator delete(block, pageAlignment); }

UserFile openUserFile(const std::string& path) {
    UserFile file;
    file.path = path;
    // Looked at before it is opened: a FIFO or a device is refused unopened.
    const std::string cause = "Cannot open user file " + path;
    WalkedPath walked = walkPath(path, cause);
    if (exists(walked) && S_ISDIR(walked.status.st_mode)) fail(cause + ": Not a regular file");
    file.fd = openWalkedFile(walked, O_RDONLY, cause);
    struct stat status;
    if (fstat(file.fd.get(), &status) != 0) failWithErrno("Cannot read the size of user file " + path);
    file.sizeInBytes = uint64_t(status.st_size);
    uint64_t whole = file.sizeInBytes / recordSize;
    if (whole > largestRecordCount) fail("User file too large: " + path);
    file.wholeRecords = uint32_t(whole);
    // Exact in double; one rounding to single, as the screen has it.
    file.recordCount = float(double(file.sizeInBytes) / double(recordSize));
    // Through operator new, so that a lack of memory is met as everywhere else.
    file.block.reset(static_cast<char*>(::operator new(size_t(recordsPerBlock) * recordSize, pageAlignment)));
    posix_fadvise(file.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

void readRecordBlock(UserFile& file, uint32_t first, uint32_t count) {
    size_t wanted = size_t(count) * recordSize;
    off_t offset = off_t(first - 1) * off_t(recordSize);
    size_t got = 0;
    while (got < wanted) {
        ssize_t n = ::pread(file.fd.get(), file.block.get() + got, wanted - got, offset + off_t(got));
        if (n < 0) {
            if (errno == EINTR && !breakOrEndPending()) continue;
            failWithErrno("Cannot read user file " + file.path);  // or the end that interrupted it
        }
        if (n == 0) {
            uint64_t record = (uint64_t(offset) + got) / recordSize + 1;
            fail("User file " + file.path + " changed during the scan: record " + std::to_string(record) +
                 " is no longer there");
        }
        got += size_t(n);
    }
}

void closeUserFile(UserFile& file) {
    if (!file.fd.isOpen()) return;
    if (int error = closeNow(file.fd)) failWithError("Cannot close user file " + file.path, error);
}

}  // namespace kudomatic
