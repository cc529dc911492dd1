#pragma once
// The name of a parameterised case, for its own ctest test, made from the
// words that say what the case is: "a FIFO as kudomat1.dat" names the case
// AFIFOAsKudomat1Dat (GoogleTest takes letters, digits and _ alone).
#include <cctype>
#include <string>
#include <string_view>

inline std::string caseName(std::string_view words) {
    std::string name;
    bool wordStarts = true;
    for (char c : words) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalnum(u)) {
            name += wordStarts ? static_cast<char>(std::toupper(u)) : c;
            wordStarts = false;
        } else {
            wordStarts = true;
        }
    }
    return name;
}
