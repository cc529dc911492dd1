#pragma once
// Other users of the machine, for the cases that a second user shapes: a
// process of another user that a test holds in one state for as long as it
// needs.
#include <sys/types.h>

#include <functional>
#include <string>

struct SystemUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The user of that name, made with useradd (no home, no login) when missing.
// False when there is none and it cannot be made (not root, no useradd).
bool systemUser(const std::string& name, SystemUser& user);

// A child process of the test, running as another user: it does its work,
// reports a line of text, and then stays as it is (holding what it took)
// until it is let go or this object ends.
struct UserProcess {
    pid_t pid = -1;
    int releaseFd = -1;
    UserProcess() = default;
    UserProcess(const UserProcess&) = delete;
    UserProcess& operator=(const UserProcess&) = delete;
    ~UserProcess();  // lets it go and reaps it
};

// Starts the child as `user` (this test's own user stays as it is) in
// `directory`, runs `work` there and returns the line it reported (empty,
// with the test failed, when none came).
std::string startUserProcess(UserProcess& process, const SystemUser& user, const std::string& directory,
                             const std::function<std::string()>& work);

// This test's own user, for a process of it that a case without root needs.
SystemUser thisUser();

// Lets it go; it ends at once.
void releaseUserProcess(UserProcess& process);
