#pragma once
// Why a file the SysOp named is missing, said where the program can tell
// without guessing: a path written the DOS way, or the name beside it in
// another letter case (a board moved from DOS). Only the cause says so;
// nothing is opened or read under the other name.
#include <string>

#include "files/path_walk.h"

namespace kudomatic {

// Whether a path is written the DOS way: a drive letter ("C:") first, or a
// backslash anywhere. On Linux such a path names no file the SysOp meant.
bool isDosPath(const std::string& path);

// What such a path is, as causes and setup say it.
inline constexpr const char* dosPathText = "a DOS path; on Linux a path has no drive letter, and / between its parts";

// Raises RunFailure: the cause, the system's reason for `error`, and the
// hint that fits the walked path, if any.
[[noreturn]] void failMissing(const WalkedPath& walked, int error, const std::string& cause);

}  // namespace kudomatic
