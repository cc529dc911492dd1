#pragma once
// The text the screens show for a number: a sign place (a blank, or "-" for
// a negative number), the number, and one trailing blank.
#include <cstdint>
#include <string>

namespace kudomatic {

// The decimal digits without leading zeros: 20 gives " 20 ", -5 gives "-5 ".
std::string formatNumber(int16_t value);

// At most seven significant digits, rounded from the exact value; plain
// digits while they fit in seven places and the number is not too small,
// otherwise the exponent form (" 1.234568E+07 "). No zero before the point
// (" .5 ").
std::string formatNumber(float value);

}  // namespace kudomatic
