#pragma once
// Scratch directories and whole-file reads and writes for the tests' real files.
#include <string>
#include <string_view>
#include <vector>

// A new empty directory under /tmp, removed with everything in it at the end.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();
    std::string file(std::string_view name) const;  // path + "/" + name
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);  // the test fails if it cannot be read
bool fileExists(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> fileNames(const std::string& directory);
