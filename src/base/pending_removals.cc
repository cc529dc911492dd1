#include "base/pending_removals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace kudomatic {

namespace {

// A slot is filled while `used` is 0 and only then marked used, so that a
// signal handler never sees half a name.
struct PendingRemoval {
    volatile sig_atomic_t used = 0;
    int directoryFd = AT_FDCWD;
    char name[4096] = {};
};

PendingRemoval pending[maxPendingRemovals];

}  // namespace

int addPendingRemoval(int directoryFd, const char* name) {
    size_t length = std::strlen(name);
    if (length >= sizeof pending[0].name) return -1;
    for (int slot = 0; slot < maxPendingRemovals; ++slot) {
        if (pending[slot].used) continue;
        pending[slot].directoryFd = directoryFd;
        std::memcpy(pending[slot].name, name, length + 1);
        pending[slot].used = 1;
        return slot;
    }
    return -1;
}

void dropPendingRemoval(int slot) {
    if (slot >= 0 && slot < maxPendingRemovals) pending[slot].used = 0;
}

void removePendingFilesNow() {
    for (PendingRemoval& file : pending) {
        if (!file.used) continue;
        unlinkat(file.directoryFd, file.name, 0);
        file.used = 0;
    }
}

}  // namespace kudomatic
