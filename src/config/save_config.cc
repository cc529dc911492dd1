#include "config/save_config.h"

#include <sys/stat.h>

#include <string>

#include "config/config.h"
#include "files/path_walk.h"
#include "files/replace_file.h"
#include "files/trusted_files.h"
#include "text/field_line_writer.h"
#include "text/text_file_writer.h"

namespace kudomatic {

namespace {

// The umask, with group and others write taken away for as long as it lives.
struct NewFilesOwnersOnly {
    mode_t before = ::umask(0);
    NewFilesOwnersOnly() { ::umask(before | S_IWGRP | S_IWOTH); }
    ~NewFilesOwnersOnly() { ::umask(before); }
};

}  // namespace

void saveConfig(const SettingValues& answers) {
    const std::string path = configFileName;
    std::string content;
    for (const Setting& setting : settings)
        appendLine(content, setting.kind == SettingKind::number ? integerField(answers.levels[setting.index])
                                                                : textField(answers.texts[setting.index]));
    // Checked again in the walk it is saved through: a file or a link that a
    // user the run does not answer to planted meanwhile is never written through.
    WalkedPath walked = walkPath(path, "Cannot replace " + path);
    refuseUntrustedOrders(walked);
    // A new file that others may write would not be obeyed, whatever the umask.
    NewFilesOwnersOnly ownersOnly;
    replaceWalkedFile(walked, content);
}

}  // namespace kudomatic
