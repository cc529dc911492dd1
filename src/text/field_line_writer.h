#pragma once
// The field lines of the program's own data files: one value a line, a text
// in double quotes or a bare whole number.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/text_file_writer.h"

struct FieldLineWriter {
    TextFileWriter file;
};

// The field line of a text or a number without its CR LF, for a file built
// whole with appendLine.
std::string textField(std::string_view text);
std::string integerField(int16_t value);

// A double quote, the text's bytes unchanged (quotes, commas, CR and LF
// included), a double quote, CR LF.
void writeText(FieldLineWriter& writer, std::string_view text);
