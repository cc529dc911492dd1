#pragma once
// The PC character set (code page 437) that the program's texts and files use,
// and its meeting point with the UTF-8 of a Linux terminal.
#include <cstdint>
#include <string>
#include <string_view>

namespace kudomatic {

// The Unicode glyph of a CP437 byte; 0 shows as a blank.
char32_t cp437ToUnicode(uint8_t byte);

// The CP437 byte of a Unicode character, or -1 when CP437 has no such glyph.
int unicodeToCp437(char32_t character);

// The UTF-8 form of a character into `bytes`; returns how many it takes (1 to 4).
size_t encodeUtf8(char32_t character, char (&bytes)[4]);

void appendUtf8(std::string& out, char32_t character);

// A CP437 text as UTF-8, every byte by its glyph.
std::string cp437ToUtf8(std::string_view text);

// A UTF-8 text (a message of the system's, a file name) in CP437: a character
// that CP437 lacks, or a byte that is not UTF-8, becomes "?".
std::string utf8ToCp437(std::string_view text);

// The bytes a UTF-8 character takes when it starts with this byte (2 to 4),
// or 0 when no multi-byte character starts with it.
size_t utf8LengthOf(uint8_t lead);

// The character of a multi-byte UTF-8 sequence of that length, or -1 when the
// sequence is not well-formed UTF-8 (overlong, a surrogate, beyond U+10FFFF,
// or not lead and continuations).
int32_t decodeUtf8(std::string_view bytes);

// What a script gave, as UTF-8 for a message: its UTF-8 characters as they
// are, every other byte (a CP437 character, a control byte) by its CP437 glyph.
std::string scriptTextToUtf8(std::string_view bytes);

// The name the system knows a file by, for a path held in CP437 (as setup
// stores what was typed on a UTF-8 terminal).
std::string systemPath(std::string_view cp437Path);

}  // namespace kudomatic
