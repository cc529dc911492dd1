#include "scan/status_screen.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "text/format_number.h"

namespace kudomatic {

namespace {

void showItem(Console& console, int row, int column, Colour colour, std::string_view text) {
    setColor(console, colour, Colour::black);
    locate(console, row, column);
    printLine(console, text);
}

// The screen's columns were laid out for counts of up to five digits. A
// larger count or total is shown as the exact whole number it is, however
// many digits it takes, and the label and percentage beside a count move
// right to leave one blank after it.
constexpr uint32_t largestLaidOutCount = 99'999;

std::string countText(uint32_t found) {
    if (found <= largestLaidOutCount) return formatNumber(float(found));
    // Appended in place: at -O3 GCC 12 takes " " + a string for an overlapping copy.
    std::string text = " ";
    text += std::to_string(found);
    text += ' ';
    return text;
}

// The record count, file size / 256, exactly: a fraction of 1/256 has at
// most eight decimals.
std::string totalText(const ScanTotals& totals) {
    if (totals.sizeInBytes < uint64_t(largestLaidOutCount + 1) * recordSize) return formatNumber(totals.totalUsers);
    std::string text = " ";
    text += std::to_string(totals.sizeInBytes / recordSize);
    uint64_t fraction = (totals.sizeInBytes % recordSize) * 100'000'000 / recordSize;  // exact: 256 divides 10^8
    if (fraction > 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 8 - digits.size(), '0');
        text += '.';
        text += digits.substr(0, digits.find_last_not_of('0') + 1);
    }
    return text + " ";
}

void showCountRow(Console& console, int row, uint32_t found, uint64_t sizeInBytes) {
    std::string count = countText(found);
    int labelColumn = std::max(43, 36 + static_cast<int>(count.size()));
    showItem(console, row, 27, Colour::cyan, "# Found = ");
    showItem(console, row, 36, Colour::white, count);
    showItem(console, row, labelColumn, Colour::lightMagenta, "% of Users:");
    showItem(console, row, labelColumn + 11, Colour::white, formatNumber(percentOfUsers(found, sizeInBytes)));
}

void showOptionalLevel(Console& console, int row, int16_t level) {
    if (level > 0) showItem(console, row, 55, Colour::yellow, formatNumber(level));
    else showItem(console, row, 56, Colour::yellow, "N/A");
}

}  // namespace

void showSearchLabels(Console& console) {
    for (int row : {9, 12, 15}) showItem(console, row, 26, Colour::lightRed, "Searching for Security Level:");
}

void showSearchLevels(Console& console, const Config& config) {
    showItem(console, 9, 55, Colour::yellow, formatNumber(config.level1));
    showOptionalLevel(console, 12, config.level2);
    showOptionalLevel(console, 15, config.level3);
}

// Drawing the latest counts once leaves the same cells as drawing every
// record's counts in turn: a count's text never gets shorter, the label only
// moves right with it, and a percentage never shrinks, so each drawing
// covers every cell of the ones before it.
void showStatusRows(Console& console, const ScanTotals& totals) {
    showCountRow(console, 10, totals.found1, totals.sizeInBytes);
    showCountRow(console, 13, totals.found2, totals.sizeInBytes);
    showCountRow(console, 16, totals.found3, totals.sizeInBytes);
    showItem(console, 7, 34, Colour::lightGrey, "Total Users:");
    showItem(console, 7, 46, Colour::white, totalText(totals));
}

void showCreatingMessages(Console& console) {
    showItem(console, 18, 32, Colour::lightGrey, "Creating MONO screen.");
    showItem(console, 19, 32, Colour::lightBlue, "Creating ANSI screen.");
}

}  // namespace kudomatic
