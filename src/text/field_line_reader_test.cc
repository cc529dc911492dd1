/*
 * Checks how raw file bytes are split into text and whole-number fields, and which causes the
 * reader gives when a field or a file cannot be used. Most tests write bytes to a scratch file,
 * read fields until atEnd and compare the list, so a byte taken too early or too late shows up as
 * a shifted or extra field. Others write through FieldLineWriter and read back, to hold the two
 * sides to the same format. The last ones cover the edges of the 512-byte block, files that must
 * not be opened, and moving a reader while it is in use.
 */
#include "text/field_line_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "support/failure_cause.h"
#include "support/scratch_dir.h"
#include "text/field_line_reader_test_support.h"
#include "text/field_line_writer.h"
#include "text/field_line_writer_test_support.h"
#include "text/text_file_writer_test_support.h"

namespace kudomatic {

namespace {

struct FieldLineReaderTest : ::testing::Test {
    ScratchDir scratch;
    // Must stay below scratch: members are initialised in the order of their declaration, and the
    // path is made from the directory.
    std::string path = scratch.file("fields.dat");

    // Every text field the bytes hold, read until atEnd.
    std::vector<std::string> textsOf(std::string_view bytes) {
        writeFile(path, bytes);
        FieldLineReader reader;
        openForReading(reader, path);
        // The cap of 100 fields lets a reader that stops advancing fail the comparison instead of
        // looping forever. atEnd does not skip blanks, so input of blanks alone would make
        // readText throw here.
        std::vector<std::string> texts;
        while (!atEnd(reader) && texts.size() < 100) texts.push_back(readText(reader));
        closeReader(reader);
        return texts;
    }

