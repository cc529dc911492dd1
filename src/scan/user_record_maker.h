#pragma once
// For the tests, the fuzzers, the benchmark and the project's tools: a
// record made from its values, the way round the program never goes.
#include <cstdint>
#include <string>
#include <string_view>

#include "scan/user_record.h"

namespace kudomatic {

// The 256 bytes of a record holding these values, every other byte 0. Name
// and city are cut to 30 bytes.
inline std::string makeRecord(std::string_view name, std::string_view city, int16_t securityLevel) {
    std::string record(recordSize, '\0');
    auto putText = [&record](size_t offset, std::string_view text) {
        size_t length = text.size() < textFieldWidth ? text.size() : textFieldWidth - 1;
        record.replace(offset, length, text.data(), length);
    };
    putText(nameOffset, name);
    putText(cityOffset, city);
    uint16_t level = static_cast<uint16_t>(securityLevel);
    record[levelOffset] = static_cast<char>(level & 0xff);
    record[levelOffset + 1] = static_cast<char>(level >> 8);
    return record;
}

}  // namespace kudomatic
