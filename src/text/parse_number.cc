#include "text/parse_number.h"

#include <string>

namespace kudomatic {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks count for nothing in decimal numbers, so every look at the next
// character skips them first.
struct Scanner {
    std::string_view text;
    size_t at = 0;
};

void skipBlanks(Scanner& s) {
    while (s.at < s.text.size() && isBlank(s.text[s.at])) ++s.at;
}

// The next character after blanks, or 0 at the end (a NUL byte in the text
// is no part of any number either).
char nextAfterBlanks(Scanner& s) {
    skipBlanks(s);
    return s.at < s.text.size() ? s.text[s.at] : '\0';
}

// The digit's value in the radix, or -1.
int radixDigit(char c, int radix) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    return value < radix ? value : -1;
}

char takeTypeMark(Scanner& s) {
    char c = nextAfterBlanks(s);
    if (c == '%' || c == '&' || c == '!' || c == '#') {
        ++s.at;
        return c;
    }
    return '\0';
}

bool onlyBlanksLeft(Scanner& s) {
    skipBlanks(s);
    return s.at == s.text.size();
}

ParsedNumber notANumber() { return ParsedNumber{ParsedNumber::Ok, 0, false}; }

ParsedNumber outcomeOf(ParsedNumber::Outcome outcome, int32_t value, bool restIsBlank) {
    if (outcome == ParsedNumber::Ok && (value < -32768 || value > 32767)) outcome = ParsedNumber::Overflow;
    if (outcome != ParsedNumber::Ok) value = 0;
    return ParsedNumber{outcome, static_cast<int16_t>(value), restIsBlank};
}

// "&H" hex digits, "&O" or "&" alone octal digits, no blanks inside; 32768
// to 65535 stand for the value minus 65536. `s` stands on the "&".
ParsedNumber parseRadixNumber(Scanner& s, bool negative) {
    ++s.at;
    int radix = 8;
    if (s.at < s.text.size() && (s.text[s.at] == 'H' || s.text[s.at] == 'h')) {
        radix = 16;
        ++s.at;
    } else if (s.at < s.text.size() && (s.text[s.at] == 'O' || s.text[s.at] == 'o')) {
        ++s.at;
    }
    const uint64_t beyond32Bits = uint64_t{1} << 32;
    uint64_t value = 0;  // held at beyond32Bits once it gets there
    bool anyDigit = false;
    for (int digit; s.at < s.text.size() && (digit = radixDigit(s.text[s.at], radix)) >= 0; ++s.at) {
        anyDigit = true;
        value = value * radix + digit;
        if (value > beyond32Bits) value = beyond32Bits;
    }
    if (!anyDigit) return notANumber();

    char mark = takeTypeMark(s);
    bool restIsBlank = onlyBlanksLeft(s);
    ParsedNumber parsed;
    if ((mark == '%' && value > 0xFFFF) || (mark == '&' && value >= beyond32Bits)) {
        parsed = outcomeOf(ParsedNumber::TypeMismatch, 0, restIsBlank);
    } else if (value > 0xFFFF) {
        parsed = outcomeOf(ParsedNumber::Overflow, 0, restIsBlank);
    } else {
        int32_t wrapped = value >= 0x8000 ? static_cast<int32_t>(value) - 0x10000 : static_cast<int32_t>(value);
        parsed = outcomeOf(ParsedNumber::Ok, negative ? -wrapped : wrapped, restIsBlank);
    }
    parsed.typeMark = mark;
    return parsed;
}

// The magnitude digits * 10^power rounded to a whole number, halves to the
// even one; `tooBig` once it is 100000 or more (beyond every 16-bit value).
// Done on the digits themselves, so no long digit string or far exponent
// is ever misrounded.
uint32_t roundedMagnitude(const std::string& digits, int64_t power, bool& tooBig) {
    tooBig = false;
    if (digits.empty()) return 0;
    int64_t count = static_cast<int64_t>(digits.size());
    int64_t integerDigits = count + power;
    if (integerDigits > 5) {
        tooBig = true;
        return 0;
    }
    if (integerDigits < 0) return 0;  // below 0.1
    uint32_t whole = 0;
    for (int64_t i = 0; i < integerDigits; ++i) whole = whole * 10 + (i < count ? digits[size_t(i)] - '0' : 0);
    int firstFraction = integerDigits < count ? digits[size_t(integerDigits)] - '0' : 0;
    bool moreFraction = false;
    for (int64_t i = integerDigits + 1; i < count && !moreFraction; ++i) moreFraction = digits[size_t(i)] != '0';
    if (firstFraction > 5 || (firstFraction == 5 && (moreFraction || whole % 2 == 1))) ++whole;
    return whole;
}

