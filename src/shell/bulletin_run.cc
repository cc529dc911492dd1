#include "shell/bulletin_run.h"

#include "shell/banner.h"
#include "shell/run_failure.h"

void runBulletin(Console& console) {
    showBanner(console);
    fail("Cannot open kudomat.cfg for reading: No such file or directory");
}
