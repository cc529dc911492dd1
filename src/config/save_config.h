#pragma once
// Writing kudomat.cfg from the setup answers.
#include "config/settings.h"

namespace kudomatic {

// Writes the answers as a new kudomat.cfg in the current directory. The old
// file stays as it was until the new one is complete, then the new one takes
// its name, with the old one's owner, mode and attributes; a new one is made
// without write for group and others, whom no run would obey.
void saveConfig(const SettingValues& answers);

}  // namespace kudomatic
