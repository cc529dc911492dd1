#pragma once
// For the tests and the fuzzers: a reader opened by its path alone, and
// (from the reader's internals) a look at whether anything is left.
#include <string>

#include "files/path_walk_test_support.h"
#include "text/field_line_reader.h"
#include "text/field_line_reader_internal.h"

namespace kudomatic {

// The file must exist and be a regular file; its path is walked once
// (files/path_walk.h), and nothing else is ever opened.
inline void openForReading(FieldLineReader& reader, const std::string& path) {
    closeReader(reader);
    readFrom(reader, openRegularForReading(path, "Cannot open " + path + " for reading"), path);
}

}  // namespace kudomatic
