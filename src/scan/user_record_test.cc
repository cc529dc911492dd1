#include "scan/user_record.h"
#include "scan/user_record_maker.h"

#include <gtest/gtest.h>

#include <string>

namespace kudomatic {

namespace {

// The offsets are the board's, written out here rather than taken from the
// program's constants, so that a wrong constant fails these tests.
std::string recordWith(size_t offset, std::string_view bytes) {
    std::string record(256, '\0');
    record.replace(offset, bytes.size(), bytes);
    return record;
}

TEST(UserRecord, TextsEndAtTheirFirstNul) {
    struct Case {
        std::string field;  // the 31 bytes of the name field
        std::string name;
    } cases[] = {
        {std::string(31, '\0'), ""},
        {std::string(30, 'A') + '\0', std::string(30, 'A')},
        {std::string("SAM\0OLDNAME", 11) + std::string(20, 'X'), "SAM"},
        {std::string("\x82l\xe8ne") + std::string(27, '\0'), "\x82l\xe8ne"},
    };
    for (const Case& c : cases) {
        std::string bytes = recordWith(0, c.field);
        bytes.replace(47, 6, std::string("Paris\0", 6));
        UserRecord record;
        ASSERT_TRUE(extractRecord(bytes.data(), record)) << c.name;
        EXPECT_EQ(record.name, c.name);
        EXPECT_EQ(record.city, "Paris") << "the city is found whatever the name holds";
    }
}

TEST(UserRecord, AFieldWithoutNulHasNoLength) {
    UserRecord record;
    std::string name = recordWith(0, std::string(31, 'N'));
    EXPECT_FALSE(extractRecord(name.data(), record));
    // NUL bytes follow the field, which a search past its 31 bytes would wrongly take.
    std::string city = recordWith(47, std::string(31, 'C') + std::string(3, '\0'));
    EXPECT_FALSE(extractRecord(city.data(), record));
}

TEST(UserRecord, LevelIsSignedLittleEndian) {
    struct Case {
        std::string bytes;
        int16_t level;
    } cases[] = {
        {std::string("\x0a\x00", 2), 10},
        {std::string("\x00\x01", 2), 256},
        {"\xff\xff", -1},
        {std::string("\x00\x80", 2), -32768},
        {"\xff\x7f", 32767},
    };
    for (const Case& c : cases) {
        std::string bytes = recordWith(133, c.bytes);
        UserRecord record;
        ASSERT_TRUE(extractRecord(bytes.data(), record));
        EXPECT_EQ(record.securityLevel, c.level);
    }
}

// A record as the board writes it, byte by byte: the name from byte 0, the
// city from byte 47, the level in bytes 133 and 134, every other byte
// something else, so that a field taken from a wrong place shows.
TEST(UserRecord, FieldsStandWhereTheBoardPutsThem) {
    std::string bytes(256, 'Z');
    bytes.replace(0, 9, std::string("JANE DOE\0", 9));
    bytes.replace(47, 5, std::string("OSLO\0", 5));
    bytes[133] = '\x2c';
    bytes[134] = '\x01';
    UserRecord record;
    ASSERT_TRUE(extractRecord(bytes.data(), record));
    EXPECT_EQ(record.name, "JANE DOE");
    EXPECT_EQ(record.city, "OSLO");
    EXPECT_EQ(record.securityLevel, 300);

    // The tools and tests make their records the same way.
    std::string made = makeRecord("JANE DOE", "OSLO", 300);
    ASSERT_EQ(made.size(), 256u);
    EXPECT_EQ(made.substr(0, 9), std::string("JANE DOE\0", 9));
    EXPECT_EQ(made.substr(47, 5), std::string("OSLO\0", 5));
    EXPECT_EQ(made.substr(133, 2), "\x2c\x01");
}

TEST(UserRecord, MadeRecordsReadBack) {
    std::string bytes = makeRecord("JOHN DOE", "", -5);
    ASSERT_EQ(bytes.size(), 256u);
    UserRecord record;
    ASSERT_TRUE(extractRecord(bytes.data(), record));
    EXPECT_EQ(record.name, "JOHN DOE");
    EXPECT_EQ(record.city, "");
    EXPECT_EQ(record.securityLevel, -5);
    // Too long a text is cut so that its NUL still fits.
    bytes = makeRecord(std::string(40, 'n'), std::string(31, 'c'), 1);
    ASSERT_TRUE(extractRecord(bytes.data(), record));
    EXPECT_EQ(record.name, std::string(30, 'n'));
    EXPECT_EQ(record.city, std::string(30, 'c'));
}

}  // namespace

}  // namespace kudomatic
