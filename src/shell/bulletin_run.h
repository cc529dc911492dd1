#pragma once
#include "console/console.h"

namespace kudomatic {

// The bulletin run, step by step from the banner to the removal of the match
// lists. Raises RunFailure when any step cannot complete.
void runBulletin(Console& console);

}  // namespace kudomatic
