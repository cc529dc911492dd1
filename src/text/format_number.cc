#include "text/format_number.h"

#include <cstring>
#include <vector>

namespace kudomatic {

std::string formatNumber(int16_t value) {
    int number = value;
    std::string text = number < 0 ? "-" : " ";
    text += std::to_string(number < 0 ? -number : number);
    text += ' ';
    return text;
}

namespace {

// A magnitude as decimal digits, most significant first and without leading
// zeros, times ten to `lastPower` (the power of ten of the last digit).
struct DecimalDigits {
    std::string digits;
    int lastPower = 0;
};

// The exact decimal value of mantissa * 2^binaryExponent. A negative binary
// exponent turns into fives: m * 2^-k = m * 5^k * 10^-k.
DecimalDigits exactDigits(uint32_t mantissa, int binaryExponent) {
    std::vector<uint8_t> reversed;  // least significant digit first
    for (; mantissa != 0; mantissa /= 10) reversed.push_back(static_cast<uint8_t>(mantissa % 10));
    int factor = binaryExponent >= 0 ? 2 : 5;
    int times = binaryExponent >= 0 ? binaryExponent : -binaryExponent;
    for (int step = 0; step < times; ++step) {
        int carry = 0;
        for (uint8_t& digit : reversed) {
            int product = digit * factor + carry;
            digit = static_cast<uint8_t>(product % 10);
            carry = product / 10;
        }
        if (carry != 0) reversed.push_back(static_cast<uint8_t>(carry));
    }
    DecimalDigits result;
    for (size_t i = reversed.size(); i-- > 0;) result.digits += static_cast<char>('0' + reversed[i]);
    result.lastPower = binaryExponent >= 0 ? 0 : binaryExponent;
    return result;
}

// Seven significant digits where the eighth alone decides (5 to 9 rounds
// the magnitude up), then without trailing zeros.
void roundToSevenDigits(DecimalDigits& number) {
    std::string& digits = number.digits;
    if (digits.size() > 7) {
        bool roundUp = digits[7] >= '5';
        number.lastPower += static_cast<int>(digits.size()) - 7;
        digits.resize(7);
        if (roundUp) {
            int i = 6;
            for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
            if (i >= 0) ++digits[i];
            else digits.insert(digits.begin(), '1');  // 9999999 became 10000000
        }
    }
    while (digits.back() == '0') {
        digits.pop_back();
        ++number.lastPower;
    }
}

std::string exponentForm(const DecimalDigits& number) {
    std::string text(1, number.digits[0]);
    if (number.digits.size() > 1) {
        text += '.';
        text.append(number.digits, 1);
    }
    int exponent = static_cast<int>(number.digits.size()) - 1 + number.lastPower;
    text += exponent < 0 ? "E-" : "E+";
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
    return text;
}

std::string magnitudeText(const DecimalDigits& number) {
    int count = static_cast<int>(number.digits.size());
    int power = number.lastPower;
    int integerDigits = count + power;
    if (power > 7 || power < -7 || integerDigits > 7) return exponentForm(number);
    if (integerDigits >= 1) {
        if (power >= 0) return number.digits + std::string(power, '0');
        return number.digits.substr(0, integerDigits) + "." + number.digits.substr(integerDigits);
    }
    // Appended in place: at -O3 GCC 12 takes "." + a string for an overlapping copy.
    std::string text = ".";
    text.append(size_t(-integerDigits), '0');
    return text + number.digits;
}

}  // namespace

std::string formatNumber(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bool negative = (bits >> 31) != 0;
    int storedExponent = static_cast<int>((bits >> 23) & 0xFF);
    uint32_t fraction = bits & 0x7FFFFF;

    // Counts never get here as infinities or NaNs; show something plain.
    if (storedExponent == 0xFF) {
        if (fraction != 0) return " NaN ";
        return negative ? "-Inf " : " Inf ";
    }
    if (storedExponent == 0 && fraction == 0) return " 0 ";  // also -0

    uint32_t mantissa = storedExponent == 0 ? fraction : (fraction | 0x800000);
    int binaryExponent = (storedExponent == 0 ? 1 : storedExponent) - 150;
    DecimalDigits number = exactDigits(mantissa, binaryExponent);
    roundToSevenDigits(number);
    std::string text(1, negative ? '-' : ' ');
    text += magnitudeText(number);
    text += ' ';
    return text;
}

}  // namespace kudomatic
