/*
 * Tests the status screen by drawing on a cleared console and reading the cells back, their
 * characters as well as their colours. Fixed tables cover the levels, the count rows and the
 * total, including counts too wide for the usual columns. One test draws the same counts on two
 * consoles, after every step on one and just twice on the other, and requires equal screens, which
 * is what lets the scan redraw only now and then.
 */
#include "scan/status_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen_test_support.h"

namespace kudomatic {

namespace {

std::string textAt(const Console& console, int row, int column, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += char(cellAt(console, row, column + int(i)).character);
    return text;
}

// Everything here is drawn on black, so the attribute expected is the foreground colour's number
// alone, such as 12 for the light red labels.
int colourAt(const Console& console, int row, int column) { return cellAt(console, row, column).attribute; }

// Compares the cursor and the foreground colour besides the cells, since later output would start
// from them.
bool sameScreen(const Console& a, const Console& b) {
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column)
            if (!(cellAt(a, row, column) == cellAt(b, row, column))) return false;
    return a.row == b.row && a.column == b.column && a.foreground == b.foreground;
}

// The first level is shown as a number even at 0 or below, while the other two turn into "N/A". A
// number's text starts at column 55 with a blank or a minus sign; "N/A" starts at 56, so that it
// lines up with the digits and column 55 stays blank.
TEST(StatusScreen, LabelsAndLevels) {
    struct Case {
        int16_t level1, level2, level3;
        std::string row9, row12, row15;  // from column 55
    } cases[] = {
        {20, 0, -1, " 20 ", " N/A", " N/A"},
        {-5, 30, 32767, "-5 ", " 30 ", " 32767 "},
        {0, 1, 0, " 0 ", " 1 ", " N/A"},
    };
    for (const Case& c : cases) {
        Console console;
        clearScreen(console);
        showSearchLabels(console);
        Config config;
        config.level1 = c.level1;
        config.level2 = c.level2;
        config.level3 = c.level3;
        showSearchLevels(console, config);
        for (int row : {9, 12, 15}) {
            EXPECT_EQ(textAt(console, row, 26, 29), "Searching for Security Level:");
            EXPECT_EQ(colourAt(console, row, 26), 12);
        }
        EXPECT_EQ(textAt(console, 9, 55, c.row9.size()), c.row9);
        EXPECT_EQ(textAt(console, 12, 55, c.row12.size()), c.row12);
        EXPECT_EQ(textAt(console, 15, 55, c.row15.size()), c.row15);
        // Column 56 holds a digit or the N, so one check serves both forms.
        EXPECT_EQ(colourAt(console, 12, 56), 14);
    }
}

TEST(StatusScreen, CountRowsAndTotal) {
    Console console;
    clearScreen(console);
    ScanTotals totals;
    totals.totalUsers = 3.90625f;
    totals.sizeInBytes = 1000;
    totals.found1 = 3;
    totals.found3 = 1;
    // In 1000 bytes, 3 users are 76800 / 1000 = 76 percent and 1 user is 25. The count's text
    // starts at column 36 with its own blank, which puts the digit in column 37, and the label
    // keeps its place at 43.
    showStatusRows(console, totals);
    EXPECT_EQ(textAt(console, 10, 27, 32), "# Found = 3     % of Users: 76  ");
    EXPECT_EQ(textAt(console, 13, 27, 31), "# Found = 0     % of Users: 0  ");
    EXPECT_EQ(textAt(console, 16, 27, 31), "# Found = 1     % of Users: 25 ");
    EXPECT_EQ(textAt(console, 7, 34, 21), "Total Users: 3.90625 ");
    struct Colour {
        int row, column, colour;
    } colours[] = {{10, 27, 3}, {10, 37, 15}, {10, 43, 13}, {10, 55, 15}, {7, 34, 7}, {7, 47, 15}};
    for (const Colour& c : colours) EXPECT_EQ(colourAt(console, c.row, c.column), c.colour) << c.row << "," << c.column;
    // Row 7 is drawn after rows 10, 13 and 16, so the cursor ends below it and not below the last
    // count row.
    EXPECT_EQ(console.row, 8);
    EXPECT_EQ(console.column, 1);
}

// What a frame shows must be what drawing after every record would have
// left, also where a count grows past five digits and moves its label.
TEST(StatusScreen, DrawingTheLatestCountsOnceLeavesWhatEveryRecordsRedrawLeaves) {
    // The runs cross the points where a text gets longer: one to four digits with the label in
    // place, five to six digits where it moves from column 43 to 44, and seven to eight where it
    // moves from 45 to 46. The last run ends at 2^24, the largest number of records a file may
    // have.
    struct Run {
        uint32_t first, last;
        std::string shown;  // row 10 from column 27 at the end
    } runs[] = {{0, 1200, "# Found = 1200  % of Users: 0 "},
                {99'000, 100'100, "# Found = 100100 % of Users: 0 "},
                {9'999'000, 10'001'000, "# Found = 10001000 % of Users: 59 "},
                {16'776'000, 16'777'216, "# Found = 16777216 % of Users: 99 "}};
    for (const Run& run : runs) {
        Console everyRecord, once;
        clearScreen(everyRecord);
        clearScreen(once);
        ScanTotals totals;
        // The 100 bytes beyond 2^24 records keep the last percentage just under 100, so it rounds
        // down to 99.
        totals.sizeInBytes = uint64_t(16'777'216) * 256 + 100;
        totals.totalUsers = float(double(totals.sizeInBytes) / 256);
        for (uint32_t n = run.first; n <= run.last; ++n) {
            // Each of the three counts rises by 0 or 1 per step, as in a real scan. Counts that
            // could fall would leave old cells uncovered.
            totals.found1 = n;
            totals.found2 = n / 3;
            totals.found3 = n - n / 7;
            showStatusRows(everyRecord, totals);
            // This drawing leaves the shorter, older texts that the last one has to cover. In the
            // second run the label first starts at column 43, and the blank after 100100 must
            // later overwrite that cell.
            if (n == run.first) showStatusRows(once, totals);  // a frame early on
        }
        showStatusRows(once, totals);
        EXPECT_TRUE(sameScreen(everyRecord, once)) << run.first;
        EXPECT_EQ(textAt(once, 10, 27, run.shown.size()), run.shown);
    }
}

// Up to 99,999 every text keeps its columns; a larger count is shown whole
// with one blank before the label, which moves right with the percentage.
TEST(StatusScreen, LargeCountsAndTotalsAreShownWhole) {
    // The sizes lie on both sides of 100,000 records, where the total changes from the formatted
    // float to exact whole numbers. One byte past 2^24 records is 1/256, or 390625
    // hundred-millionths, which needs two zeros in front to read .00390625; 192 bytes give
    // 75000000, trimmed to .75.
    struct Case {
        uint64_t sizeInBytes;
        uint32_t found;
        std::string row10;  // from column 27
        std::string row7;   // from column 34
    } cases[] = {
        {99'999ull * 256, 99'999, "# Found = 99999 % of Users: 100 ", "Total Users: 99999 "},
        {99'999ull * 256 + 128, 99'999, "# Found = 99999 % of Users: 99 ", "Total Users: 99999.5 "},
        {100'000ull * 256, 100'000, "# Found = 100000 % of Users: 100 ", "Total Users: 100000 "},
        {1'000'000ull * 256, 300'000, "# Found = 300000 % of Users: 30 ", "Total Users: 1000000 "},
        {4'000'000ull * 256, 1'200'000, "# Found = 1200000 % of Users: 30 ", "Total Users: 4000000 "},
        {16'777'216ull * 256, 16'777'216, "# Found = 16777216 % of Users: 100 ", "Total Users: 16777216 "},
        {16'777'216ull * 256 + 1, 1, "# Found = 1     % of Users: 0 ", "Total Users: 16777216.00390625 "},
        {123'456ull * 256 + 192, 7, "# Found = 7     % of Users: 0 ", "Total Users: 123456.75 "},
    };
    for (const Case& c : cases) {
        Console console;
        clearScreen(console);
        ScanTotals totals;
        totals.sizeInBytes = c.sizeInBytes;
        totals.totalUsers = float(double(c.sizeInBytes) / 256);
        totals.found1 = c.found;
        showStatusRows(console, totals);
        // Two more cells are compared and must be blank, so a text that runs on past its expected
        // end is caught.
        EXPECT_EQ(textAt(console, 10, 27, c.row10.size() + 2), c.row10 + "  ") << c.found;
        EXPECT_EQ(textAt(console, 7, 34, c.row7.size() + 2), c.row7 + "  ") << c.sizeInBytes;
        // Takes the label's column from the expected text: for 100000 the percent sign is at index
        // 17, so 27 + 17 = 44. The percentage's first digit follows 12 columns on, after the 11
        // characters of the label and a blank.
        int label = 27 + int(c.row10.find('%'));
        EXPECT_EQ(colourAt(console, 10, 37), 15);  // the count
        EXPECT_EQ(colourAt(console, 10, label), 13);
        EXPECT_EQ(colourAt(console, 10, label + 12), 15);  // the percentage
    }
}

TEST(StatusScreen, CreatingMessages) {
    Console console;
    clearScreen(console);
    showCreatingMessages(console);
    EXPECT_EQ(textAt(console, 18, 32, 21), "Creating MONO screen.");
    EXPECT_EQ(colourAt(console, 18, 32), 7);
    EXPECT_EQ(textAt(console, 19, 32, 21), "Creating ANSI screen.");
    EXPECT_EQ(colourAt(console, 19, 32), 9);
    // Each message ends its line, so the cursor stands below the second one.
    EXPECT_EQ(console.row, 20);
}

}  // namespace

}  // namespace kudomatic
