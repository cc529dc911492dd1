/*
 * Checks field lines byte for byte: each test writes through a FieldLineWriter, closes it and
 * compares the whole file with the expected bytes.
 */
#include "text/field_line_writer.h"
#include "text/field_line_writer_test_support.h"
#include "text/text_file_writer_test_support.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"

namespace kudomatic {

namespace {

struct FieldLineWriterTest : ::testing::Test {
    // Must stay above path, whose initialiser calls scratch.file: members are initialised in the
    // order they are declared.
    ScratchDir scratch;
    std::string path = scratch.file("fields.dat");
};

}  // namespace

TEST_F(FieldLineWriterTest, TextsGoBetweenQuotesUnchanged) {
    FieldLineWriter writer;
    openExclusive(writer.file, path);
    writeText(writer, "C:\\TRIBBS\\MWORK\\USERS.DAT");
    writeText(writer, "");
    writeText(writer, "  Smith, John  ");
    // The quotes and the CR LF inside go out as they are, so this one text spreads over two lines.
    writeText(writer, "say \"hi\"\r\nnext");
    closeWriter(writer.file);
    EXPECT_EQ(readFile(path),
              "\"C:\\TRIBBS\\MWORK\\USERS.DAT\"\r\n"
              "\"\"\r\n"
              "\"  Smith, John  \"\r\n"
              "\"say \"hi\"\r\nnext\"\r\n");
}

TEST_F(FieldLineWriterTest, WholeNumbersAreBareDigits) {
    FieldLineWriter writer;
    openExclusive(writer.file, path);
    writeInteger(writer, 0);
    closeWriter(writer.file);
    EXPECT_EQ(readFile(path), "0\r\n");

    // The same writer is opened again after closeWriter, on a new path.
    std::string more = scratch.file("more.dat");
    openExclusive(writer.file, more);
    for (int16_t value : {int16_t{20}, int16_t{-1}, int16_t{-5}, int16_t{-32768}, int16_t{32767}})
        writeInteger(writer, value);
    closeWriter(writer.file);
    EXPECT_EQ(readFile(more), "20\r\n-1\r\n-5\r\n-32768\r\n32767\r\n");
}

}  // namespace kudomatic
