#pragma once
// For the tests: a file replaced by its path alone, and the names of the
// temporaries a replacement leaves while it works.
#include <string>
#include <string_view>

#include "files/path_walk.h"
#include "files/replace_file.h"

namespace kudomatic {

// walkPath and replaceWalkedFile in one.
inline void replaceFile(const std::string& path, std::string_view content) {
    WalkedPath place = walkPath(path, "Cannot replace " + path);
    replaceWalkedFile(place, content);
}

// Whether `entry` is the name of a temporary of the file `name`, and if so
// the process id it carries. (Defined with the replacement, which names them.)
bool isTemporaryOf(const std::string& name, const std::string& entry, long& writerPid);

}  // namespace kudomatic
