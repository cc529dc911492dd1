/*
 * Checks the screen text of 16-bit integers and of floats. Tables of chosen values cover the plain
 * form, the exponent form and the switch between them, and a loop covers whole numbers that must
 * stay plain. The last test samples the positive finite floats and compares the digits and power
 * that shownDigits reads back with those of snprintf. That comparison does not look at which form
 * was shown, so the form rests on the other tests.
 */
#include "text/format_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace kudomatic {

namespace {

struct IntegerCase {
    int16_t value;
    std::string text;
};

struct SingleCase {
    float value;
    std::string text;
};

}  // namespace

TEST(FormatNumber, Integers) {
    const IntegerCase cases[] = {
        {0, " 0 "},         {20, " 20 "}, {-5, "-5 "},    {-32768, "-32768 "},
        {32767, " 32767 "}, {-1, "-1 "},  {100, " 100 "}, {7, " 7 "},
    };
    for (const IntegerCase& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

TEST(FormatNumber, SinglesOfTheScreenTable) {
    // The form hangs on the power of ten of the last digit kept, not on size alone: .0000001 ends
    // at power -7 and stays plain, while 3.90625E-03 is larger but ends at -8 and takes the
    // exponent form.
    const SingleCase cases[] = {
        {0.0f, " 0 "},
        {42.0f, " 42 "},
        {1234567.0f, " 1234567 "},
        {12345678.0f, " 1.234568E+07 "},
        {10000000.0f, " 1E+07 "},
        {3.90625f, " 3.90625 "},
        {391.015625f, " 391.0156 "},
        {123456.75f, " 123456.8 "},
        {1.9999999f, " 2 "},
        {0.5f, " .5 "},
        {-0.25f, "-.25 "},
        {2.0f / 3.0f, " .6666667 "},
        {0.1f, " .1 "},
        {0.0000001f, " .0000001 "},
        {0.00000015f, " 1.5E-07 "},
        {0.00390625f, " 3.90625E-03 "},
    };
    for (const SingleCase& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.text;
}

TEST(FormatNumber, SinglesAtTheEdges) {
    // The largest float is exactly 3.40282346...E+38: its eighth digit is 4, so it rounds down,
    // although rounding to eight digits first would give a 5 and then round up.
    const SingleCase cases[] = {
        // Seven-digit whole numbers stay plain; eight digits round into the exponent form.
        {1000000.0f, " 1000000 "},
        {9999999.0f, " 9999999 "},
        {8388607.0f, " 8388607 "},
        {16777216.0f, " 1.677722E+07 "},
        {99999992.0f, " 9.999999E+07 "},
        {1.5e9f, " 1.5E+09 "},
        // The eighth digit alone decides, and a carry may run through all seven.
        {1e38f, " 1E+38 "},  // 99999996802856924650656260769173209088
        {3.4028235e38f, " 3.402823E+38 "},
        {std::numeric_limits<float>::max(), " 3.402823E+38 "},
        {1e-8f, " 1E-08 "},  // 9.99999993922529e-9
        {0.99999994f, " .9999999 "},
        {-32768.0f, "-32768 "},
        {0.0000012f, " .0000012 "},
        {0.00000123456789f, " 1.234568E-06 "},
        {1.5e-45f, " 1.401298E-45 "},  // the smallest denormal, 2^-149
        {std::numeric_limits<float>::min(), " 1.175494E-38 "},
        {-0.0f, " 0 "},
        {-1234567.0f, "-1234567 "},
        {-3.5f, "-3.5 "},
    };
    for (const SingleCase& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.text;
}

TEST(FormatNumber, EveryWholeNumberUpToSevenDigitsIsPlain) {
    for (int n = 0; n <= 9999999; n += 9973) {
        EXPECT_EQ(formatNumber(static_cast<float>(n)), " " + std::to_string(n) + " ");
        // For n = 0 the integer is negated before the cast, so this is a plain 0 with a blank sign
        // place.
        EXPECT_EQ(formatNumber(static_cast<float>(-n)), (n == 0 ? " " : "-") + std::to_string(n) + " ");
    }
    // The loop's last value is 9992946, so the largest seven-digit number needs its own check.
    EXPECT_EQ(formatNumber(9999999.0f), " 9999999 ");
}

namespace {

// The seven digits and the power of ten of the first one, as the screen text
// shows them ("1.234568E+07", "391.0156", ".0000001").
void shownDigits(const std::string& text, std::string& digits, int& firstPower) {
    std::string magnitude = text.substr(1, text.size() - 2);
    size_t exponentAt = magnitude.find('E');
    int exponent = exponentAt == std::string::npos ? 0 : std::stoi(magnitude.substr(exponentAt + 1));
    std::string mantissa = magnitude.substr(0, exponentAt);
    size_t pointAt = mantissa.find('.');
    int integerDigits = static_cast<int>(pointAt == std::string::npos ? mantissa.size() : pointAt);
    std::string all = mantissa;
    if (pointAt != std::string::npos) all.erase(pointAt, 1);
    // The text must hold a digit other than 0, or substr throws; the caller starts at bit pattern
    // 1 and so never passes zero.
    size_t first = all.find_first_not_of('0');
    digits = all.substr(first);
    while (digits.back() == '0') digits.pop_back();
    // For .0000001 there are 0 integer digits and 6 leading zeros, giving 0 - 1 - 6 + 0 = -7; for
    // 391.0156 it is 3 - 1 - 0 + 0 = 2.
    firstPower = integerDigits - 1 - static_cast<int>(first) + exponent;
}

}  // namespace

// The C library prints the exact binary value when asked for enough digits;
// rounding its digits by the eighth one must give what the screen shows.
TEST(FormatNumber, AgreesWithTheExactValueOverTheWholeRange) {
    for (uint32_t bits = 1; bits < 0x7F800000u; bits += 40503u) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        char exact[160];
        // A float has at most 112 significant digits, so 120 places after the point show it
        // exactly and snprintf rounds nothing itself.
        std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(value));
        std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 6);
        int firstPower = std::atoi(std::strchr(exact, 'e') + 1);
        // Index 1 is the point, so the seven digits kept sit at 0 and 2 to 7, and the eighth at 8.
        if (exact[8] >= '5') {
            int i = 6;
            for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');
                ++firstPower;
            }
        }
        while (digits.back() == '0') digits.pop_back();

        std::string text = formatNumber(value);
        std::string shown;
        int shownPower = 0;
        shownDigits(text, shown, shownPower);
        ASSERT_EQ(shown, digits) << exact << " shown as " << text;
        ASSERT_EQ(shownPower, firstPower) << exact << " shown as " << text;
    }
}

}  // namespace kudomatic
