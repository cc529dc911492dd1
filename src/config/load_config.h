#pragma once
// Reading kudomat.cfg for a bulletin run.
#include "config/config.h"

namespace kudomatic {

// Reads kudomat.cfg in the current directory. A file that cannot be read
// fails with a cause that names the line and what was found there.
Config loadConfig();

// Fails when a path the bulletin run needs is empty, naming its line.
void checkConfigPaths(const Config& config);

}  // namespace kudomatic
