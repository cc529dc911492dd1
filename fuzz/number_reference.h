#pragma once
// Plain, slow readings of the number rules, written apart from the program's
// own reader and writer so that the fuzz targets can hold the two against
// each other: decimal number texts read to a whole number with halves to the
// even neighbour, and singles written with seven significant digits.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "text/parse_number.h"

// The reading of a text that, with its blanks taken out, is a whole decimal
// number: an optional sign, digits with at most one point, an optional
// exponent (E or D, an optional sign, at least one digit) and an optional type
// mark. Nothing for any other text.
inline std::optional<kudomatic::ParsedNumber> referenceParse(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t') s += c;
    size_t at = 0;
    auto isDigit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
    auto isOneOf = [&](size_t i, std::string_view set) { return i < s.size() && set.find(s[i]) != set.npos; };
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
    std::string digits;  // every mantissa digit, integer part first
    int64_t integerDigits = 0;
    bool point = false;
    for (; at < s.size(); ++at) {
        if (isDigit(at)) {
            digits += s[at];
            if (!point) ++integerDigits;
        } else if (s[at] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return std::nullopt;
    bool exponentGiven = false;
    int64_t exponent = 0;
    if (isOneOf(at, "EeDd")) {
        ++at;
        bool exponentNegative = false;
        if (at < s.size() && (s[at] == '+' || s[at] == '-')) exponentNegative = s[at++] == '-';
        if (!isDigit(at)) return std::nullopt;
        for (; isDigit(at); ++at) {
            exponentGiven = true;
            if (exponent < 100'000'000) exponent = exponent * 10 + (s[at] - '0');
        }
        if (exponentNegative) exponent = -exponent;
    }
    char mark = 0;
    if (isOneOf(at, "%&!#")) mark = s[at++];
    if (at != s.size()) return std::nullopt;

    // The magnitude digits * 10^(pointAt - digits.size()), leading zeros gone.
    int64_t pointAt = integerDigits + exponent;
    size_t firstNonZero = digits.find_first_not_of('0');
    bool zero = firstNonZero == std::string::npos;
    if (!zero) {
        pointAt -= int64_t(firstNonZero);
        digits.erase(0, firstNonZero);
    }
    // Whole part up to 10^12 is plenty to tell every limit apart.
    uint64_t whole = 0;
    bool huge = false;
    if (!zero && pointAt > 12) huge = true;
    for (int64_t i = 0; !zero && !huge && i < pointAt; ++i)
        whole = whole * 10 + (i < int64_t(digits.size()) ? uint64_t(digits[size_t(i)] - '0') : 0);
    if (!zero && !huge && pointAt >= 0 && pointAt < int64_t(digits.size())) {
        int first = digits[size_t(pointAt)] - '0';
        bool more = digits.find_first_not_of('0', size_t(pointAt) + 1) != std::string::npos;
        if (first > 5 || (first == 5 && (more || whole % 2 == 1))) ++whole;
    }
    bool plain = !point && !exponentGiven;
    uint64_t limit16 = negative ? 32768 : 32767;
    uint64_t limit32 = negative ? 2147483648ull : 2147483647ull;
    kudomatic::ParsedNumber result;
    result.restIsBlank = true;
    if (mark == '%' && (!plain || huge || whole > limit16)) {
        result.outcome = kudomatic::ParsedNumber::TypeMismatch;
    } else if (mark == '&' && (!plain || huge || whole > limit32)) {
        result.outcome = kudomatic::ParsedNumber::TypeMismatch;
    } else if (huge || whole > limit16) {
        result.outcome = kudomatic::ParsedNumber::Overflow;
    } else {
        result.value = int16_t(negative ? -int32_t(whole) : int32_t(whole));
    }
    return result;
}

// The screen text of a finite single: a sign place, at most seven significant
// digits (the eighth alone decides the rounding), plain while the digits fit
// in seven places and the number is not too small, else the exponent form.
// Taken from the exact decimal expansion that printf gives for a double.
inline std::string referenceFormat(float value) {
    if (value == 0) return " 0 ";
    std::string text = value < 0 ? "-" : " ";
    char expansion[256];
    std::snprintf(expansion, sizeof expansion, "%.160e", double(value < 0 ? -value : value));
    // d.ddd...e[+-]X
    std::string digits(1, expansion[0]);
    const char* p = expansion + 2;
    while (*p != 'e') digits += *p++;
    int power = std::atoi(p + 1);  // of the first digit
    bool roundUp = digits[7] >= '5';
    digits.resize(7);
    if (roundUp) {
        int i = 6;
        while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++power;
        } else {
            ++digits[size_t(i)];
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int n = int(digits.size());
    int last = power - (n - 1);  // the power of ten of the last digit
    if (last > 7 || last < -7 || n + last > 7) {
        text += digits[0];
        if (n > 1) text += "." + digits.substr(1);
        char exponent[16];
        std::snprintf(exponent, sizeof exponent, "E%c%02d", power < 0 ? '-' : '+', power < 0 ? -power : power);
        text += exponent;
    } else if (n + last >= 1) {
        int integerPlaces = n + last;
        if (integerPlaces >= n) {
            text += digits + std::string(size_t(integerPlaces - n), '0');
        } else {
            text += digits.substr(0, size_t(integerPlaces)) + "." + digits.substr(size_t(integerPlaces));
        }
    } else {
        text += "." + std::string(size_t(-(n + last)), '0') + digits;
    }
    return text + " ";
}
