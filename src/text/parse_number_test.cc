/*
 * Pins down what parseNumber and numberFault return, mostly through tables of text, outcome, value
 * and blank rest that expectCases runs row by row. The tables move from plain digits to trailing
 * text, rounding, overflow, type marks and the &H and &O forms, with a separate table for the
 * fault wording. The last tests add breadth: each int16_t value read back from its digits, texts
 * of a million characters, and random texts from a fixed seed. No state passes from one test to
 * the next.
 */
#include "text/parse_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace kudomatic {

namespace {

constexpr ParsedNumber::Outcome ok = ParsedNumber::Ok;
constexpr ParsedNumber::Outcome overflow = ParsedNumber::Overflow;
constexpr ParsedNumber::Outcome mismatch = ParsedNumber::TypeMismatch;

struct ParseCase {
    // A std::string rather than a char pointer, so that a row can hold a NUL byte: the two-byte
    // "1\0" must give 1 with a non-blank rest, where a C string would end after the "1".
    std::string text;
    ParsedNumber::Outcome outcome;
    int16_t value;
    bool restIsBlank;
};

// Uses EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it; the quoted text
// in each message tells which row failed and makes its blanks visible.
void expectCases(const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases) {
        ParsedNumber parsed = parseNumber(c.text);
        EXPECT_EQ(parsed.outcome, c.outcome) << '"' << c.text << '"';
        EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(parsed.restIsBlank, c.restIsBlank) << '"' << c.text << '"';
    }
}

}  // namespace

// Blanks count for nothing even between digits, so "1 2 . 5" reads as 12.5 and rounds to 12.
// Length alone is no overflow: leading zeros are free, and a text of blanks or of nothing is 0
// with a blank rest.
TEST(ParseNumber, BlanksSignsAndDigits) {
    expectCases({
        {"", ok, 0, true},
        {"   \t ", ok, 0, true},
        {"0", ok, 0, true},
        {"20", ok, 20, true},
        {"-5", ok, -5, true},
        {"+7", ok, 7, true},
        {" -7 ", ok, -7, true},
        {"1 2", ok, 12, true},
        {"- 7", ok, -7, true},
        {"\t1\t2\t", ok, 12, true},
        {"1 2 . 5", ok, 12, true},
        {"-0", ok, 0, true},
        {"00000000000000000000001", ok, 1, true},
        {"-32768", ok, -32768, true},
        {"32767", ok, 32767, true},
        {"32768", overflow, 0, true},
        {"-32769", overflow, 0, true},
        {"99999999999999999999999", overflow, 0, true},
    });
}

// Reading stops at the first character that can't continue the number, and what was read so far
// stands. A sign or point without digits gives 0 and a non-blank rest. The rest is judged apart
// from the outcome, so "32768x" reports both the overflow and the trailing text.
TEST(ParseNumber, WhatFollowsTheNumber) {
    expectCases({
        {"12abc", ok, 12, false},
        {"5,6", ok, 5, false},
        {"12 ", ok, 12, true},
        {"abc", ok, 0, false},
        {"-", ok, 0, false},
        {"+", ok, 0, false},
        {".", ok, 0, false},
        {"--5", ok, 0, false},
        {"+-5", ok, 0, false},
        {"1.2.3", ok, 1, false},
        {"1e", ok, 1, false},  // an exponent letter without digits is not part of the number
        {"1e+", ok, 1, false},
        {"7 e x", ok, 7, false},
        {"\"12\"", ok, 0, false},
        {std::string("1\0", 2), ok, 1, false},
        {"32768x", overflow, 0, false},
    });
}

