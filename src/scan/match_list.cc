#include "scan/match_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/run_failure.h"
#include "files/shared_directory.h"
#include "files/refused_file.h"
#include "files/system_file.h"
#include "scan/user_record.h"
#include "text/text_less.h"

namespace kudomatic {

namespace {

constexpr size_t listBufferSize = 64 * 1024;
constexpr size_t longestListLine = textFieldWidth + 3;  // a quote, 30 bytes, a quote, CR LF

std::string cannotCreate(const char* name) {
    return std::string("Cannot create ") + name + " in the working directory";
}

// In a directory that others may write, a match list of another user's is
// no leftover of a run but may be planted: the run acts on no such name.
void refusePlanted(const char* name) {
    struct stat directory, status;
    if (::stat(".", &directory) != 0) failWithErrno("Cannot look at the working directory");
    if (::lstat(name, &status) != 0) return;  // none; or the removal says what fails
    if (!mayActOn(directory, status.st_uid))
        fail(cannotCreate(name) + ": " + (S_ISLNK(status.st_mode) ? "link " : "") + name + " " +
             plantedOwnerText(status.st_uid, directory) + "; remove it");
}

// Leftovers are removed and the file made anew rather than emptied: on ext4
// emptying a file makes the next fsync (of a bulletin) wait for all of this
// file's data to reach the disk.
void startFile(FieldLineWriter& writer, MatchListLines& lines, const char* name) {
    writer.file.bufferSize = listBufferSize;
    refusePlanted(name);
    if (::unlink(name) != 0 && errno != ENOENT) {
        // A read-only file system refuses to remove even a file that is not
        // there; then the creation below says what truly failed.
        int error = errno;
        struct stat status;
        bool absent = ::lstat(name, &status) != 0 && errno == ENOENT;
        if (!(error == EROFS && absent)) failWithError(std::string("Cannot delete ") + name, error);
    }
    Opened created = tryOpenPath(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (!created.fd.isOpen()) failCreatingInWorkingDirectory(name, created.error);
    if (::fchmod(created.fd.get(), modeForNewFile()) != 0) failWithErrno(std::string("Cannot create ") + name);
    writeTo(writer.file, std::move(created.fd), name);
    lines.bytes = std::make_unique_for_overwrite<char[]>(listBufferSize + longestListLine);
    lines.used = 0;
}

// Puts the gathered lines into the writer's buffer; it writes them when it
// is flushed or closed. Writes nothing itself, so it may run while a failure
// or a break unwinds.
void handOver(FieldLineWriter& writer, MatchListLines& lines) {
    if (lines.used == 0) return;
    gatherBytes(writer.file, std::string_view(lines.bytes.get(), lines.used));
    lines.used = 0;
}

// Removes the file under this name only while the name stands for the file
// this run made. Where something else has taken the name, or nothing, this
// run's file is gone already.
void removeOwnFile(const char* path, FileIdentity own) {
    struct stat status;
    if (::lstat(path, &status) != 0) {
        if (errno == ENOENT) return;
        failWithErrno(std::string("Cannot delete ") + path);
    }
    if (status.st_dev != own.device || status.st_ino != own.inode) return;
    if (::unlink(path) != 0) failWithErrno(std::string("Cannot delete ") + path);
}

}  // namespace

void startMatchListFiles(MatchListFiles& files) {
    startFile(files.names, files.nameLines, namesFileName);
    files.namesFile = files.names.file.identity;
    startFile(files.cities, files.cityLines, citiesFileName);
    files.citiesFile = files.cities.file.identity;
}

namespace {

// The text field line of a name or city, as writeText writes it, added to
// the gathered lines: the scan writes one per match, and a line put together
// anywhere else first costs more than its writing.
void writeQuoted(FieldLineWriter& writer, MatchListLines& lines, std::string_view text) {
    if (!writer.file.fd.isOpen() || !lines.bytes || text.size() >= textFieldWidth) {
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
        flushWriter(writer.file);
    }
}

}  // namespace

// Names and cities come from user records, so they are never longer than 30.
void appendMatch(MatchListFiles& files, std::string_view name, std::string_view city) {
    writeQuoted(files.names, files.nameLines, name);
    writeQuoted(files.cities, files.cityLines, city);
    if (files.slotsFilled < matchListSlots) {
        assignText(files.list.nameSlots[size_t(files.slotsFilled)], name);
        assignText(files.list.citySlots[size_t(files.slotsFilled)], city);
        ++files.slotsFilled;
    }
}

MatchListFiles::~MatchListFiles() {
    handOver(names, nameLines);
    handOver(cities, cityLines);
}

void closeMatchListFiles(MatchListFiles& files) {
    handOver(files.names, files.nameLines);
    handOver(files.cities, files.cityLines);
    closeWriter(files.names.file);
    closeWriter(files.cities.file);
}

bool isListed(std::string_view slot) { return textLess("  ", slot); }

void removeMatchListFiles(const MatchListFiles& files) {
    removeOwnFile(namesFileName, files.namesFile);
    removeOwnFile(citiesFileName, files.citiesFile);
}

}  // namespace kudomatic
