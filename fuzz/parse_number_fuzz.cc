// Any text handed to the number reader, as typed at a question or stored in
// a level line: no crash, blanks around the number change nothing, and every
// plain decimal number reads as the exact value rounded halves-to-even.
#include <string>

#include "fuzz_check.h"
#include "number_reference.h"
#include "text/parse_number.h"

using namespace kudomatic;

namespace {

bool sameReading(const ParsedNumber& a, const ParsedNumber& b) {
    return a.outcome == b.outcome && a.restIsBlank == b.restIsBlank &&
           (a.outcome != ParsedNumber::Ok || a.value == b.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = textOf(data, size);
    ParsedNumber number = parseNumber(text);

    std::string padded = " \t" + std::string(text) + "\t  ";
    REQUIRE(sameReading(parseNumber(padded), number));

    if (std::optional<ParsedNumber> expected = referenceParse(text)) REQUIRE(sameReading(number, *expected));
    return 0;
}
