#include "config/trusted_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/run_failure.h"
#include "config/config.h"

void refuseFilesOthersMayWrite() {
    if (::geteuid() != 0) return;
    struct stat status;
    if (::stat(".", &status) == 0 && (status.st_mode & S_IWOTH) && !(status.st_mode & S_ISVTX))
        fail("Others may write this directory; as root Kudomatic needs chmod o-w or +t on it");
    // Anything but a regular file fails when it is read, with its own cause.
    if (::stat(configFileName, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWOTH))
        fail(std::string("Others may write ") + configFileName + "; as root Kudomatic needs chmod o-w " +
             configFileName);
}
