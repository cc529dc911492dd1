/*
 * Lets go of descriptors through close(2), either hiding the result or returning it.
 */
#include "base/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace kudomatic {

void Descriptor::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) {
        int error = errno;
        ::close(fd_);
        errno = error;
    }
    fd_ = fd;
}

int closeNow(Descriptor& descriptor) {
    int fd = descriptor.release();
    // The number was given up first, so the owner's destructor cannot close it a second time.
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
}

}  // namespace kudomatic
