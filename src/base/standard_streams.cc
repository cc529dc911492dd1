/*
 * Settles the state of descriptors 0 to 2 at the start of a run, and keeps the prefix that later
 * messages to standard error begin with.
 */
#include "base/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace kudomatic {

namespace {

// Points only at string literals, so a handler can read the text without memory or cleanup.
const char* prefix = "";

}  // namespace

int fillClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means that the number is closed.
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number: this one, as the ones below are open.
        int opened;
        do opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        while (opened < 0 && errno == EINTR);
        if (opened < 0) return errno;
    }
    return 0;
}

void noteWhetherStandardErrorIsTheJournal() {
    prefix = "";
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream) return;
    uintmax_t device = 0, inode = 0;
    char after = 0;
    // The trailing %c catches leftovers: "8:123" converts two items and is accepted, "8:123x"
    // converts three and is refused.
    if (std::sscanf(stream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &after) != 2) return;
    struct stat status;
    if (::fstat(2, &status) != 0) return;
    if (uintmax_t(status.st_dev) == device && uintmax_t(status.st_ino) == inode) prefix = "<3>";
}

const char* standardErrorPrefix() { return prefix; }

}  // namespace kudomatic
