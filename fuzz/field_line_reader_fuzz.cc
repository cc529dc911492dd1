// Any bytes as a file of field lines (a kudomat.cfg or a match list written
// by hand, cut short or damaged), read with a run of readText and
// readIntegerField calls: every field comes out as a plain in-memory reading
// of the field-line rules gives it, failures come exactly where that reading
// fails, nothing loops, and blocks of 512 bytes make no difference. Also:
// texts written with writeText read back unchanged when the format can carry
// them (no double quote, NUL or byte 26).
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "base/run_failure.h"
#include "fuzz_check.h"
#include "text/field_line_reader.h"
#include "text/field_line_reader_test_support.h"
#include "text/field_line_writer.h"
#include "text/parse_number.h"
#include "text/text_file_writer_test_support.h"

using namespace kudomatic;

namespace {

// The field-line rules on bytes held in memory; the data ends at the first
// byte 26.
struct ModelReader {
    std::string data;
    size_t at = 0;
};

bool more(const ModelReader& m) { return m.at < m.data.size(); }
char next(const ModelReader& m) { return m.data[m.at]; }

void skipSpaces(ModelReader& m) {
    while (more(m) && next(m) == ' ') ++m.at;
}

void takeLineEnd(ModelReader& m) {  // on a CR
    ++m.at;
    if (more(m) && next(m) == '\n') ++m.at;
}

// Nothing when no field is left.
std::optional<std::string> modelText(ModelReader& m) {
    skipSpaces(m);
    if (!more(m)) return std::nullopt;
    std::string text;
    if (next(m) == '"') {
        ++m.at;
        while (more(m)) {
            char c = m.data[m.at++];
            if (c == '"') break;
            if (c != '\0') text += c;
        }
        skipSpaces(m);
        if (more(m) && next(m) == ',') ++m.at;
        else if (more(m) && next(m) == '\r') takeLineEnd(m);
        return text;
    }
    bool afterLineFeed = false;
    while (more(m)) {
        char c = next(m);
        if (c == ',') {
            ++m.at;
            break;
        }
        if (c == '\r' && !afterLineFeed) {
            takeLineEnd(m);
            break;
        }
        ++m.at;
        afterLineFeed = c == '\n';
        if (c != '\0' && c != '\n' && c != '\r') text += c;
    }
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// Nothing when no field is left or the number cannot be held.
std::optional<int16_t> modelInteger(ModelReader& m) {
    skipSpaces(m);
    if (!more(m)) return std::nullopt;
    std::string field;
    bool afterLineFeed = false;
    while (more(m)) {
        char c = next(m);
        if (c == ' ') {
            skipSpaces(m);
            if (more(m) && next(m) == ',') ++m.at;
            else if (more(m) && next(m) == '\r') takeLineEnd(m);
            break;
        }
        if (c == ',') {
            ++m.at;
            break;
        }
        if (c == '\r' && !afterLineFeed) {
            takeLineEnd(m);
            break;
        }
        ++m.at;
        afterLineFeed = c == '\n';
        if (c == '\n') field += ' ';
        else if (c != '\0' && c != '\r') field += c;
    }
    ParsedNumber number = parseNumber(field);
    if (number.outcome != ParsedNumber::Ok) return std::nullopt;
    return number.value;
}

const std::string& scratchPath() {
    static const std::string path = "/tmp/kudomatic-field-line-fuzz-" + std::to_string(getpid());
    return path;
}

void writeBytes(const std::string& bytes) {
    FILE* file = fopen(scratchPath().c_str(), "wb");
    REQUIRE(file != nullptr);
    REQUIRE(fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    REQUIRE(fclose(file) == 0);
}

void readAnyBytes(FuzzedDataProvider& input) {
    uint64_t choices = input.ConsumeIntegral<uint64_t>();
    std::string bytes = input.ConsumeRemainingBytesAsString();
    writeBytes(bytes);
    ModelReader model{bytes.substr(0, bytes.find('\x1a'))};

    FieldLineReader reader;
    openForReading(reader, scratchPath());
    size_t fields = 0;
    for (int step = 0;; ++step) {
        REQUIRE(atEnd(reader) == !more(model));
        bool asText = (choices >> (step % 64)) & 1;
        try {
            if (asText) {
                std::string text = readText(reader);
                std::optional<std::string> expected = modelText(model);
                REQUIRE(expected.has_value() && text == *expected);
                REQUIRE(text.find('\0') == std::string::npos && text.find('\x1a') == std::string::npos);
            } else {
                int16_t value = readIntegerField(reader);
                std::optional<int16_t> expected = modelInteger(model);
                REQUIRE(expected.has_value() && value == *expected);
            }
        } catch (const RunFailure&) {
            REQUIRE(!(asText ? modelText(model).has_value() : modelInteger(model).has_value()));
            break;
        }
        ++fields;
        REQUIRE(fields <= bytes.size());  // every field takes at least one byte
    }
    closeReader(reader);
}

void writeAndReadBack(FuzzedDataProvider& input) {
    std::vector<std::string> texts;
    while (input.remaining_bytes() > 0 && texts.size() < 200) texts.push_back(input.ConsumeRandomLengthString(600));
    FieldLineWriter writer;
    ::unlink(scratchPath().c_str());
    openExclusive(writer.file, scratchPath());
    for (const std::string& text : texts) writeText(writer, text);
    closeWriter(writer.file);
    FieldLineReader reader;
    openForReading(reader, scratchPath());
    for (const std::string& text : texts) {
        if (text.find_first_of(std::string("\"\x1a\0", 3)) != std::string::npos) break;  // not carried
        REQUIRE(readText(reader) == text);
    }
    closeReader(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) readAnyBytes(input);
    else writeAndReadBack(input);
    unlink(scratchPath().c_str());
    return 0;
}
