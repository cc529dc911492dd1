#include "files/missing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/run_failure.h"
#include "files/system_file.h"

namespace kudomatic {

namespace {

// A board's directory holds a few dozen names; a directory of millions is
// not searched to the end for a hint.
constexpr long mostEntriesLooked = 65536;

constexpr const char* caseCounts = "; on Linux the case of a name counts)";

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameButCase(const char* entry, const std::string& name) {
    if (std::strlen(entry) != name.size() || name == entry) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (asciiLower(entry[i]) != asciiLower(name[i])) return false;
    return true;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The first name in the directory held by `directoryFd` that is `name` in
// another case of its ASCII letters, or "". The directory is read through
// that descriptor up to the first match and no further than a bounded
// number of entries; nothing in it is opened.
std::string nameInOtherCase(int directoryFd, const std::string& name) {
    if (directoryFd < 0 || name.empty()) return "";
    // "." of the directory held: the same directory, not a name looked up again.
    DirectoryListing listing(directoryFd);
    if (listing.stream == nullptr) return "";
    std::string found;
    for (long looked = 0; looked < mostEntriesLooked; ++looked) {
        const dirent* entry = ::readdir(listing.stream);
        if (entry == nullptr) break;
        if (sameButCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    return found;
}

}  // namespace

bool isDosPath(const std::string& path) {
    return (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') || path.find('\\') != std::string::npos;
}

void failMissing(const WalkedPath& walked, int error, const std::string& cause) {
    if (error != ENOENT && error != ENOTDIR) failWithError(cause, error);
    std::string hint = isDosPath(walked.given) ? std::string(" (") + dosPathText + ")" : "";
    if (hint.empty() && error == ENOENT && !exists(walked)) {
        std::string other = nameInOtherCase(walked.directoryFd.get(), walked.name);
        if (!other.empty()) hint = " (its directory holds " + other + caseCounts;
    }
    // A directory on the way, in another case: which part differs.
    if (hint.empty() && error == ENOENT && walked.lackingFd.isOpen()) {
        std::string part = walked.lacking.substr(walked.lacking.rfind('/') + 1);
        std::string other = nameInOtherCase(walked.lackingFd.get(), part);
        std::string directory = directoryOf(walked.lacking);
        if (directory == ".") directory = "the working directory";
        if (!other.empty()) hint = " (" + directory + " holds " + other + ", not " + part + caseCounts;
    }
    // The error number goes with the cause, as failWithError gives it, so
    // that the entry point can tell whose rights were refused.
    throw RunFailure{cause + ": " + std::strerror(error) + hint, error};
}

}  // namespace kudomatic
