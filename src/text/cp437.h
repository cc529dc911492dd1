#pragma once
// The PC character set (code page 437) that the program's texts and files use,
// and its meeting point with the UTF-8 of a Linux terminal.
#include <cstdint>
#include <string>
#include <string_view>

// The Unicode glyph of a CP437 byte; 0 shows as a blank.
char32_t cp437ToUnicode(uint8_t byte);

// The CP437 byte of a Unicode character, or -1 when CP437 has no such glyph.
int unicodeToCp437(char32_t character);

void appendUtf8(std::string& out, char32_t character);

// A CP437 text as UTF-8, every byte by its glyph.
std::string cp437ToUtf8(std::string_view text);
