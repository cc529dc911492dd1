#include "text/field_line_writer.h"

std::string textField(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line += '"';
    line += text;
    line += '"';
    return line;
}

std::string integerField(int16_t value) { return std::to_string(value); }

void writeText(FieldLineWriter& writer, std::string_view text) { writeLine(writer.file, textField(text)); }
