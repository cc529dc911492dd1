#pragma once
// The console's keyboard side: one edited line of text, or a whole number
// asked for again until it is acceptable. Both read at the cursor, in the
// current colours, and leave the cursor where Enter was pressed.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace kudomatic {

struct LineRequest {
    // What a field line cannot carry (a double quote, Ctrl+Z, ◙, ♪) is not
    // taken (the bell sounds): for texts that go into kudomat.cfg.
    bool fieldLineText = false;
    // What input that ends too soon was the end of, for the failure's cause:
    // "Input ended before " + awaited.
    std::string_view awaited = "the line was finished";
    // The answer in the cause of a refused script line: answerName + ", "
    // + the line as given in double quotes + ", " + what is wrong with it.
    std::string_view answerName = "The line";
    // A path on Linux: a line written the DOS way is not taken at Enter; the
    // bell sounds, the line stays to be mended, and why stands on the screen
    // at reasonRow, reasonColumn.
    bool linuxPath = false;
    int reasonRow = 0, reasonColumn = 1;
};

// Reads a line of 0 to 255 CP437 characters, typed and edited with the keys
// of line input; Enter ends it. Raises RunFailure when input ends first and
// KeyboardBreak at Ctrl+C. A script cannot hear the bell: from redirected
// input, a line with a character that is not taken, or a line that is not
// taken, raises RunFailure.
std::string readLine(Console& console, const LineRequest& request = {});

// Writes "? " and reads a line as a whole number from -32768 to 32767, asking
// again after "Redo from start" (and "Overflow" or "Type mismatch") until the
// line is acceptable. An empty line gives 0. From redirected input a line that
// would be asked again raises RunFailure instead: every later line of the
// script would answer the wrong question.
int16_t readInteger(Console& console, const LineRequest& request = {});

}  // namespace kudomatic
