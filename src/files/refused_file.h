#pragma once
// Where this user's rights refuse a file the run must read or replace, or
// the working directory a file the run must make there, the cause says whose
// it is and what would let the run at it, as the SysOp would type it: a
// board copied over as root is full of files the board's user may not touch.
// A mend that gives this user a file that kudomat.cfg names is offered only
// where the file lies in a directory of this user's, whose names this user
// rules already: never for a file of the system's that it happens to name.
#include <string>

#include "files/path_walk.h"

namespace kudomatic {

enum class FileUse { read, write };

// "; it belongs to root; Kudomatic needs chown -h bbs BULLET8.BBS", for the
// walked file that this user may not `use`; "" where its owner and mode bits
// do not say why. A file to be read is given to this user's group to read,
// never this user to the file's group.
std::string ownerMend(const WalkedPath& walked, FileUse use);

// Raises RunFailure as failWithError does, the mend added where `error` is
// a refusal of rights (EACCES).
[[noreturn]] void failRefused(const std::string& cause, int error, const WalkedPath& walked, FileUse use);

// Raises RunFailure for a file that the working directory did not take:
// "Cannot create kudomat.lck in /srv/bbs/kudomatic: " and the system's
// reason, with who may not write the directory and the mend.
[[noreturn]] void failCreatingInWorkingDirectory(const std::string& name, int error);

}  // namespace kudomatic
