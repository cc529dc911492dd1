// Any 256 bytes as a user-file record: name and city are the bytes before
// the first NUL of their 31-byte fields, a field without a NUL refuses the
// record, the level is the little-endian word at offset 133; and a record
// made by the project's tools reads back as the values it was made from.
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "scan/user_record.h"
#include "scan/user_record_maker.h"

using namespace kudomatic;

namespace {

// The text before the first NUL of a field, or nothing when it holds none.
bool fieldText(const char* field, std::string_view& text) {
    for (size_t i = 0; i < textFieldWidth; ++i) {
        if (field[i] == '\0') {
            text = std::string_view(field, i);
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The record exactly as large as a record, so the sanitizer sees any read past it.
    char* record = new char[recordSize];
    for (size_t i = 0; i < recordSize; ++i) record[i] = size == 0 ? '\0' : char(data[i % size]);
    if (size > recordSize) std::memcpy(record, data, recordSize);

    UserRecord extracted;
    bool taken = extractRecord(record, extracted);
    std::string_view name, city;
    bool nameHasEnd = fieldText(record + nameOffset, name);
    bool cityHasEnd = fieldText(record + cityOffset, city);
    REQUIRE(taken == (nameHasEnd && cityHasEnd));
    if (taken) {
        REQUIRE(extracted.name.data() == name.data() && extracted.name.size() == name.size());
        REQUIRE(extracted.city.data() == city.data() && extracted.city.size() == city.size());
        uint16_t level = uint16_t(uint8_t(record[levelOffset]) | uint8_t(record[levelOffset + 1]) << 8);
        REQUIRE(extracted.securityLevel == int16_t(level));
    }

    // Made from values: name and city cut to 30 bytes (and at a NUL of their own).
    std::string_view text = textOf(data, size);
    size_t half = text.size() / 2;
    std::string_view madeName = text.substr(0, half), madeCity = text.substr(half);
    int16_t madeLevel = int16_t(size * 2654435761u);
    std::string made = makeRecord(madeName, madeCity, madeLevel);
    REQUIRE(made.size() == recordSize);
    UserRecord back;
    REQUIRE(extractRecord(made.data(), back));
    auto cut = [](std::string_view t) {
        t = t.substr(0, textFieldWidth - 1);
        return t.substr(0, t.find('\0'));
    };
    REQUIRE(back.name == cut(madeName));
    REQUIRE(back.city == cut(madeCity));
    REQUIRE(back.securityLevel == madeLevel);
    delete[] record;
    return 0;
}
