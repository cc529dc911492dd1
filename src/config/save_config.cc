/*
 * Passes the setup answers through a field writer into a replacement file, whose commit comes
 * last, after a final look for signals.
 */
#include "config/save_config.h"

#include <utility>

#include "base/end_signal.h"
#include "text/field_line_writer.h"
#include "text/replace_file.h"

void saveConfigTo(const std::string& path, const SetupAnswers& answers) {
    ReplacementFile file;
    beginReplacement(file, path);
    FieldLineWriter fields{std::move(file.writer)};
    // The lines carry no names, so their order is the file format.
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
    // The writer was only lent to the field lines; it goes back before the commit takes the
    // replacement file over.
    file.writer = std::move(fields.file);
    // A signal meanwhile ends the run with the old file still in place.
    checkEndSignal();
    commitReplacement(file);
}

void saveConfig(const SetupAnswers& answers) { saveConfigTo(configFileName, answers); }
