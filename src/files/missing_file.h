#pragma once
// Why a file the SysOp named is missing, said where the program can tell
// without guessing: a path written the DOS way, or the name beside it in
// another letter case (a board moved from DOS). Only the cause says so;
// nothing is opened or read under the other name.
#include <string>

#include "files/path_walk.h"

namespace kudomatic {

// Raises RunFailure: the cause, the system's reason for `error`, and the
// hint that fits the walked path, if any.
[[noreturn]] void failMissing(const WalkedPath& path, int error, const std::string& cause);

}  // namespace kudomatic
