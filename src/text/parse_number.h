#pragma once
// The reading of a number typed at the keyboard or stored as text: blanks
// anywhere, an optional sign, digits with one point and an exponent (E or D),
// or the &H / &O forms, an optional type mark (% & ! #), and halves rounded to
// the even neighbour. The keyboard and the field reader each decide for
// themselves what to do with the outcome.
#include <cstdint>
#include <string>
#include <string_view>

namespace kudomatic {

struct ParsedNumber {
    enum Outcome { Ok, Overflow, TypeMismatch } outcome = Ok;
    int16_t value = 0;
    bool restIsBlank = true;   // false when anything other than blanks follows the number (a comma, a second value…)
    bool writtenWhole = true;  // without a decimal point or an exponent
    char typeMark = '\0';      // the "%", "&", "!" or "#" after the number, if any
};

// Never fails: a text that holds no number gives 0 with a non-blank rest.
ParsedNumber parseNumber(std::string_view text);

// What is wrong with a number that is not a whole number in range with only
// blanks after it, in words that follow the number's text: "is out of range
// (-32768 to 32767)" or "is not a whole number".
std::string numberFault(const ParsedNumber& number);

}  // namespace kudomatic
