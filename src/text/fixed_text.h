#pragma once
// A text of exactly `width` bytes: the header lines of the bulletins and the
// name and city slots of the match lists. A new one holds only NUL bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace kudomatic {

struct FixedText {
    std::string bytes;  // always exactly the width; read whole, nothing trimmed
    explicit FixedText(size_t width) : bytes(width, '\0') {}
};

// Copies the text's first bytes up to the width and pads the rest with
// spaces; a longer text is cut after the last position.
void assignText(FixedText& fixed, std::string_view text);

}  // namespace kudomatic
