#include "text/field_line_writer.h"

void writeText(FieldLineWriter& writer, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line += '"';
    line += text;
    line += '"';
    writeLine(writer.file, line);
}

void writeInteger(FieldLineWriter& writer, int16_t value) { writeLine(writer.file, std::to_string(value)); }
