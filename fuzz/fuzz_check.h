#pragma once
// What every fuzz target needs: a check that stops the run with a message
// (libFuzzer then keeps the input that broke it), and the input as a text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

[[noreturn]] inline void fuzzFailure(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\n%s:%d: broken: %s\n", file, line, what);
    std::abort();
}

#define REQUIRE(condition)                                             \
    do {                                                               \
        if (!(condition)) fuzzFailure(#condition, __FILE__, __LINE__); \
    } while (false)

inline std::string_view textOf(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}
