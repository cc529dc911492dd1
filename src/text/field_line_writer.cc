/*
 * Builds field lines from a text or a 16-bit number. textField and writeText quote a text the same
 * way, but only textField refuses the bytes that fieldLineCannotCarry names.
 */
#include "text/field_line_writer.h"

#include "base/run_failure.h"

namespace kudomatic {

namespace {

std::string quoted(std::string_view text) {
    std::string line;
    // Two more bytes for the quotes, so an empty text still gives two.
    line.reserve(text.size() + 2);
    line += '"';
    line += text;
    line += '"';
    return line;
}

}  // namespace

bool fieldLineCannotCarry(uint8_t c) { return c == '"' || c == 26 || c == 10 || c == 13 || c == 0; }

std::string textField(std::string_view text) {
    for (unsigned char c : text)
        if (fieldLineCannotCarry(c))
            fail("A text for a field line holds byte " + std::to_string(c) + ", which no field line can carry");
    return quoted(text);
}

std::string integerField(int16_t value) { return std::to_string(value); }

void writeText(FieldLineWriter& writer, std::string_view text) { writeLine(writer.file, quoted(text)); }

}  // namespace kudomatic
