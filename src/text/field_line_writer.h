#pragma once
// The field lines of the program's own data files: one value a line, a text
// in double quotes or a bare whole number.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/text_file_writer.h"

namespace kudomatic {

struct FieldLineWriter {
    TextFileWriter file;
};

// A field line of kudomat.cfg cannot carry a double quote (it would end the
// text), a byte 26 (it ends the file's data), or the bytes 10 and 13 that the
// glyphs ◙ and ♪ stand for (they would end the line); nor byte 0, which is
// dropped on reading.
bool fieldLineCannotCarry(uint8_t character);

// The field line of a text or a number without its CR LF, for a file built
// whole with appendLine (kudomat.cfg). A text with a byte that a field line
// cannot carry raises RunFailure: whoever asks for the text refuses such a
// byte long before, so it would be a fault of the program's own.
std::string textField(std::string_view text);
std::string integerField(int16_t value);

// A double quote, the text's bytes unchanged (quotes, commas, CR and LF
// included), a double quote, CR LF.
void writeText(FieldLineWriter& writer, std::string_view text);

}  // namespace kudomatic
