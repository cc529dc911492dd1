// Both bulletins, byte for byte, from match lists filled by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletin/ansi_bulletin.h"
#include "bulletin/plain_bulletin.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

const std::string esc = "\x1b";
const std::string rule(67, '=');

// Widens with blanks to the field width, but would also cut a longer text.
std::string padded(std::string_view text, size_t width) {
    std::string bytes(text);
    bytes.resize(width, ' ');
    return bytes;
}

// Each fixture has its own scratch directory and an empty match list, so a test lists only the
// slots it fills.
struct BulletinFixture {
    ScratchDir scratch;
    Config config;
    MatchList list;
    BulletinFixture() {
        config.plainBulletinPath = scratch.file("BULLET8.BBS");
        config.ansiBulletinPath = scratch.file("BULLET8.ANS");
        assignText(config.headerLine1, "FIRST HEADER");
        assignText(config.headerLine2, "");
    }
    // Slots count from 1 here, as in the expected rows, while the arrays count from 0: k = 1 fills
    // nameSlots[0].
    void fill(int k, std::string_view name, std::string_view city) {
        assignText(list.nameSlots[k - 1], name);
        assignText(list.citySlots[k - 1], city);
    }
    std::string plain() {
        writePlainBulletin(config, list, KeptFiles{});
        return readFile(config.plainBulletinPath);
    }
    std::string ansi() {
        writeAnsiBulletin(config, list, KeptFiles{});
        return readFile(config.ansiBulletinPath);
    }
};

// The headers the fixture's configuration holds, for the expected bulletins.
BoardConfig headers() {
    // Must hold the same texts as the fixture's constructor, or every comparison with an expected
    // bulletin fails.
    BoardConfig board;
    board.headerLine1 = "FIRST HEADER";
    board.headerLine2 = "";
    return board;
}

TEST(Bulletins, NoListedSlotGivesTheNineFixedLines) {
    BulletinFixture f;
    std::string plain = f.plain();
    EXPECT_EQ(plain, expectedPlainBulletin(headers(), {}));
    EXPECT_EQ(plain.size(), 459u);
    std::string ansi = f.ansi();
    EXPECT_EQ(ansi, expectedAnsiBulletin(headers(), {}));
    EXPECT_EQ(ansi.size(), 561u);
}

// A slot assigned an empty name still gets its row, unlike slot 2, which was never filled, and
// slot 4, whose name starts with the byte 2. In the ANSI bulletin slot 3 therefore stays on screen
// row 8.
TEST(Bulletins, UnlistedSlotsLeaveNoRowAndKeepTheirNeighboursInPlace) {
    BulletinFixture f;
    f.fill(1, "ANN", "ROME");
    f.fill(3, "", "BLANK NAME");
    f.fill(4, "\x02NOT SHOWN", "HIDDEN");
    f.fill(5, "\x82MILE", "");  // never filled city below
    // Puts back a field of 31 NULs in place of the one fill made, so the expected city below is
    // NUL bytes, not blanks.
    f.list.citySlots[4] = FixedText(31);
    const std::vector<BulletinRow> rows = {{1, "ANN", "ROME"},
                                           {3, "", "BLANK NAME"},
                                           {5, "\x82MILE", std::string(31, '\0')}};
    EXPECT_EQ(f.plain(), expectedPlainBulletin(headers(), rows));
    EXPECT_EQ(f.ansi(), expectedAnsiBulletin(headers(), rows));
}

TEST(Bulletins, AllSlotsListed) {
    BulletinFixture f;
    for (int k = 1; k <= 150; ++k) f.fill(k, "USER " + std::to_string(k), "CITY " + std::to_string(k));
    std::string plain = f.plain();
    // The 459 fixed bytes and 150 rows of 68: a blank, the 31-byte name, three blanks, the 31-byte
    // city and CR LF.
    EXPECT_EQ(plain.size(), 10659u);
    std::string ansi = f.ansi();
    // Each row takes 78 bytes and the digits of its row number. Rows 6 to 9 have 4 digits in all,
    // 10 to 99 have 180 and 100 to 155 have 168, so 561 + 11,700 + 352 = 12,613.
    EXPECT_EQ(ansi.size(), 12613u);
    // Rows 6 to 155, red and white in turn from red; row numbers grow a digit at slots 5 and 95.
    struct Case {
        int slot;
        std::string start;
    } cases[] = {
        {1, esc + "[6H " + esc + "[1;31mUSER 1 "},     {2, esc + "[7H " + esc + "[1;37mUSER 2 "},
        {5, esc + "[10H " + esc + "[1;31mUSER 5 "},    {94, esc + "[99H " + esc + "[1;37mUSER 94 "},
        {95, esc + "[100H " + esc + "[1;31mUSER 95 "}, {150, esc + "[155H " + esc + "[1;37mUSER 150 "},
    };
    for (const Case& c : cases) EXPECT_NE(ansi.find("\r\n" + c.start), std::string::npos) << c.slot;
    // The closing rule must follow slot 150 directly, which shows that it is the last row.
    EXPECT_NE(plain.find("\r\n " + padded("USER 150", 31) + "   " + padded("CITY 150", 31) + "\r\n" + rule),
              std::string::npos);
}

TEST(Bulletins, OneTargetForBothEndsWithTheAnsiBulletinAndOldBytesGo) {
    BulletinFixture f;
    f.config.ansiBulletinPath = f.config.plainBulletinPath;
    // Far longer than either bulletin, so a write that did not drop the old contents would leave a
    // tail of x.
    writeFile(f.config.plainBulletinPath, std::string(20000, 'x'));
    f.plain();
    EXPECT_EQ(f.ansi(), expectedAnsiBulletin(headers(), {}));
}

}  // namespace

}  // namespace kudomatic
