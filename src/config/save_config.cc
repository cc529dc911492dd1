#include "config/save_config.h"

#include <string>

#include "files/path_walk.h"
#include "files/replace_file.h"
#include "files/trusted_files.h"
#include "text/field_line_writer.h"
#include "text/text_file_writer.h"

void saveConfigTo(const std::string& path, const SetupAnswers& answers) {
    std::string content;
    appendLine(content, textField(answers.bbsName));
    appendLine(content, textField(answers.sysopName));
    appendLine(content, textField(answers.userFilePath));
    appendLine(content, textField(answers.plainBulletinPath));
    appendLine(content, textField(answers.ansiBulletinPath));
    appendLine(content, textField(answers.headerLine1));
    appendLine(content, textField(answers.headerLine2));
    appendLine(content, integerField(answers.level1));
    appendLine(content, integerField(answers.level2));
    appendLine(content, integerField(answers.level3));
    // Root keeps the owner of the file it replaces, so not one planted
    // meanwhile by a user it must not take orders from.
    WalkedPath place = walkPath(path, "Cannot replace " + path);
    refuseUntrustedOrders(place);
    replaceWalkedFile(place, content);
}

void saveConfig(const SetupAnswers& answers) { saveConfigTo(configFileName, answers); }
