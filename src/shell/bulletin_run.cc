#include "shell/bulletin_run.h"

#include "bulletin/ansi_bulletin.h"
#include "bulletin/plain_bulletin.h"
#include "config/config.h"
#include "scan/match_list.h"
#include "scan/scan.h"
#include "scan/status_screen.h"
#include "scan/user_file.h"
#include "shell/banner.h"
#include "shell/terminal.h"

void runBulletin(Console& console) {
    showBanner(console);
    showSearchLabels(console);
    showSoon(console);
    Config config = loadConfig();
    showSearchLevels(console, config);
    showSoon(console);
    UserFile userFile = openUserFile(config.userFilePath);
    runScan(console, config, userFile);
    closeUserFile(userFile);
    MatchList list = loadMatchList();
    showCreatingMessages(console);
    showSoon(console);
    writePlainBulletin(config, list);
    writeAnsiBulletin(config, list);
    removeMatchListFiles();
}
