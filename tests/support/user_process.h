#pragma once
// Other users of the machine, for the cases that a second user shapes: a
// process of another user that a test holds in one state for as long as it
// needs.
#include <sys/types.h>

#include <functional>
#include <string>

#include "base/descriptor.h"

struct SystemUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The user of that name, made with useradd (no home, no login) when missing,
// whom this process may act as. Empty, or why not, for the test's skip: not
// root, no useradd, a user namespace that does not map them, or a build that
// asks for no accounts of the machine (KUDOMATIC_NO_TEST_USERS=1, as the
// package build does), where none is made or used.
std::string systemUser(const std::string& name, SystemUser& user);

// Skips the test, with that reason, where the user cannot be had.
#define SKIP_WITHOUT_SYSTEM_USER(name, user) \
    if (std::string whyNoUser = systemUser(name, user); !whyNoUser.empty()) GTEST_SKIP() << whyNoUser

// Runs `action` in a child process as `uid` with the one group `gid`; true
// when it succeeded. The user need not exist in the password file.
bool asUser(uid_t uid, gid_t gid, const std::function<bool()>& action);

// A child process of the test, running as another user: it does its work,
// reports a line of text, and then stays as it is (holding what it took)
// until it is let go or this object ends.
struct UserProcess {
    pid_t pid = -1;
    kudomatic::Descriptor releaseFd;  // its end of a pipe: closed, it lets the process go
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
