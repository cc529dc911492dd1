#include "files/trusted_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <string>
#include <vector>

#include "base/run_failure.h"
#include "files/shared_directory.h"
#include "files/user_names.h"

namespace kudomatic {

namespace {

// Those a run answers to: its own user, the working directory's owner, root.
struct Trusted {
    std::vector<uid_t> users;
    uid_t directoryOwner = 0;
};

Trusted trustedUsers() {
    struct stat directory;
    if (::stat(".", &directory) != 0) failWithErrno("Cannot look at the working directory");
    return {trustedIn(directory), directory.st_uid};
}

bool isTrusted(const Trusted& trusted, uid_t uid) {
    for (uid_t user : trusted.users)
        if (user == uid) return true;
    return false;
}

// What cuts off every writer who opened the file before: a new file in its
// place. Copied, it keeps what such a writer put in, so it is read first.
std::string makeAnew(const std::string& given) {
    return "kudomatic setup, or cp " + given + " kudomat.new && mv kudomat.new " + given + " once you have read it";
}

}  // namespace

void refuseDirectoryOthersMayWrite() {
    if (::geteuid() != 0) return;
    struct stat status;
    if (::stat(".", &status) == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) && !(status.st_mode & S_ISVTX))
        fail("Users other than root may write this directory; as root Kudomatic needs chmod go-w or +t on it");
}

void refuseUntrustedOrders(const WalkedPath& walked) {
    if (!exists(walked) && walked.links.empty()) return;
    const Trusted trusted = trustedUsers();
    for (const auto& [link, owner] : walked.links) {
        if (isTrusted(trusted, owner)) continue;
        const std::string how = link == walked.given ? " is a link of " : " leads through the link " + link + " of ";
        fail(walked.given + how + userNameOf(owner) + ", not of " + namesOf(trusted.users) +
             "; Kudomatic takes no orders through it");
    }
    // Anything but a regular file fails when it is opened, with its own cause.
    if (!exists(walked) || !S_ISREG(walked.status.st_mode)) return;
    uid_t owner = walked.status.st_uid;
    if (!isTrusted(trusted, owner))
        fail(walked.given + " belongs to " + userNameOf(owner) + ", not to " + namesOf(trusted.users) +
             "; Kudomatic needs chown -h " + userNameOf(trusted.directoryOwner) + " " + walked.leadsTo);
    // The group bits of a file with an ACL are its mask: they cover every named user and group.
    if (walked.status.st_mode & (S_IWGRP | S_IWOTH))
        fail("Users other than its owner may write " + walked.given +
             ", and one who opened it keeps writing it "
             "whatever its mode becomes; Kudomatic needs chmod go-w " +
             walked.given + ", then the file made anew: " + makeAnew(walked.given));
}

void refuseOrdersOpenForWriting(const WalkedPath& walked, const Descriptor& opened) {
    // Only the file's owner may take a lease.
    if (walked.status.st_uid != ::geteuid()) return;
    // A lease broken by an open for writing meanwhile says so with SIGURG, which changes nothing.
    if (::fcntl(opened.get(), F_SETSIG, SIGURG) == 0 && ::fcntl(opened.get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(opened.get(), F_SETLEASE, F_UNLCK);
        return;
    }
    // Without leases (switched off, or a file system that has none) nothing can be told.
    if (errno != EAGAIN) return;
    fail("A process holds " + walked.given +
         " open for writing; Kudomatic takes no orders from it until it is made anew, which cuts that process off: " +
         makeAnew(walked.given));
}

}  // namespace kudomatic
