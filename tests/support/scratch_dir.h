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

// For the steps that work in the current directory (the match lists,
// kudomat.cfg): a scratch directory made current for one test.
struct ScratchWorkingDirectory {
    ScratchDir scratch;
    std::string previous;
    ScratchWorkingDirectory();
    ~ScratchWorkingDirectory();
    std::string file(std::string_view name) const { return scratch.file(name); }
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);  // the test fails if it cannot be read
bool fileExists(const std::string& path);       // also a dangling link
// The size stat(2) reports, or -1 when there is no such file.
long long sizeOnDisk(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> fileNames(const std::string& directory);
