/*
 * Reads a path's attribute flags by ioctl, changes one bit and writes them back; each constructor
 * keeps the outcome in set, so its destructor clears the flag only after a successful set.
 */
#include "support/append_only.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/descriptor.h"

namespace {

// Sets or clears one of the file's attribute flags (`flag`, 0 to clear), keeping the others.
bool changeAttribute(const std::string& path, int which, int flag) {
    // Read-only, since a directory cannot be opened for writing, nor an immutable file when its
    // flag is to be cleared.
    kudomatic::Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    return fd.isOpen() && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags = (flags & ~which) | flag, ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0);
}

}  // namespace

AppendOnly::AppendOnly(const std::string& directory) : path(directory) {
    set = changeAttribute(path, FS_APPEND_FL, FS_APPEND_FL);
}

AppendOnly::~AppendOnly() {
    if (set) changeAttribute(path, FS_APPEND_FL, 0);
}

Immutable::Immutable(const std::string& file) : path(file) {
    set = changeAttribute(path, FS_IMMUTABLE_FL, FS_IMMUTABLE_FL);
}

Immutable::~Immutable() {
    if (set) changeAttribute(path, FS_IMMUTABLE_FL, 0);
}
