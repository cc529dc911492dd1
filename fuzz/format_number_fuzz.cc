// Every 16-bit integer and every finite single through the screen's number
// text: the text is the one the rules give (seven significant digits, the
// eighth alone deciding), and it reads back through the number reader as
// the value it shows.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "number_reference.h"
#include "text/format_number.h"
#include "text/parse_number.h"

using namespace kudomatic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 2) {
        int16_t integer;
        std::memcpy(&integer, data, 2);
        std::string text = formatNumber(integer);
        int wide = integer;
        REQUIRE(text == (wide < 0 ? "-" : " ") + std::to_string(wide < 0 ? -wide : wide) + " ");
        ParsedNumber back = parseNumber(text);
        REQUIRE(back.outcome == ParsedNumber::Ok && back.value == integer && back.restIsBlank);
    }
    if (size >= 4) {
        float single;
        std::memcpy(&single, data + size - 4, 4);
        if (!std::isfinite(single) || (single == 0 && std::signbit(single))) return 0;
        std::string text = formatNumber(single);
        REQUIRE(text == referenceFormat(single));
        // The text reads back as the number it shows, rounded as a typed answer would be.
        std::optional<ParsedNumber> shown = referenceParse(text);
        REQUIRE(shown.has_value());
        ParsedNumber back = parseNumber(text);
        REQUIRE(back.outcome == shown->outcome && back.restIsBlank);
        if (back.outcome == ParsedNumber::Ok) REQUIRE(back.value == shown->value);
        // Whole numbers of up to seven digits never take the exponent form.
        if (single == std::trunc(single) && std::fabs(single) < 1e7f) REQUIRE(text.find('E') == std::string::npos);
    }
    return 0;
}
