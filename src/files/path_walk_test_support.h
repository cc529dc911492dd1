#pragma once
// For the tests: a file read by its path alone.
#include <fcntl.h>

#include <string>

#include "files/path_walk.h"

namespace kudomatic {

// walkPath and openWalkedFile(O_RDONLY) in one.
inline Descriptor openRegularForReading(const std::string& path, const std::string& cause) {
    WalkedPath walked = walkPath(path, cause);
    return openWalkedFile(walked, O_RDONLY, cause);
}

}  // namespace kudomatic
