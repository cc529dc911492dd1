#include "support/user_process.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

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

bool asUser(uid_t uid, gid_t gid, const std::function<bool()>& action) {
    pid_t child = ::fork();
    if (child == 0) {
        bool done = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 && action();
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string systemUser(const std::string& name, SystemUser& user) {
    const char* noUsers = std::getenv("KUDOMATIC_NO_TEST_USERS");
    if (noUsers && *noUsers && std::string(noUsers) != "0")
        return "the build asks for no accounts of the machine (KUDOMATIC_NO_TEST_USERS): " + name +
               " is neither made nor used";
    if (geteuid() != 0) return "needs root to act as the user " + name;
    if (!lookUp(name, user)) {
        if (::access("/usr/sbin/useradd", X_OK) != 0) return "cannot make the user " + name + ": no useradd";
        // Two tests may make it at once: the one that loses finds it made, or
        // finds the user list locked by the other for a moment and tries again.
        CommandResult made;
        for (int attempt = 0; attempt < 100; ++attempt) {
            made = runCommand("/usr/sbin/useradd --no-create-home --shell /usr/sbin/nologin " + shellQuote(name) +
                              " 2>&1");
            if (lookUp(name, user) || made.output.find("lock") == std::string::npos) break;
            ::usleep(100'000);
        }
        if (!lookUp(name, user)) return "cannot make the user " + name + " (useradd): " + made.output;
    }
    // Root of a user namespace is root only over the users it maps.
    if (!asUser(user.uid, user.gid, [] { return true; }))
        return "cannot act as the user " + name + " here (a user namespace that does not map them)";
    return "";
}

SystemUser thisUser() {
    passwd* entry = getpwuid(geteuid());
    return {entry ? entry->pw_name : std::to_string(geteuid()), geteuid(), getegid()};
}

UserProcess::~UserProcess() { releaseUserProcess(*this); }

std::string startUserProcess(UserProcess& process, const SystemUser& user, const std::string& directory,
                             const std::function<std::string()>& work) {
    int report[2] = {-1, -1}, release[2] = {-1, -1};  // pipe(2) leaves them as they are when it fails
    bool piped = pipe(report) == 0 && pipe(release) == 0;
    kudomatic::Descriptor reportRead(report[0]), reportWrite(report[1]), releaseRead(release[0]),
        releaseWrite(release[1]);
    if (!piped) {
        ADD_FAILURE() << "harness: no pipes";
        return "";
    }
    pid_t pid = fork();
    if (pid == 0) {
        reportRead.reset();
        releaseWrite.reset();
        bool switched =
            user.uid == geteuid() || (setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0);
        if (!switched || chdir(directory.c_str()) != 0) _exit(99);
        std::string line = work() + "\n";
        (void)!::write(reportWrite.get(), line.data(), line.size());
        char byte;
        (void)!::read(releaseRead.get(), &byte, 1);  // until let go
        _exit(0);
    }
    // The child's ends are its own alone now: should it end, the read of its report ends too.
    reportWrite.reset();
    releaseRead.reset();
    process.pid = pid;
    process.releaseFd = std::move(releaseWrite);
    std::string line;
    for (;;) {
        pollfd ready{reportRead.get(), POLLIN, 0};
        char byte;
        if (poll(&ready, 1, patientMs) != 1 || ::read(reportRead.get(), &byte, 1) != 1) break;
        if (byte == '\n') return line;
        line += byte;
    }
    ADD_FAILURE() << "harness: the process of " << user.name << " reported nothing";
    return "";
}

void releaseUserProcess(UserProcess& process) {
    process.releaseFd.reset();  // before the wait: the child's read of it ends
    if (process.pid > 0) {
        int status;
        waitpid(process.pid, &status, 0);
    }
    process.pid = -1;
}