// The significant digits of a decimal number, leading zeros left out, and
// how many of them stand after its point.
struct DecimalDigits {
    std::string digits;
    int64_t fractionDigits = 0;
    bool anyDigit = false;
    bool hasPoint = false;
};

DecimalDigits readDecimalDigits(Scanner& s) {
    DecimalDigits d;
    for (;; ++s.at) {
        char c = nextAfterBlanks(s);
        if (isDigit(c)) {
            d.anyDigit = true;
            if (!d.digits.empty() || c != '0') d.digits += c;
            if (d.hasPoint) ++d.fractionDigits;
        } else if (c == '.' && !d.hasPoint) {
            d.hasPoint = true;
        } else {
            return d;
        }
    }
}

// The exponent: E or D, an optional sign and at least one digit. Without a
// digit the letter is no part of the number, and `s` goes back before it.
// Whether there was one.
bool readExponent(Scanner& s, int64_t& exponent) {
    const int64_t exponentLimit = 1'000'000'000'000'000;  // far beyond any text
    exponent = 0;
    size_t exponentStart = s.at;
    char c = nextAfterBlanks(s);
    if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return false;
    ++s.at;
    bool exponentNegative = false;
    c = nextAfterBlanks(s);
    if (c == '+' || c == '-') {
        exponentNegative = c == '-';
        ++s.at;
        c = nextAfterBlanks(s);
    }
    bool hasExponent = false;
    for (; isDigit(c); ++s.at, c = nextAfterBlanks(s)) {
        hasExponent = true;
        exponent = exponent * 10 + (c - '0');
        if (exponent > exponentLimit) exponent = exponentLimit;
    }
    if (exponentNegative) exponent = -exponent;
    if (!hasExponent) s.at = exponentStart;
    return hasExponent;
}

// Digits with an optional point and exponent, rounded to a whole number.
ParsedNumber parseDecimalNumber(Scanner& s, bool negative) {
    DecimalDigits mantissa = readDecimalDigits(s);
    if (!mantissa.anyDigit) return notANumber();
    int64_t exponent = 0;
    bool hasExponent = readExponent(s, exponent);

    bool tooBig = false;
    bool writtenWhole = !mantissa.hasPoint && !hasExponent;
    uint32_t magnitude = roundedMagnitude(mantissa.digits, exponent - mantissa.fractionDigits, tooBig);
    char mark = takeTypeMark(s);
    bool restIsBlank = onlyBlanksLeft(s);

    // Plain digits the mark can check exactly (only these pass "%" and "&").
    const std::string& digits = mantissa.digits;
    ParsedNumber::Outcome outcome = tooBig ? ParsedNumber::Overflow : ParsedNumber::Ok;
    if (mark == '%' && (!writtenWhole || tooBig || magnitude > (negative ? 32768u : 32767u)))
        outcome = ParsedNumber::TypeMismatch;
    if (mark == '&') {
        bool beyond32Bits = digits.size() > 10 ||
                            std::stoull(digits.empty() ? "0" : digits) > (negative ? 2147483648ull : 2147483647ull);
        if (!writtenWhole || beyond32Bits) outcome = ParsedNumber::TypeMismatch;
    }
    int32_t value = outcome == ParsedNumber::Ok ? static_cast<int32_t>(magnitude) : 0;
    ParsedNumber parsed = outcomeOf(outcome, negative ? -value : value, restIsBlank);
    parsed.writtenWhole = writtenWhole;
    parsed.typeMark = mark;
    return parsed;
}

}  // namespace

ParsedNumber parseNumber(std::string_view text) {
    Scanner s{text};
    if (onlyBlanksLeft(s)) return ParsedNumber{};

    bool negative = false;
    char c = nextAfterBlanks(s);
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++s.at;
        c = nextAfterBlanks(s);
    }
    return c == '&' ? parseRadixNumber(s, negative) : parseDecimalNumber(s, negative);
}

std::string numberFault(const ParsedNumber& number) {
    // "%" after plain digits asks for a 16-bit number: past that, it is out of
    // range. "&" asks for a 32-bit one, which no number past 32 bits is.
    bool outOfRange = number.outcome == ParsedNumber::Overflow ||
                      (number.outcome == ParsedNumber::TypeMismatch && number.writtenWhole && number.typeMark == '%');
    return outOfRange ? "is out of range (-32768 to 32767)" : "is not a whole number";
}

}  // namespace kudomatic
