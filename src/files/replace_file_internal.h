#pragma once
// The names of the temporaries a replacement leaves while it works; the
// replacement's tests look at them too.
#include <string>

namespace kudomatic {

// Whether `entry` is the name of a temporary of the file `name`, and if so
// the process id it carries.
bool isTemporaryOf(const std::string& name, const std::string& entry, long& writerPid);

}  // namespace kudomatic
