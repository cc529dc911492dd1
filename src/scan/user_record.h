#pragma once
// One 256-byte record of the board's user file: where the name, the city and
// the security level stand, and how they are taken out of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
bool extractRecord(const char* bytes, UserRecord& record);

// The 256 bytes of a record holding these values, every other byte 0: for the
// project's tools and tests. Name and city are cut to 30 bytes.
std::string makeRecord(std::string_view name, std::string_view city, int16_t securityLevel);
