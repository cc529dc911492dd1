#pragma once
// Reads back the field lines of the program's own data files, also when
// written by hand: quoted or bare texts, fields split by commas or line
// ends, and a byte 26 (Ctrl+Z) that ends the data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/descriptor.h"

namespace kudomatic {

// Where reading stands in the file's lines, for causes that name a line.
struct FieldLinePlace {
    int lineEnds = 0;                  // CR, CR LF and lone LF taken so far
    bool midLine = false;              // a byte of a line taken since the last line end
    bool afterCarriageReturn = false;  // the last byte taken was a CR
    bool sawCarriageReturn = false;
    int firstLoneLineFeed = 0;  // the line that the first LF without a CR ended; 0: none
    int firstRunOnQuote = 0;    // the line of the first quoted text that ran over a line end; 0: none
};

struct FieldLineReader {
    Descriptor fd;
    std::string path;
    std::array<char, 512> block{};  // reading fetches 512 bytes at a time
    size_t position = 0;            // next byte in block
    size_t count = 0;               // bytes in block
    bool dataEnded = false;         // end of file or a byte 26 reached: nothing more is read
    bool endMarkFound = false;      // the data ended at a byte 26
    FieldLinePlace place;
};

// Reads from a descriptor opened for it; the reader closes it. `path` names
// the file in causes.
void readFrom(FieldLineReader& reader, Descriptor fd, const std::string& path);

// The next field as a text: in double quotes, everything up to the closing
// quote; bare, up to a comma or line end and without its outer spaces.
std::string readText(FieldLineReader& reader);

// The next field as a whole number: 0 when it holds no number, anything
// after the number ignored; out of range or a misused type mark fails with a
// cause that names the line and the number as found.
int16_t readIntegerField(FieldLineReader& reader);

// Skips the spaces before the next field: false when the data ends first,
// where readText and readIntegerField would fail.
bool fieldLeft(FieldLineReader& reader);

// The line the next byte stands on, from 1.
int currentLine(const FieldLineReader& reader);

// The lines read so far, the one being read included.
int linesRead(const FieldLineReader& reader);

// Closes the file now, raising RunFailure where the system reports an error;
// a reader still open at its end closes quietly.
void closeReader(FieldLineReader& reader);

}  // namespace kudomatic
