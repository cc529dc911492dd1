#pragma once
// For the unit tests of the text files: a scratch directory under /tmp that
// is removed with everything in it, and whole-file reads and writes that do
// not go through the code under test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/run_failure.h"

struct ScratchDirectory {
    std::string path;

    ScratchDirectory() {
        char name[] = "/tmp/kudomat-text-XXXXXX";
        if (mkdtemp(name) == nullptr) ADD_FAILURE() << "cannot make a scratch directory";
        path = name;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void putFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool fileExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

inline long long sizeOnDisk(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// The cause of the RunFailure that `action` raises, or "(no failure)".
inline std::string failureCause(const std::function<void()>& action) {
    try {
        action();
    } catch (const RunFailure& failure) {
        return failure.cause;
    }
    return "(no failure)";
}
