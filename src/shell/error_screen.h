#pragma once
#include <string>

#include "console/console.h"

namespace kudomatic {

// The one screen that ends a failed run: the two fixed texts of row 13, the
// cause on row 15, and a pause of four seconds or until a key is pressed.
void showErrorScreen(Console& console, const std::string& cause);

}  // namespace kudomatic
