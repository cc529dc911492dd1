/*
 * Builds the input files of a bulletin run and the exact bytes expected of its two bulletins. The
 * expected bytes come from the same BoardConfig that configBytes writes out, and from rows the
 * caller picks, so nothing here works out which users belong in them.
 */
#include "support/bulletin_board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "scan/user_record.h"
#include "scan/user_record_maker.h"

using namespace kudomatic;

namespace {

const std::string esc = "\x1b";
const std::string rule(67, '=');
const std::string credit = "    Created by Kudomatic from QZ Software   ";

std::string padded(std::string_view text, size_t width) {
    std::string bytes(text.substr(0, width));
    bytes.resize(width, ' ');
    return bytes;
}

// 31 + 3 + 31 bytes make 65, the width the header lines are padded to.
std::string userRow(const BulletinRow& row) { return padded(row.name, 31) + "   " + padded(row.city, 31); }

}  // namespace

std::string configBytes(const BoardConfig& c) {
    std::string bytes;
    for (const std::string& text : {std::string("Test BBS"), std::string("The Sysop"), c.userFilePath,
                                    c.plainBulletinPath, c.ansiBulletinPath, c.headerLine1, c.headerLine2})
        bytes += "\"" + text + "\"\r\n";
    return bytes + c.level1 + "\r\n" + c.level2 + "\r\n" + c.level3 + "\r\n";
}

std::string userFileBytes(const std::vector<BoardUser>& users) {
    std::string bytes;
    for (const BoardUser& user : users) bytes += makeRecord(user.name, user.city, user.level);
    return bytes;
}

std::string expectedPlainBulletin(const BoardConfig& config, const std::vector<BulletinRow>& rows) {
    std::string bytes = " " + padded(config.headerLine1, 65) + "\r\n" + " " + padded(config.headerLine2, 65) + "\r\n" +
                        rule + "\r\n" + "          USER'S NAME                       CALLING FROM\r\n" + rule + "\r\n";
    // Rows follow in list order and slot is not used, so a gap in the slots leaves no blank line
    // here.
    for (const BulletinRow& row : rows) bytes += " " + userRow(row) + "\r\n";
    return bytes + rule + "\r\n" + credit + "\r\n \r\n@PAUSE@\r\n";
}

std::string expectedAnsiBulletin(const BoardConfig& config, const std::vector<BulletinRow>& rows) {
    std::string bytes = esc + "[40m" + esc + "[2J" + esc + "[1C" + esc + "[0;1;33m" + padded(config.headerLine1, 65) +
                        "\r\n" + esc + "[2H" + esc + "[1;33m " + padded(config.headerLine2, 65) + "\r\n" + esc + "[3H" +
                        esc + "[1;34m" + rule + "\r\n" + esc + "[4H" + esc + "[0;30;47m" +
                        "          USER'S NAME                       CALLING FROM           \r\n" + esc + "[5H" + esc +
                        "[0;1;34m" + rule + "\r\n";
    // The slot sets the screen row and the colour: slot 1 goes to row 6, below the five heading
    // rows, in red as an odd slot, slot 2 to row 7 in white.
    for (const BulletinRow& row : rows)
        bytes += esc + "[" + std::to_string(row.slot + 5) + "H " + esc + (row.slot % 2 ? "[1;31m" : "[1;37m") +
                 userRow(row) + "\r\n";
    return bytes + esc + "[1;34m" + rule + "\r\n" + esc + "[0;37m" + credit + "\r\n \r\n" + esc + "[1;37m@PAUSE@\r\n";
}

void writeSparseUserFile(const std::string& path, uint64_t records, uint64_t every, const BoardUser& user) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    // A failed ASSERT leaves only this function; the caller's test runs on unless it checks for
    // the failure.
    ASSERT_GE(fd.get(), 0) << path;
    std::string record = makeRecord(user.name, user.city, user.level);
    // With 10 records and every 4, the user lands in records 0, 4 and 8; every must be above 0 or
    // the loop never advances.
    for (uint64_t n = 0; n < records; n += every)
        ASSERT_EQ(::pwrite(fd.get(), record.data(), record.size(), off_t(n * recordSize)), ssize_t(record.size()));
    // Stretches the file over the records after the last one written, which read as NUL bytes like
    // the gaps between.
    ASSERT_EQ(::ftruncate(fd.get(), off_t(records * recordSize)), 0);
}
