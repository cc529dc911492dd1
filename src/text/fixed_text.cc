/*
 * Fills a fixed text by two replacements whose lengths add up to the width, so its size never
 * changes.
 */
#include "text/fixed_text.h"

namespace kudomatic {

void assignText(FixedText& fixed, std::string_view text) {
    size_t width = fixed.bytes.size();
    size_t kept = text.size() < width ? text.size() : width;
    fixed.bytes.replace(0, kept, text.data(), kept);
    fixed.bytes.replace(kept, width - kept, width - kept, ' ');
}

}  // namespace kudomatic
