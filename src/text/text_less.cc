#include "text/text_less.h"

#include <cstring>

bool textLess(std::string_view a, std::string_view b) {
    size_t common = a.size() < b.size() ? a.size() : b.size();
    // memcmp compares as unsigned char, which is the order wanted here.
    int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (order != 0) return order < 0;
    return a.size() < b.size();
}
