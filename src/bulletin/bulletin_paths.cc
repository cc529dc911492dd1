#include "bulletin/bulletin_paths.h"

#include <sys/stat.h>

#include <string>

#include "base/run_failure.h"
#include "files/directory_lock.h"
#include "files/path_walk.h"
#include "files/system_file.h"
#include "scan/match_list.h"

namespace {

// kudomat.cfg, a match list or the lock file, when the walked path names it in the working
// directory, however it is written (the match lists need not exist yet); else empty.
std::string ownFileNamed(const WalkedPath& walk) {
    struct stat directory, working, own;
    bool inWorkingDirectory = walk.directoryFd >= 0 && ::fstat(walk.directoryFd, &directory) == 0 &&
                              ::stat(".", &working) == 0 && sameFile(directory, working);
    for (const char* ownName : {configFileName, namesFileName, citiesFileName, lockFileName}) {
        if (inWorkingDirectory && walk.name == ownName) return ownName;
        if (exists(walk) && ::lstat(ownName, &own) == 0 && sameFile(walk.status, own)) return ownName;
    }
    return "";
}

void checkBulletinPath(const char* what, const std::string& path, const struct stat& userFile) {
    WalkedPath walk = walkPath(path, "Cannot replace " + path);
    if (exists(walk) && sameFile(walk.status, userFile))
        fail(std::string("The ") + what + " bulletin path " + path + " names the user file");
    std::string own = ownFileNamed(walk);
    if (!own.empty()) fail(std::string("The ") + what + " bulletin path " + path + " names " + own);
}

}  // namespace

void checkBulletinPaths(const Config& config, const UserFile& userFile) {
    struct stat user;
    if (::fstat(userFile.fd, &user) != 0) failWithErrno("Cannot read user file " + userFile.path);
    // The scan makes the match lists anew: it would delete the board's file.
    // Read as the user file, the lock file would end the lock once closed.
    for (const char* list : {namesFileName, citiesFileName, lockFileName}) {
        struct stat own;
        if (::lstat(list, &own) == 0 && sameFile(own, user))
            fail("The user file path " + config.userFilePath + " names " + list);
    }
    checkBulletinPath("MONO", config.plainBulletinPath, user);
    checkBulletinPath("ANSI", config.ansiBulletinPath, user);
}
