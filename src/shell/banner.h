#pragma once
#include "console/console.h"

namespace kudomatic {

// The three banner lines at the top of the bulletin run's screen.
void showBanner(Console& console);

}  // namespace kudomatic