// An exact half goes to the even neighbour and anything beyond it rounds away: 25e-1 is 2.5 and
// gives 2, 35D-1 is 3.5 and gives 4. The row with a 1 some thirty places after the 2.5 needs 3,
// which a reading through double would miss, since it would see exactly 2.5.
TEST(ParseNumber, FractionsAndExponentsRoundHalvesToEven) {
    expectCases({
        {"2.5", ok, 2, true},
        {"3.5", ok, 4, true},
        {"-2.5", ok, -2, true},
        {"-3.5", ok, -4, true},
        {"0.5", ok, 0, true},
        {"1.5", ok, 2, true},
        {".5", ok, 0, true},
        {".51", ok, 1, true},
        {"5.", ok, 5, true},
        {"0.4999999999999999999999", ok, 0, true},
        {"2.5000000001", ok, 3, true},
        {"2.50000000000000000000000000000001", ok, 3, true},
        {"2.4999999999", ok, 2, true},
        {"2.5000000000000000000000", ok, 2, true},
        {"1e4", ok, 10000, true},
        {"1E+2", ok, 100, true},
        {"1d2", ok, 100, true},
        {"1D2", ok, 100, true},
        {"1.5e1", ok, 15, true},
        {"25e-1", ok, 2, true},
        {"35D-1", ok, 4, true},
        {"15e-1", ok, 2, true},
        {"5e-1", ok, 0, true},
        {"6e-1", ok, 1, true},
        {"1e-1", ok, 0, true},
        {"0.0001e4", ok, 1, true},
        {"1 e 2", ok, 100, true},
        {"1e-999", ok, 0, true},
        {"1e-99999999999999999999999999", ok, 0, true},
        {"1e0000000000000000000000003", ok, 1000, true},
        {"3.2767e4", ok, 32767, true},
        {"-3.2768e4", ok, -32768, true},
        {"32767.49", ok, 32767, true},
        {"-32768.5", ok, -32768, true},  // the even neighbour is in range
        {"0e99999999999999999999", ok, 0, true},
    });
}

TEST(ParseNumber, OverflowsAfterRounding) {
    expectCases({
        {"1E6", overflow, 0, true},
        {"3.2768e4", overflow, 0, true},
        {"32767.5", overflow, 0, true},
        {"-32768.51", overflow, 0, true},
        {"1e999", overflow, 0, true},
        {"1e99999999999999999999999", overflow, 0, true},
        {"100000", overflow, 0, true},
        {"-99999.9", overflow, 0, true},
    });
}

// A mark that doesn't suit the number gives TypeMismatch. "%" wants a number written whole within
// 16 bits, so even "1.0%" fails. "&" wants one within 32 bits: 2147483647& suits its mark but
// still overflows the 16-bit result, while 2147483648& is a mismatch. Only one mark is taken, so
// the second in "12%%" belongs to the rest.
TEST(ParseNumber, TypeMarks) {
    expectCases({
        {"12%", ok, 12, true},
        {"12 %", ok, 12, true},
        {"-32768%", ok, -32768, true},
        {"32767%", ok, 32767, true},
        {"40000%", mismatch, 0, true},
        {"32768%", mismatch, 0, true},
        {"1.0%", mismatch, 0, true},
        {"5.%", mismatch, 0, true},
        {"1e2%", mismatch, 0, true},
        {"12&", ok, 12, true},
        {"40000&", overflow, 0, true},
        {"2147483647&", overflow, 0, true},
        {"-2147483648&", overflow, 0, true},
        {"2147483648&", mismatch, 0, true},
        {"-2147483649&", mismatch, 0, true},
        {"000000000002147483648&", mismatch, 0, true},
        {"1.5&", mismatch, 0, true},
        {"1e1&", mismatch, 0, true},
        {"2.5!", ok, 2, true},
        {"3.5#", ok, 4, true},
        {"1e999!", overflow, 0, true},
        {"12%%", ok, 12, false},
        {"12%x", ok, 12, false},
        {"12% ", ok, 12, true},
        {"40000%x", mismatch, 0, false},
    });
}

// The words a cause line gives a number that cannot be taken: a whole
// number past the range, or one that a type mark says is of another kind.
TEST(ParseNumber, WhatIsWrongWithANumber) {
    struct Case {
        const char* text;
        const char* fault;
    } cases[] = {
        {"40000", "is out of range (-32768 to 32767)"},
        {"40000&", "is out of range (-32768 to 32767)"},
        {"40000%", "is out of range (-32768 to 32767)"},
        {"&H10000%", "is out of range (-32768 to 32767)"},
        {"2.5%", "is not a whole number"},
        {"1.5&", "is not a whole number"},
        // "&" after a number of more than 32 bits: no range would help it.
        {"5000000000&", "is not a whole number"},
        {"4294967296&", "is not a whole number"},
        {"-5000000000&", "is not a whole number"},
        {"&H100000000&", "is not a whole number"},
    };
    // The outcome alone can't choose the words: 40000% and 2.5% are both TypeMismatch with value
    // 0, and only the way the number was written and its mark set them apart.
    for (const Case& c : cases) EXPECT_EQ(numberFault(parseNumber(c.text)), c.fault) << c.text;
}

