#include "text/cp437.h"

#include <gtest/gtest.h>

namespace kudomatic {

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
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
    EXPECT_EQ(systemPath("/bbs/caf\x82/USERS.DAT"), "/bbs/caf\xC3\xA9/USERS.DAT");
}

}  // namespace kudomatic
