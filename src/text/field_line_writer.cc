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

void openForOutput(FieldLineWriter& writer, const std::string& path) { openForOutput(writer.file, path); }
void openForAppend(FieldLineWriter& writer, const std::string& path) { openForAppend(writer.file, path); }
void openExclusive(FieldLineWriter& writer, const std::string& path) { openExclusive(writer.file, path); }
void writeLine(FieldLineWriter& writer, std::string_view text) { writeLine(writer.file, text); }
void flushWriter(FieldLineWriter& writer) { flushWriter(writer.file); }
void syncAndClose(FieldLineWriter& writer) { syncAndClose(writer.file); }
void close(FieldLineWriter& writer) { close(writer.file); }
