#pragma once
// A bulletin as a caller's terminal receives it. The file holds the PC
// character set; a UTF-8 terminal emulator needs each glyph as UTF-8, while
// the few control bytes that a caller's terminal acts on stay controls.
#include <string>
#include <string_view>

std::string bulletinForTerminal(std::string_view bulletin);
