#include "config/save_config.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "shell/run_failure.h"
#include "text/field_line_writer.h"
#include "text/replace_file.h"

namespace {

bool hasWriteBits(const struct stat& status) { return (status.st_mode & 0222) != 0; }

}  // namespace

void checkConfigReplaceable(const std::string& path) {
    const std::string cause = "Cannot replace " + path;
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) fail(cause + ": it is not a regular file");
        // Root may write where the bits say no; the bits still say what the owner wants.
        if (!hasWriteBits(status)) fail(cause + ": the file is read-only");
        if (access(path.c_str(), W_OK) != 0) failWithErrno(cause);
    } else if (errno != ENOENT) {
        failWithErrno(cause);
    }
    const std::string directory = directoryOf(path);
    if (stat(directory.c_str(), &status) != 0) failWithErrno(cause + ": directory " + directory);
    if (!hasWriteBits(status)) fail(cause + ": its directory is read-only");
    // Whether a file can be made beside it, as the new file will be.
    std::string probe = directory + "/.kudomat-probe-XXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0) failWithErrno("Cannot create a file in directory " + directory);
    close(fd);
    unlink(probe.c_str());
}

void saveConfigTo(const std::string& path, const SetupAnswers& answers) {
    ReplacementFile file;
    beginReplacement(file, path);
    FieldLineWriter fields{std::move(file.writer)};
    writeText(fields, answers.bbsName);
    writeText(fields, answers.sysopName);
    writeText(fields, answers.userFilePath);
    writeText(fields, answers.plainBulletinPath);
    writeText(fields, answers.ansiBulletinPath);
    writeText(fields, answers.headerLine1);
    writeText(fields, answers.headerLine2);
    writeInteger(fields, answers.level1);
    writeInteger(fields, answers.level2);
    writeInteger(fields, answers.level3);
    file.writer = std::move(fields.file);
    commitReplacement(file);
}

void saveConfig(const SetupAnswers& answers) { saveConfigTo(configFileName, answers); }
