#include "bulletin/bulletin_paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "base/run_failure.h"
#include "files/directory_lock.h"
#include "files/path_walk.h"
#include "files/system_file.h"
#include "scan/match_list.h"

namespace kudomatic {

namespace {

FileIdentity identityNamed(const char* name) {
    struct stat status;
    return ::fstatat(AT_FDCWD, name, &status, AT_SYMLINK_NOFOLLOW) == 0 ? identityOf(status) : FileIdentity{};
}

// kudomat.cfg, a match list or the lock file, when the walked path names it in the working
// directory, however it is written (the match lists need not exist yet), or is
// that file by identity; else empty.
std::string ownFileNamed(const WalkedPath& walked, const KeptFiles& kept) {
    struct stat directory, working, own;
    bool inWorkingDirectory = walked.directoryFd.isOpen() && ::fstat(walked.directoryFd.get(), &directory) == 0 &&
                              ::stat(".", &working) == 0 && sameFile(directory, working);
    struct Own {
        const char* name;
        FileIdentity identity;
    };
    const Own owns[] = {{configFileName, kept.configFile},
                        {namesFileName, kept.namesFile},
                        {citiesFileName, kept.citiesFile},
                        {lockFileName, kept.lockFile}};
    for (const Own& file : owns) {
        if (inWorkingDirectory && walked.name == file.name) return file.name;
        if (!exists(walked)) continue;
        if (sameFile(walked.status, file.identity)) return file.name;
        if (::lstat(file.name, &own) == 0 && sameFile(walked.status, own)) return file.name;
    }
    return "";
}

}  // namespace

KeptFiles keptFilesOf(const UserFile& userFile, const DirectoryLock& lock) {
    KeptFiles kept;
    kept.userFilePath = userFile.path;
    struct stat status;
    if (::fstat(userFile.fd.get(), &status) != 0) failWithErrno("Cannot read user file " + userFile.path);
    kept.userFile = identityOf(status);
    if (lock.fd.isOpen() && ::fstat(lock.fd.get(), &status) == 0) kept.lockFile = identityOf(status);
    kept.configFile = identityNamed(configFileName);
    return kept;
}

WalkedPath walkBulletinPath(const char* what, const std::string& path, const KeptFiles& kept) {
    const std::string cause = "Cannot replace " + path;
    WalkedPath walked = walkPath(path, cause);
    if (exists(walked) && sameFile(walked.status, kept.userFile))
        fail(std::string("The ") + what + " bulletin path " + path + " names the user file");
    std::string own = ownFileNamed(walked, kept);
    if (!own.empty()) fail(std::string("The ") + what + " bulletin path " + path + " names " + own);
    // Before the scan as well as at the writing.
    refusePlantedNames(walked, true, cause);
    return walked;
}

void checkBulletinPaths(const Config& config, const KeptFiles& kept) {
    // The scan makes the match lists anew: it would delete the board's file.
    // Read as the user file, the lock file would end the lock once closed.
    for (const char* list : {namesFileName, citiesFileName, lockFileName}) {
        struct stat own;
        if (::lstat(list, &own) == 0 && sameFile(own, kept.userFile))
            fail("The user file path " + config.userFilePath + " names " + list);
    }
    walkBulletinPath("MONO", config.plainBulletinPath, kept);
    walkBulletinPath("ANSI", config.ansiBulletinPath, kept);
}

}  // namespace kudomatic
