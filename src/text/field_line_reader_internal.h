#pragma once
// A look at whether anything is left to read; the reader's tests and fuzzer
// use it too.
#include "text/field_line_reader.h"

namespace kudomatic {

// True when no byte is left before the end of the file or a byte 26.
bool atEnd(FieldLineReader& reader);

}  // namespace kudomatic
