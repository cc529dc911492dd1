/*
 * Draws a title centred by its computed length, which varies with the version text, above two
 * lines at fixed columns.
 */
#include "shell/banner.h"

#include <string>

#include "version.h"

namespace kudomatic {

void showBanner(Console& console) {
    const std::string title = "Kudomatic " KUDOMATIC_VERSION " - TriBBS User Bulletin Generator";
    printLineAt(console, Colour::white, 1, (screenColumns - static_cast<int>(title.size())) / 2 + 1, title);
    // Column worked out for an 80-column screen: 15 characters give (80 - 15) / 2 + 1 = 33.
    printLineAt(console, Colour::lightRed, 2, 33, "By: QZ Software");
    printLineAt(console, Colour::lightGreen, 4, 21, "Released as free software (MIT License).");
}

}  // namespace kudomatic
