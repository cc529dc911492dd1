/*
 * One function-local list serves all the calls: opening appends an entry, closing erases the first
 * that matches, and the query scans for a match.
 */
#include "text/open_file_registry.h"

#include <vector>

namespace {

// At most a few files are open at once, so a plain list does.
std::vector<FileIdentity>& openFiles() {
    static std::vector<FileIdentity> files;
    return files;
}

bool sameFile(FileIdentity a, FileIdentity b) { return a.device == b.device && a.inode == b.inode; }

}  // namespace

bool isOpenInProgram(FileIdentity file) {
    for (FileIdentity open : openFiles())
        if (sameFile(open, file)) return true;
    return false;
}

void noteFileOpened(FileIdentity file) { openFiles().push_back(file); }

void noteFileClosed(FileIdentity file) {
    std::vector<FileIdentity>& files = openFiles();
    // A file that was never noted matches nothing and leaves the list as it is.
    for (size_t i = 0; i < files.size(); ++i) {
        if (sameFile(files[i], file)) {
            files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}
