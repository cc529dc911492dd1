/*
 * Checks textLess on pairs of plain texts, then on two spaces against the bytes of a FixedText
 * slot.
 */
#include "text/text_less.h"

#include <gtest/gtest.h>

#include <string>

#include "text/fixed_text.h"

namespace kudomatic {

namespace {

struct LessCase {
    std::string a;
    std::string b;
    bool less;
};

}  // namespace

TEST(TextLess, OrdersByUnsignedBytesThenLength) {
    // Texts with a NUL are built with their length, so that "a" and "a\0" differ and the shorter
    // comes first.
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
    for (const LessCase& c : cases) EXPECT_EQ(textLess(c.a, c.b), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
}

TEST(TextLess, TwoSpacesAgainstSlotsOfWidth31) {
    FixedText fresh(31);
    // A fresh slot does not sort after two spaces, while one assigned the empty text does (second
    // case below).
    EXPECT_FALSE(textLess("  ", fresh.bytes));

    struct SlotCase {
        std::string text;
        bool afterTwoSpaces;
    };
    // The first byte that differs from a space decides: 0x01 and 0x1F are below 0x20, "A" and "S"
    // above it.
    const SlotCase cases[] = {
        {"A", true}, {"", true}, {"\x01Smith", false}, {" \x1FSmith", false}, {" Smith", true},
    };
    for (const SlotCase& c : cases) {
        FixedText slot(31);
        assignText(slot, c.text);
        EXPECT_EQ(textLess("  ", slot.bytes), c.afterTwoSpaces) << '"' << c.text << '"';
    }
}

}  // namespace kudomatic
