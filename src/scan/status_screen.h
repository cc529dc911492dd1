#pragma once
// The bulletin run's status screen below the banner: the search labels and
// levels, the count rows with their percentages, the total, and the two
// progress lines before the bulletins are written.
#include "config/config.h"
#include "console/console.h"
#include "scan/scan.h"

namespace kudomatic {

// "Searching for Security Level:" on rows 9, 12 and 15.
void showSearchLabels(Console& console);

// The configured levels beside the labels; "N/A" for a second or third
// level of 0 or less.
void showSearchLevels(Console& console, const Config& config);

// Rows 10, 13, 16 and then 7, as they stand after the records counted so far.
void showStatusRows(Console& console, const ScanTotals& totals);

// "Creating MONO screen." and "Creating ANSI screen." on rows 18 and 19.
void showCreatingMessages(Console& console);

}  // namespace kudomatic
