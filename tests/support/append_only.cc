#include "support/append_only.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool changeAppendOnly(const std::string& path, int flag) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                (flags = (flags & ~FS_APPEND_FL) | flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) ::close(fd);
    return done;
}

}  // namespace

AppendOnly::AppendOnly(const std::string& directory) : path(directory) { set = changeAppendOnly(path, FS_APPEND_FL); }

AppendOnly::~AppendOnly() {
    if (set) changeAppendOnly(path, 0);
}
