#pragma once
// Why a file the SysOp named is missing, said where the program can tell
// without guessing: a path written the DOS way, or the name beside it in
// another letter case (a board moved from DOS). Only the cause says so;
// nothing is opened or read under the other name.
#include <string>

#include "files/path_walk.h"

// " (...)" for a path with a drive letter or a backslash, else "".
std::string dosPathHint(const std::string& path);

// The first name in the directory held by `directoryFd` that is `name` in
// another case of its ASCII letters, or "". The directory is read through
// that descriptor, a batch of entries at a time, up to the first match and
// no further than a bounded number of entries; nothing in it is opened.
std::string nameInOtherCase(int directoryFd, const std::string& name);

// Raises RunFailure: the cause, the system's reason for `error`, and the
// hint that fits the walked path, if any.
[[noreturn]] void failMissing(const WalkedPath& path, int error, const std::string& cause);
