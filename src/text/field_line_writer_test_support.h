#pragma once
// For the tests: a number written as its own field line.
#include <cstdint>

#include "text/field_line_writer.h"

namespace kudomatic {

// The digits without leading zeros, a minus sign directly before them when
// negative, CR LF: 0 gives "0", -1 gives "-1".
inline void writeInteger(FieldLineWriter& writer, int16_t value) { writeLine(writer.file, integerField(value)); }

}  // namespace kudomatic
