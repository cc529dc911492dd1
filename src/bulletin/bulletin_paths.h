#pragma once
// The files a bulletin run writes must not be the ones it reads or keeps:
// a bulletin path that names the user file, kudomat.cfg, a match list or the
// directory's lock file (under any name: another spelling, a link, a hard
// link) would replace the board's user file with a bulletin, write a bulletin
// and then delete it, or end the lock.
//
// The paths are checked before the scan, so that a wrong kudomat.cfg costs no
// scan, and each again on the walk that its bulletin is written through, by
// device and inode: a name made a hard link to the user file while the scan
// ran is refused all the same.
#include <string>

#include "config/config.h"
#include "files/directory_lock.h"
#include "files/path_walk.h"
#include "files/system_file.h"
#include "scan/user_file.h"

namespace kudomatic {

// What a bulletin must never be, by identity; the match lists once the scan
// has made them.
struct KeptFiles {
    std::string userFilePath;  // for causes
    FileIdentity userFile, configFile, lockFile, namesFile, citiesFile;
};

// The user file open for the scan, kudomat.cfg in the working directory and
// the lock this run holds.
KeptFiles keptFilesOf(const UserFile& userFile, const DirectoryLock& lock);

// Raises RunFailure, before anything is written, when either bulletin path
// or the user file path names one of those files, or a bulletin path leads
// through a symbolic link that cannot be trusted or to a name that another
// user may have planted (files/path_walk.h).
void checkBulletinPaths(const Config& config, const KeptFiles& kept);

// Walks the path of the `what` ("MONO", "ANSI") bulletin for its writing and
// raises RunFailure when it names one of those files or a planted name.
WalkedPath walkBulletinPath(const char* what, const std::string& path, const KeptFiles& kept);

}  // namespace kudomatic
