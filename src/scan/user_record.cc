/*
 * Builds user records in memory, the counterpart of extractRecord.
 */
#include "scan/user_record.h"

namespace {

void putText(std::string& record, size_t offset, std::string_view text) {
    // A text of 31 bytes or more is cut to 30, so that a zero byte already in the record ends it.
    size_t length = text.size() < textFieldWidth ? text.size() : textFieldWidth - 1;
    record.replace(offset, length, text.data(), length);
}

}  // namespace

std::string makeRecord(std::string_view name, std::string_view city, int16_t securityLevel) {
    std::string record(recordSize, '\0');
    putText(record, nameOffset, name);
    putText(record, cityOffset, city);
    uint16_t level = static_cast<uint16_t>(securityLevel);
    record[levelOffset] = static_cast<char>(level & 0xff);
    record[levelOffset + 1] = static_cast<char>(level >> 8);
    return record;
}
