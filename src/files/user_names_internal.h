#pragma once
// The user database looked up from a buffer of the given size, which the
// look-up grows; its tests start it small, so that an entry too long for it
// (ERANGE) is met at will.
#include <cstddef>

#include "files/user_names.h"

namespace kudomatic {

UserEntry userEntryOf(uid_t uid, size_t bufferSize);

}  // namespace kudomatic
