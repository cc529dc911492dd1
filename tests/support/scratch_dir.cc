#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The files the tests write are nobody else's to change, whatever the umask
// of whoever runs the tests: a kudomat.cfg that others may write is refused.
[[maybe_unused]] const mode_t umaskOfTheTests = [] {
    mode_t tighter = ::umask(022) | 022;
    ::umask(tighter);
    return tighter;
}();

}  // namespace

ScratchDir::ScratchDir() {
    char name[] = "/tmp/kudomatic-test-XXXXXX";
    if (mkdtemp(name) == nullptr) ADD_FAILURE() << "harness: cannot make a scratch directory";
    path = name;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken permissions away to make files unreadable. Only a
    // directory's own stand in the way of removing what it holds, so only
    // directories get them back, not each of a directory's 200,000 files.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored))
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

ScratchWorkingDirectory::ScratchWorkingDirectory() {
    char buffer[PATH_MAX];
    previous = getcwd(buffer, sizeof buffer) ? buffer : "/";
    if (chdir(scratch.path.c_str()) != 0) ADD_FAILURE() << "harness: cannot enter " << scratch.path;
}

ScratchWorkingDirectory::~ScratchWorkingDirectory() {
    if (chdir(previous.c_str()) != 0) ADD_FAILURE() << "harness: cannot go back to " << previous;
}

std::string ScratchDir::file(std::string_view name) const { return path + "/" + std::string(name); }

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) ADD_FAILURE() << "harness: cannot write " << path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) ADD_FAILURE() << "harness: cannot read " << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

long long sizeOnDisk(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

std::vector<std::string> fileNames(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto& entry : std::filesystem::directory_iterator(directory, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
