#pragma once
// For the tests: a file replaced by its path alone, and (from the
// replacement's internals) the names of the temporaries it leaves.
#include <string>
#include <string_view>

#include "files/path_walk.h"
#include "files/replace_file.h"
#include "files/replace_file_internal.h"

namespace kudomatic {

// walkPath and replaceWalkedFile in one.
inline void replaceFile(const std::string& path, std::string_view content) {
    WalkedPath walked = walkPath(path, "Cannot replace " + path);
    replaceWalkedFile(walked, content);
}

}  // namespace kudomatic
