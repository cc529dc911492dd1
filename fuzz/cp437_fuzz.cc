// The meeting point of the program's CP437 and the system's UTF-8: any text
// of the program's goes to UTF-8 (the terminal, file names) and back
// unchanged but for NUL, which shows as a blank; any bytes from the system
// (a reason, a file name) come to CP437 without a crash, a byte per character.
#include <string>

#include "fuzz_check.h"
#include "text/cp437.h"

using namespace kudomatic;

namespace {

// Well-formed UTF-8: no stray or missing continuation, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool isUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80                    ? 1
                     : lead >= 0xC2 && lead <= 0xDF ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
        if (length == 0 || i + size_t(length) > text.size()) return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += size_t(length);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = textOf(data, size);

    std::string utf8 = cp437ToUtf8(text);
    REQUIRE(isUtf8(utf8));
    REQUIRE(utf8.size() <= 3 * text.size());
    REQUIRE(systemPath(text) == utf8);
    std::string back = utf8ToCp437(utf8), expected(text);
    for (char& c : expected)
        if (c == '\0') c = ' ';
    REQUIRE(back == expected);

    std::string fromSystem = utf8ToCp437(text);
    REQUIRE(fromSystem.size() <= text.size());
    if (isUtf8(std::string(text))) {
        // Each character is one byte: its own, or "?" when CP437 lacks it.
        size_t characters = 0;
        for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
        REQUIRE(fromSystem.size() == characters);
    }
    return 0;
}