    std::vector<int> integersOf(std::string_view bytes) {
        writeFile(path, bytes);
        FieldLineReader reader;
        openForReading(reader, path);
        std::vector<int> values;
        while (!atEnd(reader) && values.size() < 100) values.push_back(readIntegerField(reader));
        closeReader(reader);
        return values;
    }
};

struct TextsCase {
    std::string bytes;
    std::vector<std::string> texts;
};

struct IntegersCase {
    std::string bytes;
    std::vector<int> values;
};

// The length is given because a string built from a bare literal would stop at its first NUL. It
// must count each byte: "a\0b\r\n" is 5.
std::string withNuls(const char* text, size_t length) { return std::string(text, length); }

}  // namespace

TEST_F(FieldLineReaderTest, QuotedTexts) {
    // The closing quote ends the text, then blanks and one comma or line end are taken with it. In
    // "ab"cd the byte after the quote is neither, so it stays unread and starts the bare field cd.
    // A text that is never closed runs to the end of the data.
    const TextsCase cases[] = {
        {"\"a,b\"\r\n", {"a,b"}},
        {"\"  x  \"\r\n", {"  x  "}},
        {"\"ab\"cd\r\n", {"ab", "cd"}},
        {"\"ab\" , \"cd\"\r\n", {"ab", "cd"}},
        {"  \"q\"  ,next\r\n", {"q", "next"}},
        {"\"a\"   \r\n\"b\"", {"a", "b"}},
        {"\"a\" x\r\n", {"a", "x"}},
        {"\"a\r\nb\"\r\n", {"a\r\nb"}},
        {withNuls("\"a\0b\"\r\n", 7), {"ab"}},
        {"\"unterminated", {"unterminated"}},
        {"\"open\r\nline", {"open\r\nline"}},
        {"\"\"\r\n\"\"\r\n", {"", ""}},
        {"\"a\"\r\r\n", {"a", ""}},            // one CR ends the field; the next CR LF is an empty field
        {"\"a\"\n\"b\"\r\n", {"a", "\"b\""}},  // after the quote an LF is no line end: a bare field follows
        {"\"\xE9\xFF\x01\"\r\n", {"\xE9\xFF\x01"}},
    };
    for (const TextsCase& c : cases) EXPECT_EQ(textsOf(c.bytes), c.texts) << testing::PrintToString(c.bytes);
}

TEST_F(FieldLineReaderTest, BareTexts) {
    // A comma or CR ends a field even when nothing follows, so "a," before a CR LF gives "a" and
    // an empty text. In "\t x  " the tab stops the skipping of blanks and is trimmed later with
    // the blank behind it, while at the end only blanks go.
    const TextsCase cases[] = {
        {"Smith, John\r\n", {"Smith", "John"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a,\r\n", {"a", ""}},
        {",,\r\n", {"", "", ""}},
        {"plain", {"plain"}},
        {"\t x  \r\n", {"x"}},
        {"x \t\r\n", {"x \t"}},  // only spaces are trimmed at the end
        {withNuls("a\0b\r\n", 5), {"ab"}},
        {"ab\ncd\r\n", {"abcd"}},
        {"ab\n\rcd\r\n", {"abcd"}},  // a CR right after a dropped LF is dropped too
        {"ab\n\r\rcd\r\n", {"ab", "cd"}},
        {"\n\r\nabc\r\n", {"abc"}},
        {"a\rb", {"a", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"say \"hi\"\r\n", {"say \"hi\""}},  // a quote inside a bare field is an ordinary byte
    };
    for (const TextsCase& c : cases) EXPECT_EQ(textsOf(c.bytes), c.texts) << testing::PrintToString(c.bytes);
}

TEST_F(FieldLineReaderTest, AByte26EndsTheData) {
    // The mark counts inside quotes too, since it is looked for on every peek. Some literals are
    // split after \x1A because a following c would be read as one more hex digit.
    const TextsCase cases[] = {
        {"\"a\"\r\n\x1A\"b\"\r\n", {"a"}},
        {"ab\x1A"
         "cd\r\n",
         {"ab"}},
        {"\"ab\x1A"
         "cd\"\r\n",
         {"ab"}},
        {"\x1A\"a\"", {}},
        {"", {}},
    };
    for (const TextsCase& c : cases) EXPECT_EQ(textsOf(c.bytes), c.texts) << testing::PrintToString(c.bytes);
}

TEST_F(FieldLineReaderTest, NoFieldLeftFails) {
    for (std::string bytes : {std::string(""), std::string("   "), std::string("\"a\"\r\n  \x1A\"b\"\r\n")}) {
        writeFile(path, bytes);
        FieldLineReader reader;
        openForReading(reader, path);
        // Only the third input is longer than 3 bytes; its one field must be read first, so that
        // just blanks and the end mark are left.
        if (bytes.size() > 3) {
            EXPECT_EQ(readText(reader), "a");
        }
        EXPECT_EQ(failureCause([&] { readText(reader); }), "No value left in " + path);
        // The end of the data is remembered, so a second attempt fails with the same cause instead
        // of reading on past the mark.
        EXPECT_EQ(failureCause([&] { readIntegerField(reader); }), "No value left in " + path);
        EXPECT_TRUE(atEnd(reader));
        closeReader(reader);
    }
}

TEST_F(FieldLineReaderTest, AtEndReadsNothingAway) {
    writeFile(path, "\"a\"\r\n\"b\"\r\n");
    FieldLineReader reader;
    openForReading(reader, path);
    // The first call fetches a block but leaves the position alone, so asking again changes
    // nothing.
    EXPECT_FALSE(atEnd(reader));
    EXPECT_FALSE(atEnd(reader));
    EXPECT_EQ(readText(reader), "a");
    EXPECT_FALSE(atEnd(reader));
    EXPECT_EQ(readText(reader), "b");
    EXPECT_TRUE(atEnd(reader));  // the CR LF of the last field is consumed with it
    closeReader(reader);
}

TEST_F(FieldLineReaderTest, WholeNumberFields) {
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A real blank ends a number, so
    // "1 2" is two fields, but an LF is stored as a blank within the field, and "1\n2" parses as
    // 12. The "1\0" literal is split because \03 would be one octal escape.
    const IntegersCase cases[] = {
        {"-32768\r\n", {-32768}},
        {"32767\r\n", {32767}},
        {"\r\n", {0}},
        {"word\r\n", {0}},
        {"2.5\r\n", {2}},
        {"3.5\r\n", {4}},
        {"12abc\r\n", {12}},
        {"\"20\"\r\n", {0}},  // a quote is an ordinary byte here
        {"1 2\r\n", {1, 2}},
        {"5,6\r\n", {5, 6}},
        {"7 , 8\r\n", {7, 8}},
        {"  9  \r\n10\r\n", {9, 10}},
        {"1\n2\r\n", {12}},  // an LF is read as a blank inside the number
        {"1\n\r2\r\n", {12}},
        {withNuls("1\0"
                  "3\r\n",
                  5),
         {13}},
        {"12%\r\n", {12}},
        {"&HFFFF\r\n", {-1}},
        {"20\r\n-1\r\n-5\r\n", {20, -1, -5}},
        {"4\r\n\x1A"
         "5\r\n",
         {4}},
        {"6", {6}},
    };
    for (const IntegersCase& c : cases) EXPECT_EQ(integersOf(c.bytes), c.values) << testing::PrintToString(c.bytes);
}

TEST_F(FieldLineReaderTest, NumbersOutOfRangeOrMismatchedFailNamingTheLineAndTheNumber) {
    struct Case {
        std::string bytes;
        // Number fields to read successfully before the one that must fail.
        int fieldsBefore;
        std::string cause;  // after "Line "
    } cases[] = {
        {"32768\r\n", 0, "1 of " + path + ": 32768 is out of range (-32768 to 32767)"},
        {"-32769\r\n", 0, "1 of " + path + ": -32769 is out of range (-32768 to 32767)"},
        {"40000%\r\n", 0, "1 of " + path + ": 40000% is out of range (-32768 to 32767)"},
        {"1.5%\r\n", 0, "1 of " + path + ": 1.5% is not a whole number"},
        {"1E6\r\n", 0, "1 of " + path + ": 1E6 is out of range (-32768 to 32767)"},
        {"&H10000\r\n", 0, "1 of " + path + ": &H10000 is out of range (-32768 to 32767)"},
        {"1\r\n2\n3\r  2.5%  \r\n", 2, "4 of " + path + ": 2.5% is not a whole number"},  // CR LF, LF, CR end lines
        {std::string(100, '9') + "\r\n", 0,
         "1 of " + path + ": " + std::string(37, '9') + "... is out of range (-32768 to 32767)"},
    };
    for (const Case& c : cases) {
        writeFile(path, c.bytes);
        FieldLineReader reader;
        openForReading(reader, path);
        for (int i = 0; i < c.fieldsBefore; ++i) readIntegerField(reader);
        EXPECT_EQ(failureCause([&] { readIntegerField(reader); }), "Line " + c.cause) << c.bytes;
        closeReader(reader);
    }
}

TEST_F(FieldLineReaderTest, MixedFieldsOfAConfigurationFile) {
    writeFile(path,
              "\"My Board\"\r\n\"John Doe\"\r\n\"C:\\TRIBBS\\MWORK\\USERS.DAT\"\r\n"
              "\"BULLET8.BBS\"\r\n\"BULLET8.ANS\"\r\n\"Our members\"\r\n\"\"\r\n20\r\n-1\r\n0\r\n");
    FieldLineReader reader;
    openForReading(reader, path);
    std::vector<std::string> texts;
    // Fields carry no type, so the caller must ask for texts and numbers in the order they were
    // written; both calls advance the same position.
    for (int i = 0; i < 7; ++i) texts.push_back(readText(reader));
    EXPECT_EQ(texts, (std::vector<std::string>{"My Board", "John Doe", "C:\\TRIBBS\\MWORK\\USERS.DAT", "BULLET8.BBS",
                                               "BULLET8.ANS", "Our members", ""}));
    EXPECT_EQ(readIntegerField(reader), 20);
    EXPECT_EQ(readIntegerField(reader), -1);
    EXPECT_EQ(readIntegerField(reader), 0);
    EXPECT_TRUE(atEnd(reader));
    closeReader(reader);
}

TEST_F(FieldLineReaderTest, WrittenTextsReadBackUnchanged) {
    std::string longText;
    // About 195 blocks long, with a comma at every odd place: a comma in quotes must not split the
    // text, wherever a block ends.
    for (int i = 0; i < 100000; ++i) longText += static_cast<char>(i % 2 == 0 ? 'a' + i % 26 : ',');
    // None of these holds a double quote, a NUL or a byte 26. Those would not come back unchanged:
    // the first ends the text, the second is dropped and the third ends the data.
    std::vector<std::string> texts = {
        "",
        " ",
        "a,b",
        "  lead and trail  ",
        "C:\\PATH\\FILE.DAT",
        "line\r\nbreak",
        "cr\ronly",
        "lf\nonly",
        "\xB0\xB1\xB2\xDB\xFF\x80",
        "\x01\x1B[0m",
        "'single'",
        longText,
        "\r\n",
        ",",
        "last",
    };
    FieldLineWriter writer;
    openExclusive(writer.file, path);
    for (const std::string& text : texts) writeText(writer, text);
    closeWriter(writer.file);

    FieldLineReader reader;
    openForReading(reader, path);
    for (const std::string& text : texts) EXPECT_EQ(readText(reader), text);
    EXPECT_TRUE(atEnd(reader));
    closeReader(reader);
}

TEST_F(FieldLineReaderTest, EveryWrittenIntegerReadsBack) {
    FieldLineWriter writer;
    openExclusive(writer.file, path);
    // The counter is an int because an int16_t could never exceed 32767, and the loop would not
    // end.
    for (int value = -32768; value <= 32767; ++value) writeInteger(writer, static_cast<int16_t>(value));
    closeWriter(writer.file);

    FieldLineReader reader;
    openForReading(reader, path);
    // ASSERT stops at the first mismatch; one shifted field could otherwise report tens of
    // thousands of failures.
    for (int value = -32768; value <= 32767; ++value) ASSERT_EQ(readIntegerField(reader), value);
    EXPECT_TRUE(atEnd(reader));
    closeReader(reader);
}

TEST_F(FieldLineReaderTest, AQuoteInsideAWrittenTextShiftsTheLaterFields) {
    FieldLineWriter writer;
    openExclusive(writer.file, path);
    writeText(writer, "say \"hi\" now");
    writeText(writer, "next");
    closeWriter(writer.file);
    // Two texts are written but three come back. The inner quote closes the first after "say ",
    // and the rest of the line is read as a bare field that keeps its quotes.
    EXPECT_EQ(textsOf(readFile(path)), (std::vector<std::string>{"say ", "hi\" now\"", "next"}));
}

TEST_F(FieldLineReaderTest, LineEndsSplitAcrossReadBlocks) {
    // The CR of the first field is the 512th byte, its LF the 513th.
    std::string first(509, 'x');
    // If the LF in the second block were left behind, the next field would start with it, be read
    // as bare text and keep its quotes.
    std::string bytes = "\"" + first + "\"\r\n\"second\"\r\n";
    ASSERT_EQ(bytes[511], '\r');
    EXPECT_EQ(textsOf(bytes), (std::vector<std::string>{first, "second"}));
    std::string bare(511, 'y');
    EXPECT_EQ(textsOf(bare + "\r\n7\r\n"), (std::vector<std::string>{bare, "7"}));
    // Here the 5 is the last byte of the first block, so the number's end is found only after the
    // next fetch.
    EXPECT_EQ(integersOf(std::string(511, ' ') + "5\r\n6"), (std::vector<int>{5, 6}));
}

TEST_F(FieldLineReaderTest, OnlyRegularFilesAreOpened) {
    FieldLineReader reader;
    std::string missing = scratch.file("kudomat.cfg");
    EXPECT_EQ(failureCause([&] { openForReading(reader, missing); }),
              "Cannot open " + missing + " for reading: No such file or directory");
    EXPECT_EQ(failureCause([&] { openForReading(reader, scratch.path); }),
              "Cannot open " + scratch.path + " for reading: Is a directory");
    std::string fifo = scratch.file("fifo");
    // Opening a FIFO that has no writer normally waits for one, so this case would hang if the
    // open blocked before the file's type was checked.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(failureCause([&] { openForReading(reader, fifo); }),
              "Cannot open " + fifo + " for reading: Not a regular file");
    EXPECT_EQ(failureCause([&] { openForReading(reader, "/dev/null"); }),
              "Cannot open /dev/null for reading: Not a regular file");
    // No failed open may leave a descriptor in the reader.
    EXPECT_EQ(reader.fd.get(), -1);
}

TEST_F(FieldLineReaderTest, ReadersMoveAndCloseOnce) {
    writeFile(path, "\"a\"\r\n\"b\"\r\n");
    FieldLineReader first;
    openForReading(first, path);
    EXPECT_EQ(readText(first), "a");
    // The first read has already fetched the whole file, so the move must carry the block and its
    // position along with the descriptor, or "b" would be lost.
    FieldLineReader second(std::move(first));
    EXPECT_EQ(readText(second), "b");
    FieldLineReader third;
    third = std::move(second);
    EXPECT_TRUE(atEnd(third));
    closeReader(third);
    // Closing a moved-from reader must do nothing, which needs the move to leave its descriptor
    // marked as not open.
    closeReader(first);
    closeReader(second);
}

}  // namespace kudomatic
