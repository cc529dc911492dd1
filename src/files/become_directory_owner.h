#pragma once
// Root lends the board no rights. Whoever may write the working directory
// decides what a run reads there (kudomat.cfg names every file it writes),
// so a run never has more rights than the directory's owner: run as root in
// a directory of another user, the program first becomes that user, as cron
// runs a crontab as its owner. It takes the user's groups from the user
// database, then the user's group, then the uid, real, effective and saved
// alike, each checked, and it cannot get root back. A directory of a uid the
// database does not know is refused, as cron refuses such a crontab. A run as root
// in root's own directory stays root; a run that is not root never changes
// who it is.
#include <sys/types.h>

#include <string>

namespace kudomatic {

struct OwnersRights {
    bool taken = false;  // true: the run became the directory's owner
    std::string user;    // who that is, for causes: "bbs"
};

// The working directory's owner, as the user database has it.
struct DirectoryOwner {
    bool other = false;  // true: the run is root and the directory another user's
    uid_t uid = 0;
    std::string name;
    gid_t group = 0;  // the user's group
};

// Whose rights a run must take: another user's where the run is root and the
// directory that user's, nobody's otherwise. Raises RunFailure for a uid the
// user database does not know, or cannot say.
DirectoryOwner directoryOwnerToBecome();

// Becomes that owner; nothing where `owner` is nobody. Raises RunFailure
// where that cannot be done in full, before anything has been read or written.
OwnersRights becomeDirectoryOwner(const DirectoryOwner& owner);

// " (run with the rights of bbs, the owner of the working directory)", the
// end of a cause that another user's rights refused.
std::string rightsNote(const OwnersRights& rights);

}  // namespace kudomatic
