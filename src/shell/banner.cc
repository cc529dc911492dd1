/*
 * Draws the title, maker and licence lines at the top of the console.
 */
#include "shell/banner.h"

#include <string>

#include "version.h"

void showBanner(Console& console) {
    const std::string title = "Kudomatic " KUDOMATIC_VERSION " - TriBBS User Bulletin Generator";
    setColor(console, 15, 0);
    // Centres the title: 40 characters on 80 columns start at 20 + 1 = 21.
    locate(console, 1, (screenColumns - static_cast<int>(title.size())) / 2 + 1);
    printLine(console, title);
    setColor(console, 12, 0);
    locate(console, 2, 33);
    printLine(console, "By: QZ Software");
    setColor(console, 10, 0);
    locate(console, 4, 21);
    printLine(console, "Released as free software (MIT License).");
}
