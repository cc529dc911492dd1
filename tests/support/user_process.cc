#include "support/user_process.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/patience.h"
#include "support/shell_command.h"

namespace {

bool lookUp(const std::string& name, SystemUser& user) {
    passwd* entry = getpwnam(name.c_str());
    if (!entry) return false;
    user = {name, entry->pw_uid, entry->pw_gid};
    return true;
}

}  // namespace

bool systemUser(const std::string& name, SystemUser& user) {
    if (lookUp(name, user)) return true;
    if (geteuid() != 0 || ::access("/usr/sbin/useradd", X_OK) != 0) return false;
    // Two tests may make it at once: the one that loses finds it made, or
    // finds the user list locked by the other for a moment and tries again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        runCommand("/usr/sbin/useradd --no-create-home --shell /usr/sbin/nologin " + shellQuote(name));
        if (lookUp(name, user)) return true;
        ::usleep(100'000);
    }
    return false;
}

SystemUser thisUser() {
    passwd* entry = getpwuid(geteuid());
    return {entry ? entry->pw_name : std::to_string(geteuid()), geteuid(), getegid()};
}

UserProcess::~UserProcess() { releaseUserProcess(*this); }

std::string startUserProcess(UserProcess& process, const SystemUser& user, const std::string& directory,
                             const std::function<std::string()>& work) {
    int report[2], release[2];
    if (pipe(report) != 0 || pipe(release) != 0) {
        ADD_FAILURE() << "harness: no pipes";
        return "";
    }
    pid_t pid = fork();
    if (pid == 0) {
        ::close(report[0]);
        ::close(release[1]);
        bool switched =
            user.uid == geteuid() || (setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0);
        if (!switched || chdir(directory.c_str()) != 0) _exit(99);
        std::string line = work() + "\n";
        (void)!::write(report[1], line.data(), line.size());
        char byte;
        (void)!::read(release[0], &byte, 1);  // until let go
        _exit(0);
    }
    ::close(report[1]);
    ::close(release[0]);
    process.pid = pid;
    process.releaseFd = release[1];
    std::string line;
    for (;;) {
        pollfd ready{report[0], POLLIN, 0};
        char byte;
        if (poll(&ready, 1, patientMs) != 1 || ::read(report[0], &byte, 1) != 1) break;
        if (byte == '\n') {
            ::close(report[0]);
            return line;
        }
        line += byte;
    }
    ::close(report[0]);
    ADD_FAILURE() << "harness: the process of " << user.name << " reported nothing";
    return "";
}

void releaseUserProcess(UserProcess& process) {
    if (process.releaseFd >= 0) ::close(process.releaseFd);
    process.releaseFd = -1;
    if (process.pid > 0) {
        int status;
        waitpid(process.pid, &status, 0);
    }
    process.pid = -1;
}
