#pragma once
// The files a bulletin run writes must not be the ones it reads or keeps:
// a bulletin path that names the user file, kudomat.cfg, a match list or the
// directory's lock file (under any name: another spelling, a link, a hard
// link) would replace the board's user file with a bulletin, write a bulletin
// and then delete it, or end the lock.
#include "config/config.h"
#include "scan/user_file.h"

// Raises RunFailure, before anything is written, when either bulletin path
// or the user file path names one of those files, or a bulletin path leads
// through a symbolic link that cannot be trusted (files/path_walk.h).
void checkBulletinPaths(const Config& config, const UserFile& userFile);
