#include "bulletin/bulletin_paths.h"

#include <sys/stat.h>

#include <string>

#include "base/run_failure.h"
#include "files/directory_lock.h"
#include "scan/match_list.h"
#include "text/replace_file.h"

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// kudomat.cfg, a match list or the lock file, when path names it in the working directory,
// however it is written (the match lists need not exist yet); else empty.
std::string ownFileNamed(const std::string& path) {
    std::string name = nameOf(path);
    struct stat directory, working, file, own;
    bool inWorkingDirectory = ::stat(directoryOf(path).c_str(), &directory) == 0 && ::stat(".", &working) == 0 &&
                              sameFile(directory, working);
    for (const char* ownName : {configFileName, namesFileName, citiesFileName, lockFileName}) {
        if (inWorkingDirectory && name == ownName) return ownName;
        if (::stat(path.c_str(), &file) == 0 && ::stat(ownName, &own) == 0 && sameFile(file, own)) return ownName;
    }
    return "";
}

void checkBulletinPath(const char* what, const std::string& path, const struct stat& userFile) {
    std::string finalPath = followTrustedLinks(path, "Cannot replace " + path);
    struct stat file;
    if (::stat(finalPath.c_str(), &file) == 0 && sameFile(file, userFile))
        fail(std::string("The ") + what + " bulletin path " + path + " names the user file");
    std::string own = ownFileNamed(finalPath);
    if (!own.empty()) fail(std::string("The ") + what + " bulletin path " + path + " names " + own);
}

}  // namespace

void checkBulletinPaths(const Config& config, const UserFile& userFile) {
    struct stat user;
    if (::fstat(userFile.fd, &user) != 0) failWithErrno("Cannot read user file " + userFile.path);
    std::string own = ownFileNamed(config.userFilePath);
    // The scan makes the match lists anew: it would delete the board's file.
    // Read as the user file, the lock file would end the lock once closed.
    if (own == namesFileName || own == citiesFileName || own == lockFileName)
        fail("The user file path " + config.userFilePath + " names " + own);
    checkBulletinPath("MONO", config.plainBulletinPath, user);
    checkBulletinPath("ANSI", config.ansiBulletinPath, user);
}
