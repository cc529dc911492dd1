#include "text/cp437.h"

#include <gtest/gtest.h>

namespace kudomatic {

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
    // Byte 0 is left out: it shows as a blank, which converts back to 32.
    for (int byte = 1; byte < 256; ++byte) {
        std::string utf8 = cp437ToUtf8(std::string(1, char(byte)));
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(uint8_t(byte))), byte) << byte;
        if (byte >= 32) {
            EXPECT_EQ(utf8ToCp437(utf8), std::string(1, char(byte))) << byte;
        }
    }
    EXPECT_EQ(cp437ToUtf8("\x82"), "\xC3\xA9");
    EXPECT_EQ(cp437ToUtf8(std::string(1, '\0')), " ");
}

TEST(Cp437, Utf8ThatCp437CannotHoldBecomesQuestionMarks) {
    EXPECT_EQ(utf8ToCp437("caf\xC3\xA9"), "caf\x82");
    EXPECT_EQ(utf8ToCp437("\xE2\x82\xAC"), "?") << "the euro sign is not in CP437";
    EXPECT_EQ(utf8ToCp437("a\xFF"
                          "b\xC3"),
              "a?b?")
        << "broken UTF-8, also cut short at the end";
    EXPECT_EQ(utf8ToCp437("\x01"), "?") << "control characters never reach the screen";
    EXPECT_EQ(utf8ToCp437("\x7f"), "?") << "nor does DEL, though byte 127 has a glyph";
    EXPECT_EQ(systemPath("/bbs/caf\x82/USERS.DAT"), "/bbs/caf\xC3\xA9/USERS.DAT");
}

// Only well-formed UTF-8 is decoded: what is not would reach standard error
// or a key as bytes no terminal shows.
TEST(Cp437, DecodeUtf8TakesOnlyWellFormedSequences) {
    struct Case {
        const char* bytes;
        int32_t decoded;
    } cases[] = {
        {"\xC3\xA9", 0xE9},
        {"\xED\x9F\xBF", 0xD7FF},
        {"\xEE\x80\x80", 0xE000},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
        {"\xED\xA0\x80", -1},      // the first surrogate
        {"\xED\xBF\xBF", -1},      // the last
        {"\xC0\x80", -1},          // overlong
        {"\xE0\x9F\xBF", -1},      // overlong
        {"\xF4\x90\x80\x80", -1},  // past U+10FFFF
        {"\xC3", -1},              // cut short
        {"\xC3\x28", -1},          // no continuation byte
        {"A", -1},                 // no sequence at all
    };
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.bytes), c.decoded) << testing::PrintToString(c.bytes);
}

}  // namespace kudomatic
