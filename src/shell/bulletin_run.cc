#include "shell/bulletin_run.h"

#include "bulletin/ansi_bulletin.h"
#include "bulletin/bulletin_paths.h"
#include "bulletin/plain_bulletin.h"
#include "config/load_config.h"
#include "console/lock_wait.h"
#include "console/signals.h"
#include "console/terminal.h"
#include "files/trusted_files.h"
#include "scan/match_list.h"
#include "scan/scan.h"
#include "scan/status_screen.h"
#include "scan/user_file.h"
#include "shell/banner.h"

namespace kudomatic {

void runBulletin(Console& console) {
    showBanner(console);
    showSearchLabels(console);
    showSoon(console);
    refuseDirectoryOthersMayWrite();
    // Held to the end: the match lists of this directory are this run's alone.
    DirectoryLock lock;
    lockWorkingDirectory(console, lock, LockWait::bounded);
    Config config = loadConfig();
    checkConfigPaths(config);
    showSearchLevels(console, config);
    showSoon(console);
    UserFile userFile = openUserFile(config.userFilePath);
    KeptFiles kept = keptFilesOf(userFile, lock);
    checkBulletinPaths(config, kept);
    MatchListFiles lists;
    runScan(console, config, userFile, lists);
    closeUserFile(userFile);
    kept.namesFile = lists.namesFile;
    kept.citiesFile = lists.citiesFile;
    const MatchList& list = lists.list;
    showCreatingMessages(console);
    showSoon(console);
    // A break during a bulletin lets that bulletin finish whole, then ends the run.
    writePlainBulletin(config, list, kept);
    checkBreakOrEnd();
    writeAnsiBulletin(config, list, kept);
    checkBreakOrEnd();
    removeMatchListFiles(lists);
}

}  // namespace kudomatic
