/*
 * Compares textLess with expected results for short strings, many of them in both argument orders,
 * then for two spaces against the bytes of FixedText slots in several states. The slot test needs
 * assignText to run before the comparison, since a fresh slot and one assigned an empty text must
 * give opposite answers.
 */
#include "text/text_less.h"

#include <gtest/gtest.h>

#include <string>

#include "text/fixed_text.h"

namespace {

struct LessCase {
    std::string a;
    std::string b;
    bool less;
};

}  // namespace

TEST(TextLess, OrdersByUnsignedBytesThenLength) {
    const LessCase cases[] = {
        {"ab", "abc", true},
        {"abc", "ab", false},
        {"B", "a", true},  // no case folding
        {"a", "B", false},
        {"", "", false},
        {"", "a", true},
        {"a", "", false},
        {"abc", "abc", false},
        {"\x7F", "\x80", true},  // high bytes above the ASCII range
        {"\xFF", "\x01", false},
        {std::string("a\0", 2), "a", false},
        {"a", std::string("a\0", 2), true},
        {"abd", "abc", false},
        {"abc", "abd", true},
    };
    for (const LessCase& c : cases)
        EXPECT_EQ(textLess(c.a, c.b), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
}

TEST(TextLess, TwoSpacesAgainstSlotsOfWidth31) {
    FixedText fresh(31);
    EXPECT_FALSE(textLess("  ", fresh.bytes));

    FixedText name(31);
    assignText(name, "A");
    EXPECT_TRUE(textLess("  ", name.bytes));

    FixedText empty(31);
    assignText(empty, "");
    EXPECT_TRUE(textLess("  ", empty.bytes));

    FixedText control(31);
    assignText(control, "\x01Smith");
    EXPECT_FALSE(textLess("  ", control.bytes));

    // The first bytes tie at 0x20, so the second decides: 0x1F is below the space 0x20, and the
    // slot sorts first.
    FixedText spaceControl(31);
    assignText(spaceControl, " \x1FSmith");
    EXPECT_FALSE(textLess("  ", spaceControl.bytes));

    FixedText spaceName(31);
    assignText(spaceName, " Smith");
    EXPECT_TRUE(textLess("  ", spaceName.bytes));
}
