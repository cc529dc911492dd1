#include "scan/user_record.h"

#include <cstring>

namespace {

bool extractText(const char* field, std::string_view& text) {
    const void* end = std::memchr(field, 0, textFieldWidth);
    if (!end) return false;
    text = std::string_view(field, size_t(static_cast<const char*>(end) - field));
    return true;
}

void putText(std::string& record, size_t offset, std::string_view text) {
    size_t length = text.size() < textFieldWidth ? text.size() : textFieldWidth - 1;
    record.replace(offset, length, text.data(), length);
}

}  // namespace

bool extractRecord(const char* bytes, UserRecord& record) {
    if (!extractText(bytes + nameOffset, record.name)) return false;
    if (!extractText(bytes + cityOffset, record.city)) return false;
    const auto* level = reinterpret_cast<const unsigned char*>(bytes + levelOffset);
    record.securityLevel = static_cast<int16_t>(uint16_t(level[0] | (level[1] << 8)));
    return true;
}

std::string makeRecord(std::string_view name, std::string_view city, int16_t securityLevel) {
    std::string record(recordSize, '\0');
    putText(record, nameOffset, name);
    putText(record, cityOffset, city);
    uint16_t level = static_cast<uint16_t>(securityLevel);
    record[levelOffset] = static_cast<char>(level & 0xff);
    record[levelOffset + 1] = static_cast<char>(level >> 8);
    return record;
}
