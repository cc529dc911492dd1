#pragma once
#include "console/console.h"

namespace kudomatic {

// The setup questionnaire: ten questions, then a new kudomat.cfg.
void runSetup(Console& console);

}  // namespace kudomatic
