#include "text/field_line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/descriptor.h"
#include "base/end_signal.h"
#include "base/run_failure.h"
#include "text/cp437.h"
#include "text/field_line_reader_internal.h"
#include "text/parse_number.h"

namespace kudomatic {

namespace {

constexpr int noByte = -1;  // the data has ended
constexpr unsigned char endOfData = 26;

// The next byte without taking it, or noByte at the end of the file or at
// the first byte 26, from which on nothing is ever read.
int peekByte(FieldLineReader& reader) {
    if (reader.dataEnded) return noByte;
    if (reader.position == reader.count) {
        ssize_t got;
        do got = ::read(reader.fd.get(), reader.block.data(), reader.block.size());
        while (got < 0 && errno == EINTR && !breakOrEndPending());
        if (got < 0) failWithErrno("Cannot read " + reader.path);  // or the end that interrupted it
        reader.position = 0;
        reader.count = static_cast<size_t>(got);
        if (got == 0) {
            reader.dataEnded = true;
            return noByte;
        }
    }
    unsigned char byte = static_cast<unsigned char>(reader.block[reader.position]);
    if (byte == endOfData) {
        reader.dataEnded = true;
        reader.endMarkFound = true;
        return noByte;
    }
    return byte;
}

// Takes the byte that peekByte has just shown, keeping count of the lines.
void takeByte(FieldLineReader& reader) {
    unsigned char byte = static_cast<unsigned char>(reader.block[reader.position++]);
    FieldLinePlace& place = reader.place;
    // A CR counts at once and an LF right after it does not, so CR LF is one line end even when
    // split across two blocks. "1\r\n2\n3\r" gives 3 line ends and a firstLoneLineFeed of 2.
    if (byte == '\r') {
        ++place.lineEnds;
        place.sawCarriageReturn = true;
    } else if (byte == '\n' && !place.afterCarriageReturn) {
        ++place.lineEnds;
        if (place.firstLoneLineFeed == 0) place.firstLoneLineFeed = place.lineEnds;
    }
    place.midLine = byte != '\r' && byte != '\n';
    place.afterCarriageReturn = byte == '\r';
}

void skipSpaces(FieldLineReader& reader) {
    while (peekByte(reader) == ' ') takeByte(reader);
}

// A CR that ends a field, with the LF that directly follows it. `reader`
// stands on the CR.
void takeLineEnd(FieldLineReader& reader) {
    takeByte(reader);
    if (peekByte(reader) == '\n') takeByte(reader);
}

// Where `byte`, the one reading stands on, ends the field: a comma, or a CR
// that is not the second half of an LF CR pair, taken with an LF after it.
// True where it was taken.
bool tookFieldEnd(FieldLineReader& reader, int byte, bool afterLineFeed) {
    if (byte == ',') {
        takeByte(reader);
        return true;
    }
    if (byte == '\r' && !afterLineFeed) {
        takeLineEnd(reader);
        return true;
    }
    return false;
}

// After a field's last byte: the spaces, and a comma or a line end that
// follows them; any other byte starts the next field.
void takeFieldEndAfterSpaces(FieldLineReader& reader) {
    skipSpaces(reader);
    int next = peekByte(reader);
    if (next == ',') takeByte(reader);
    if (next == '\r') takeLineEnd(reader);
}

void skipSpacesBeforeField(FieldLineReader& reader) {
    skipSpaces(reader);
    if (peekByte(reader) == noByte) fail("No value left in " + reader.path);
}

std::string readQuotedText(FieldLineReader& reader) {
    FieldLinePlace& place = reader.place;
    int line = currentLine(reader);
    takeByte(reader);  // the opening quote
    std::string text;
    for (int byte; (byte = peekByte(reader)) != noByte;) {
        takeByte(reader);
        if (byte == '"') break;
        if (byte != '\0') text += static_cast<char>(byte);
    }
    if (currentLine(reader) != line && place.firstRunOnQuote == 0) place.firstRunOnQuote = line;
    takeFieldEndAfterSpaces(reader);
    return text;
}

std::string readBareText(FieldLineReader& reader) {
    std::string text;
    bool afterLineFeed = false;  // a CR right after a dropped LF is dropped too
    for (int byte; (byte = peekByte(reader)) != noByte;) {
        if (tookFieldEnd(reader, byte, afterLineFeed)) break;
        takeByte(reader);
        bool dropped = byte == '\0' || byte == '\n' || byte == '\r';
        afterLineFeed = byte == '\n';
        if (!dropped) text += static_cast<char>(byte);
    }
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last + 1 - first);
}

// A number field as a cause shows it: without its outer blanks, and a very
// long one cut.
std::string shownField(std::string field) {
    size_t first = field.find_first_not_of(' ');
    field = first == std::string::npos ? std::string() : field.substr(first, field.find_last_not_of(' ') + 1 - first);
    constexpr size_t longest = 40;
    // Cutting before the conversion counts CP437 bytes and cannot split a UTF-8 character.
    if (field.size() > longest) field = field.substr(0, longest - 3) + "...";
    return cp437ToUtf8(field);
}

}  // namespace

void readFrom(FieldLineReader& reader, Descriptor fd, const std::string& path) {
    closeReader(reader);
    reader.fd = std::move(fd);
    reader.path = path;
    reader.position = 0;
    reader.count = 0;
    reader.dataEnded = false;
    reader.endMarkFound = false;
    reader.place = FieldLinePlace{};
}

std::string readText(FieldLineReader& reader) {
    skipSpacesBeforeField(reader);
    if (peekByte(reader) == '"') return readQuotedText(reader);
    return readBareText(reader);
}

int16_t readIntegerField(FieldLineReader& reader) {
    skipSpacesBeforeField(reader);
    int line = currentLine(reader);
    std::string field;
    bool afterLineFeed = false;  // a CR right after an LF is dropped and the field goes on
    for (int byte; (byte = peekByte(reader)) != noByte;) {
        if (byte == ' ') {
            takeFieldEndAfterSpaces(reader);
            break;
        }
        if (tookFieldEnd(reader, byte, afterLineFeed)) break;
        takeByte(reader);
        afterLineFeed = byte == '\n';
        if (byte == '\n') field += ' ';  // an LF reads as a blank
        else if (byte != '\0' && byte != '\r') field += static_cast<char>(byte);
    }
    ParsedNumber number = parseNumber(field);
    if (number.outcome != ParsedNumber::Ok)
        fail("Line " + std::to_string(line) + " of " + reader.path + ": " + shownField(field) + " " +
             numberFault(number));
    return number.value;
}

// Spaces count as bytes here: with only spaces left this is false, yet readText fails. fieldLeft
// covers that case.
bool atEnd(FieldLineReader& reader) { return peekByte(reader) == noByte; }

bool fieldLeft(FieldLineReader& reader) {
    skipSpaces(reader);
    return peekByte(reader) != noByte;
}

int currentLine(const FieldLineReader& reader) { return reader.place.lineEnds + 1; }

int linesRead(const FieldLineReader& reader) { return reader.place.lineEnds + (reader.place.midLine ? 1 : 0); }

void closeReader(FieldLineReader& reader) {
    if (!reader.fd.isOpen()) return;
    if (int error = closeNow(reader.fd)) failWithError("Cannot close " + reader.path, error);
}

}  // namespace kudomatic
