#pragma once
// A disk that fills up: a tmpfs of a few pages mounted on a directory, for a
// write that the disk cannot take. Mounting needs root (CI runs as root);
// elsewhere `mounted` is false and `whyNot` says why, for the test's skip.
#include <cstddef>
#include <string>

struct SmallDisk {
    std::string path;
    bool mounted = false;
    std::string whyNot;

    // Makes the directory if needed and mounts a tmpfs of `bytes` on it.
    SmallDisk(std::string directory, size_t bytes);
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk();  // unmounts it, and everything on it is gone
};

// Writes a filler file on the disk until nothing more fits.
void fillDisk(const SmallDisk& disk);

// Nothing on the disk can be written or created any more (as root too).
bool makeReadOnly(const SmallDisk& disk);
