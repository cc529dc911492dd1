/*
 * Mounts a size-limited tmpfs for the life of a SmallDisk, so that tests can meet a full or
 * read-only disk. A failed mount is only recorded, so `mounted` must be checked before the disk is
 * filled or remounted.
 */
#include "harness/small_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/descriptor.h"

SmallDisk::SmallDisk(std::string directory, size_t bytes) : path(std::move(directory)) {
    ::mkdir(path.c_str(), 0755);  // there, mounted or not, for the tests that do without the disk
    if (geteuid() != 0) {
        whyNot = "mounting a small tmpfs needs root";
        return;
    }
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("kudomatic-small-disk", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        whyNot = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        return;
    }
    mounted = true;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount away even while a file on it is open, where a plain unmount would
    // fail as busy.
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
}

void fillDisk(const SmallDisk& disk) {
    std::string filler = disk.path + "/filler";
    kudomatic::Descriptor fd(::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ASSERT_GE(fd.get(), 0) << filler << ": " << std::strerror(errno);
    char block[512];
    std::memset(block, 'f', sizeof block);
    // A short write still counts as progress; the loop ends on 0 or an error such as ENOSPC.
    while (::write(fd.get(), block, sizeof block) > 0) {}
}

bool makeReadOnly(const SmallDisk& disk) {
    return ::mount(nullptr, disk.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
