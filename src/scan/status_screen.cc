#include "scan/status_screen.h"

#include <string_view>

#include "text/format_number.h"

namespace {

void showItem(Console& console, int row, int column, int colour, std::string_view text) {
    setColor(console, colour, 0);
    locate(console, row, column);
    printLine(console, text);
}

void showCountRow(Console& console, int row, uint32_t found, uint64_t sizeInBytes) {
    showItem(console, row, 27, 3, "# Found = ");
    showItem(console, row, 36, 15, formatNumber(float(found)));
    showItem(console, row, 43, 13, "% of Users:");
    showItem(console, row, 54, 15, formatNumber(percentOfUsers(found, sizeInBytes)));
}

void showOptionalLevel(Console& console, int row, int16_t level) {
    if (level > 0)
        showItem(console, row, 55, 14, formatNumber(level));
    else
        showItem(console, row, 56, 14, "N/A");
}

}  // namespace

void showSearchLabels(Console& console) {
    for (int row : {9, 12, 15}) showItem(console, row, 26, 12, "Searching for Security Level:");
}

void showSearchLevels(Console& console, const Config& config) {
    showItem(console, 9, 55, 14, formatNumber(config.level1));
    showOptionalLevel(console, 12, config.level2);
    showOptionalLevel(console, 15, config.level3);
}

// Drawing the latest counts once leaves the same cells as drawing every
// record's counts in turn: a count's text never gets shorter while it can
// still show beside its label (below ten million it only grows, from there
// on it fills the seven columns before the label), and a percentage never
// shrinks.
void showStatusRows(Console& console, const ScanTotals& totals) {
    showCountRow(console, 10, totals.found1, totals.sizeInBytes);
    showCountRow(console, 13, totals.found2, totals.sizeInBytes);
    showCountRow(console, 16, totals.found3, totals.sizeInBytes);
    showItem(console, 7, 34, 7, "Total Users:");
    showItem(console, 7, 46, 15, formatNumber(totals.totalUsers));
}

void showCreatingMessages(Console& console) {
    showItem(console, 18, 32, 7, "Creating MONO screen.");
    showItem(console, 19, 32, 9, "Creating ANSI screen.");
}
