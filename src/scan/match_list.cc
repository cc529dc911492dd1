#include "scan/match_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "scan/user_record.h"
#include "shell/run_failure.h"
#include "text/text_less.h"

namespace {

constexpr size_t listBufferSize = 64 * 1024;
constexpr size_t longestLine = textFieldWidth + 3;  // a quote, 30 bytes, a quote, CR LF
constexpr size_t readChunk = 64 * 1024;

// Leftovers are removed and the file made anew rather than emptied: on ext4
// emptying a file makes the next fsync (of a bulletin) wait for all of this
// file's data to reach the disk.
void startFile(FieldLineWriter& writer, MatchListLines& lines, const char* name) {
    writer.file.bufferSize = listBufferSize;
    if (::unlink(name) != 0 && errno != ENOENT) failWithErrno(std::string("Cannot delete ") + name);
    openExclusive(writer.file, name);
    lines.bytes = std::make_unique_for_overwrite<char[]>(listBufferSize + longestLine);
    lines.used = 0;
}

// Puts the gathered lines into the writer's buffer; it writes them when it
// is flushed or closed. Writes nothing itself, so it may run while a failure
// or a break unwinds.
void handOver(FieldLineWriter& writer, MatchListLines& lines) {
    if (lines.used == 0) return;
    writer.file.buffer.append(lines.bytes.get(), lines.used);
    lines.used = 0;
}

// A match-list file read line by line. Each line is a double quote, the
// text, a double quote and CR LF; the text ends at the first quote that CR LF
// follows, so quotes, commas, CRs, LFs and byte 26 inside it are kept. Only a
// text holding a quote with CR LF right after it would end early.
struct ListReader {
    int fd = -1;
    const char* path = "";
    std::string data;
    size_t position = 0;
    bool ended = false;
    ~ListReader() {
        if (fd >= 0) ::close(fd);
    }
};

void openList(ListReader& reader, const char* path) {
    reader.path = path;
    reader.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (reader.fd < 0) failWithErrno(std::string("Cannot open ") + path + " for reading");
}

// Reads more of the file; false at its end.
bool readMore(ListReader& reader) {
    if (reader.ended) return false;
    reader.data.erase(0, reader.position);
    reader.position = 0;
    size_t had = reader.data.size();
    reader.data.resize(had + readChunk);
    for (;;) {
        ssize_t n = ::read(reader.fd, reader.data.data() + had, readChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failWithErrno(std::string("Cannot read ") + reader.path);
        reader.data.resize(had + size_t(n));
        if (n == 0) reader.ended = true;
        return n > 0;
    }
}

// The next line's text, false when the file has no line left.
bool readListLine(ListReader& reader, std::string& text) {
    static constexpr char quotedEnd[] = "\"\r\n";
    for (;;) {
        std::string_view rest(reader.data);
        rest.remove_prefix(reader.position);
        bool quoted = !rest.empty() && rest[0] == '"';
        size_t end = quoted ? rest.find(quotedEnd, 1) : rest.find("\r\n");
        if (end != std::string_view::npos) {
            size_t from = quoted ? 1 : 0;
            text.assign(rest.substr(from, end - from));
            reader.position += end + (quoted ? 3 : 2);
            return true;
        }
        if (readMore(reader)) continue;
        // Reading may have moved the data: look at what is left anew.
        rest = std::string_view(reader.data).substr(reader.position);
        if (rest.empty()) return false;
        // A last line without its line end: take what is there.
        if (quoted) rest.remove_prefix(1);
        if (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
        text.assign(rest);
        reader.position = reader.data.size();
        return true;
    }
}

void loadSlots(std::vector<FixedText>& slots, const char* path) {
    ListReader reader;
    openList(reader, path);
    std::string text;
    for (FixedText& slot : slots) {
        if (!readListLine(reader, text)) break;
        assignText(slot, text);
    }
    int fd = reader.fd;
    reader.fd = -1;
    if (::close(fd) != 0) failWithErrno(std::string("Cannot close ") + path);
}

void removeFile(const char* path) {
    if (::unlink(path) != 0) failWithErrno(std::string("Cannot delete ") + path);
}

}  // namespace

void startMatchListFiles(MatchListFiles& files) {
    startFile(files.names, files.nameLines, namesFileName);
    startFile(files.cities, files.cityLines, citiesFileName);
}

namespace {

// The text field line of a name or city, as writeText writes it, added to
// the gathered lines: the scan writes one per match, and a line put together
// anywhere else first costs more than its writing.
void writeQuoted(FieldLineWriter& writer, MatchListLines& lines, std::string_view text) {
    if (writer.file.fd < 0 || !lines.bytes || text.size() >= textFieldWidth) {
        // No record's text, or a file not open: the plain way, which fails as it should.
        handOver(writer, lines);
        writeText(writer, text);
        return;
    }
    char* line = lines.bytes.get() + lines.used;
    line[0] = '"';
    std::memcpy(line + 1, text.data(), text.size());
    std::memcpy(line + 1 + text.size(), "\"\r\n", 3);
    lines.used += text.size() + 4;
    if (lines.used >= listBufferSize) {
        handOver(writer, lines);
        flushWriter(writer);
    }
}

}  // namespace

// Names and cities come from user records, so they are never longer than 30.
void appendMatch(MatchListFiles& files, std::string_view name, std::string_view city) {
    writeQuoted(files.names, files.nameLines, name);
    writeQuoted(files.cities, files.cityLines, city);
}

MatchListFiles::~MatchListFiles() {
    handOver(names, nameLines);
    handOver(cities, cityLines);
}

void closeMatchListFiles(MatchListFiles& files) {
    handOver(files.names, files.nameLines);
    handOver(files.cities, files.cityLines);
    close(files.names.file);
    close(files.cities.file);
}

MatchList loadMatchList() {
    MatchList list;
    loadSlots(list.nameSlots, namesFileName);
    loadSlots(list.citySlots, citiesFileName);
    return list;
}

bool isListed(std::string_view slot) { return textLess("  ", slot); }

void removeMatchListFiles() {
    removeFile(namesFileName);
    removeFile(citiesFileName);
}
