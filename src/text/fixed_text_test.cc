/*
 * Checks that an assignment sets every byte of a fixed text and keeps its width, for shorter,
 * longer, equal and empty texts.
 */
#include "text/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kudomatic {

TEST(FixedText, NewValueHoldsOnlyNulBytes) {
    FixedText slot(31);
    EXPECT_EQ(slot.bytes, std::string(31, '\0'));
}

TEST(FixedText, AssignPadsShortTextsWithSpaces) {
    FixedText slot(31);
    assignText(slot, "Jones");
    EXPECT_EQ(slot.bytes, "Jones" + std::string(26, ' '));

    assignText(slot, "");
    EXPECT_EQ(slot.bytes, std::string(31, ' '));
}

TEST(FixedText, AssignCutsLongTextsAfterTheWidth) {
    std::string seventy;
    // The letters repeat every 26 places, so the 65 bytes kept end in M (64 % 26 is 12).
    for (int i = 0; i < 70; ++i) seventy += static_cast<char>('A' + i % 26);
    FixedText header(65);
    assignText(header, seventy);
    EXPECT_EQ(header.bytes, seventy.substr(0, 65));

    FixedText exact(5);
    assignText(exact, "abcde");
    EXPECT_EQ(exact.bytes, "abcde");
}

TEST(FixedText, AssignReplacesEveryByteOfAnEarlierValue) {
    FixedText slot(8);
    assignText(slot, "longname");
    assignText(slot, "ab");
    EXPECT_EQ(slot.bytes, "ab      ");
}

TEST(FixedText, KeepsNulAndHighBytesOfTheAssignedText) {
    FixedText slot(6);
    // The length 3 is needed: taken from the literal alone, the view would end before the NUL.
    assignText(slot, std::string_view("a\0\xE9", 3));
    EXPECT_EQ(slot.bytes, std::string("a\0\xE9   ", 6));
}

}  // namespace kudomatic