// The digits give a 16-bit pattern, so &H8000 is -32768 and &HFFFF is -1. A minus sign applies
// after that, which is why "- &H8000" overflows: it would be 32768. With "&" behind it the limit
// is 32 bits, so eight F digits overflow but &H100000000& mismatches.
TEST(ParseNumber, HexAndOctalForms) {
    expectCases({
        {"&HFFFF", ok, -1, true},
        {"&hff", ok, 255, true},
        {"&H7FFF", ok, 32767, true},
        {"&H8000", ok, -32768, true},
        {"&H10000", overflow, 0, true},
        {"&HFFFFFFFFFFFFFFFFFFFFFFFF", overflow, 0, true},
        {"&H00000000000000000000001", ok, 1, true},
        {"&O17", ok, 15, true},
        {"&o17", ok, 15, true},
        {"&17", ok, 15, true},
        {"&O177777", ok, -1, true},
        {"  &H10  ", ok, 16, true},
        {"-&H10", ok, -16, true},
        {"- &H8000", overflow, 0, true},
        {"&H1 0", ok, 1, false},  // blanks inside such a number are not ignored
        {"& H10", ok, 0, false},
        {"&H", ok, 0, false},
        {"&", ok, 0, false},
        {"&8", ok, 0, false},
        {"&O78", ok, 7, false},
        {"&H1G", ok, 1, false},
        {"&HFFFF%", ok, -1, true},
        {"&H10000%", mismatch, 0, true},
        {"&HFFFFFFFF&", overflow, 0, true},
        {"&H100000000&", mismatch, 0, true},
        {"&HFF!", ok, 255, true},
    });
}

TEST(ParseNumber, EveryIntegerReadsBackFromItsDigits) {
    // The counter must be wider than int16_t, which could never exceed 32767 and so would never
    // end the loop.
    for (int value = -32768; value <= 32767; ++value) {
        ParsedNumber parsed = parseNumber(std::to_string(value));
        // ASSERT ends the test at the first bad value, where EXPECT could print tens of thousands
        // of failures.
        ASSERT_EQ(parsed.outcome, ok) << value;
        ASSERT_EQ(parsed.value, value);
        ASSERT_TRUE(parsed.restIsBlank);
    }
}

// Inputs far longer than anything typed or stored: exact arithmetic on the
// digits, and one pass over the text.
TEST(ParseNumber, LongDigitStrings) {
    // Exponents must offset digits exactly at this length: a 1 with a million zeros and e-1000000
    // is 1, while e-1000001 makes it 0.1, which rounds to 0.
    const std::string zeros(1'000'000, '0');
    expectCases({
        {zeros + "1", ok, 1, true},
        {"1" + zeros, overflow, 0, true},
        {"0." + zeros + "1", ok, 0, true},
        {"0.5" + zeros, ok, 0, true},
        {"0.5" + zeros + "1", ok, 1, true},
        {"1" + zeros + "e-1000000", ok, 1, true},
        {"1" + zeros + "e-1000001", ok, 0, true},
        {"&H" + zeros + "F", ok, 15, true},
        {std::string(1'000'000, ' ') + "7", ok, 7, true},
        {"7" + std::string(1'000'000, 'x'), ok, 7, false},
        {std::string(1'000'000, '.'), ok, 0, false},
        {std::string(500'000, 'e') + "1", ok, 0, false},
    });
}

// Random texts from the characters numbers are made of never crash and give
// a well-formed outcome.
TEST(ParseNumber, AnyTextGivesAnOutcome) {
    // The explicit length 32 keeps the NUL and the 0xFF byte in the alphabet; without it the
    // string would end before the NUL. It must change along with the characters.
    const std::string alphabet("0123456789+-.eEdD&HhOo%!# \t,xF\0\xFF", 32);
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(26);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        size_t length = random() % 24;
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        ParsedNumber parsed = parseNumber(text);
        ASSERT_TRUE(parsed.outcome == ok || parsed.outcome == overflow || parsed.outcome == mismatch) << text;
        // Whatever the text, a failed outcome must leave the value at 0.
        if (parsed.outcome != ok) {
            ASSERT_EQ(parsed.value, 0) << text;
        }
    }
}

}  // namespace kudomatic
