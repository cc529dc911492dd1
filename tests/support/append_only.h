#pragma once
// A directory made append-only (chattr +a) for as long as this lives: a name
// can be added but none renamed or removed. A file made immutable (chattr +i)
// the same way: it can be neither written, renamed over nor removed, by root
// as by its owner (EPERM). Only root may set either, and not every file
// system takes them.
#include <string>

struct AppendOnly {
    std::string path;
    bool set = false;  // false: it could not be set here
    explicit AppendOnly(const std::string& directory);
    AppendOnly(const AppendOnly&) = delete;
    AppendOnly& operator=(const AppendOnly&) = delete;
    ~AppendOnly();  // clears it again, so that the directory can be removed
};

struct Immutable {
    std::string path;
    bool set = false;  // false: it could not be set here
    explicit Immutable(const std::string& file);
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    ~Immutable();  // clears it again, so that the file can be removed
};
