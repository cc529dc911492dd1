#pragma once
// A directory made append-only (chattr +a) for as long as this lives: a name
// can be added there, but none renamed or removed. Only root may set it, and
// not every file system takes it.
#include <string>

struct AppendOnly {
    std::string path;
    bool set = false;  // false: it could not be set here
    explicit AppendOnly(const std::string& directory);
    AppendOnly(const AppendOnly&) = delete;
    AppendOnly& operator=(const AppendOnly&) = delete;
    ~AppendOnly();  // clears it again, so that the directory can be removed
};
