#pragma once
// One 256-byte record of the board's user file: where the name, the city and
// the security level stand, and how they are taken out of it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kudomatic {

constexpr size_t recordSize = 256;
constexpr size_t nameOffset = 0;
constexpr size_t cityOffset = 47;
constexpr size_t levelOffset = 133;
constexpr size_t textFieldWidth = 31;  // room for 30 characters and their NUL

// Name and city point into the record's bytes; they live as long as those.
struct UserRecord {
    std::string_view name;
    std::string_view city;
    int16_t securityLevel = 0;
};

// Takes name, city and level out of the record's bytes. False when the name
// or the city field holds no NUL: such a field has no length to take.
// Inline, as the scan takes every record apart.
inline bool extractRecord(const char* bytes, UserRecord& record) {
    const char* name = bytes + nameOffset;
    const void* nameEnd = std::memchr(name, 0, textFieldWidth);
    if (!nameEnd) return false;
    record.name = std::string_view(name, size_t(static_cast<const char*>(nameEnd) - name));
    const char* city = bytes + cityOffset;
    const void* cityEnd = std::memchr(city, 0, textFieldWidth);
    if (!cityEnd) return false;
    record.city = std::string_view(city, size_t(static_cast<const char*>(cityEnd) - city));
    const auto* level = reinterpret_cast<const unsigned char*>(bytes + levelOffset);
    record.securityLevel = static_cast<int16_t>(uint16_t(level[0] | (level[1] << 8)));
    return true;
}

}  // namespace kudomatic
