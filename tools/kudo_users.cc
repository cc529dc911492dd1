// kudo-users: writes a board's user file (256-byte records) for the sample
// board, the tests and the benchmark.
//
//   kudo-users from-text USERS.TXT USERS.DAT
//       One user a line, "level | name | city", in UTF-8; blank lines and
//       lines starting with # are skipped. Names and cities are turned into
//       the board's code page 437 and may hold up to 30 characters.
//   kudo-users synthetic RECORDS PERCENT LEVEL OTHER-LEVEL USERS.DAT
//       RECORDS users, PERCENT of them (rounded to whole users, spread evenly)
//       at LEVEL, the others at OTHER-LEVEL.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "scan/user_record.h"
#include "scan/user_record_maker.h"
#include "text/cp437.h"

using namespace kudomatic;

namespace {

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "kudo-users: %s\n", message.c_str());
    std::exit(1);
}

// Records gather in buffer until flushOutput writes them to fd. There is no destructor, so
// closeOutput has to come last to write the remainder.
struct Output {
    int fd = -1;
    std::string path;
    std::string buffer;
};

void openOutput(Output& out, const std::string& path) {
    out.path = path;
    out.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0) die("cannot create " + path + ": " + std::strerror(errno));
}

// One write may take only part of the buffer, so done moves on by what was taken. An interrupted
// call took nothing and is simply repeated.
void flushOutput(Output& out) {
    size_t done = 0;
    while (done < out.buffer.size()) {
        ssize_t n = ::write(out.fd, out.buffer.data() + done, out.buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) die("cannot write " + out.path + ": " + std::strerror(errno));
        done += size_t(n);
    }
    out.buffer.clear();
}

void addRecord(Output& out, std::string_view name, std::string_view city, int16_t level) {
    // A flush at 1 MiB means one write for about 4096 records of 256 bytes, and keeps memory
    // bounded however many records follow.
    out.buffer += makeRecord(name, city, level);
    if (out.buffer.size() >= (1 << 20)) flushOutput(out);
}

void closeOutput(Output& out) {
    flushOutput(out);
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(out.fd) != 0) die("cannot close " + out.path + ": " + std::strerror(errno));
}

// The result points into the caller's text and lives no longer than it. A trailing carriage return
// goes too, since getline leaves one on lines that end in CR LF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// UTF-8 to code page 437, or a message saying what is wrong.
bool toCp437(std::string_view utf8, std::string& out, std::string& problem) {
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        unsigned char lead = utf8[i];
        // The lead byte's top bits give the length: 110 means 2, 1110 means 3, 11110 means 4. Any
        // other byte from 0x80 up gives 0 and is refused.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > utf8.size()) {
            problem = "not UTF-8";
            return false;
        }
        // The mask drops the length bits, then each further byte adds six bits: C3 A9 gives 0xC3 &
        // 0x1f = 3, then 3 * 64 + 0x29 = 0xE9.
        char32_t character = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; ++k) character = (character << 6) | (utf8[i + k] & 0x3f);
        int byte = unicodeToCp437(character);
        if (byte <= 0) {
            problem = "a character that code page 437 lacks";
            return false;
        }
        out += char(byte);
        i += size_t(length);
    }
    // Checked after the conversion, when each character is one byte, so the limit counts
    // characters and not UTF-8 bytes.
    if (out.size() >= textFieldWidth) {
        problem = "more than 30 characters";
        return false;
    }
    return true;
}

long numberArgument(const char* text, long low, long high, const char* what) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure. Comparing end with text refuses an empty argument, and *end refuses a tail
    // as in "12x".
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        die(std::string("bad ") + what + ": " + text);
    return value;
}

void fromText(const std::string& textPath, const std::string& outputPath) {
    std::ifstream input(textPath, std::ios::binary);
    // Tested before openOutput, which truncates: an unreadable input leaves an existing output
    // file as it was.
    if (!input) die("cannot read " + textPath);
    Output out;
    openOutput(out, outputPath);
    std::string line, name, city, problem;
    for (int number = 1; std::getline(input, line); ++number) {
        std::string_view rest = trimmed(line);
        if (rest.empty() || rest.front() == '#') continue;
        size_t first = rest.find('|');
        size_t second = first == std::string_view::npos ? first : rest.find('|', first + 1);
        std::string where = textPath + ":" + std::to_string(number) + ": ";
        // Exactly two bars are wanted, so a name or city cannot hold one itself.
        if (second == std::string_view::npos || rest.find('|', second + 1) != std::string_view::npos)
            die(where + "expected level | name | city");
        std::string level(trimmed(rest.substr(0, first)));
        if (!toCp437(trimmed(rest.substr(first + 1, second - first - 1)), name, problem))
            die(where + "the name holds " + problem);
        if (!toCp437(trimmed(rest.substr(second + 1)), city, problem)) die(where + "the city holds " + problem);
        // The range given here is that of int16_t, so the cast keeps the value.
        addRecord(out, name, city, int16_t(numberArgument(level.c_str(), -32768, 32767, "level")));
    }
    closeOutput(out);
}

// 64-bit counts: the running share's products pass 2^31 on a 32-bit system.
void synthetic(long long records, double percent, int16_t level, int16_t otherLevel, const std::string& path) {
    // With 10 records and 25 percent, 2.5 rounds to 3 matching. The total i * 3 / 10 then steps up
    // after i = 3, 6 and 9, which makes exactly 3 matches.
    long long matching = std::llround(double(records) * percent / 100.0);
    Output out;
    openOutput(out, path);
    char name[32], city[32];
    // With no records the loop body, and so its division by records, never runs.
    for (long long i = 0; i < records; ++i) {
        // Record i matches when the share's running total steps up there.
        bool matches = (i + 1) * matching / records > i * matching / records;
        std::snprintf(name, sizeof name, "USER %07lld", i + 1);
        // 7919 shares no factor with 1000, so any 1000 records in a row get 1000 different cities:
        // 000, 919, 838 and so on.
        std::snprintf(city, sizeof city, "CITY %03lld, STATE", (i * 7919) % 1000);
        addRecord(out, name, city, matches ? level : otherLevel);
    }
    closeOutput(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "from-text" && argc == 4) {
        fromText(argv[2], argv[3]);
    } else if (mode == "synthetic" && argc == 7) {
        // At most 2^30 records keeps the products in synthetic within 2^60, inside 64 bits.
        long long records = numberArgument(argv[2], 0, 1L << 30, "record count");
        char* end = nullptr;
        double percent = std::strtod(argv[3], &end);
        // Written as a negated range because strtod accepts "nan", which fails both comparisons
        // and is refused this way.
        if (end == argv[3] || *end != '\0' || !(percent >= 0 && percent <= 100))
            die(std::string("bad percentage: ") + argv[3]);
        synthetic(records, percent, int16_t(numberArgument(argv[4], -32768, 32767, "level")),
                  int16_t(numberArgument(argv[5], -32768, 32767, "level")), argv[6]);
    } else {
        std::fprintf(stderr,
                     "usage: kudo-users from-text USERS.TXT USERS.DAT\n"
                     "       kudo-users synthetic RECORDS PERCENT LEVEL OTHER-LEVEL USERS.DAT\n");
        return 2;
    }
    return 0;
}
