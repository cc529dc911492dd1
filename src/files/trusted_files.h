#pragma once
// The program takes orders only from files that nobody but those it answers
// to can change, as cron and sshd do: kudomat.cfg names the files a run
// replaces, so another user who could rewrite it, plant it, or swap it in a
// directory they may write could choose what the run writes with its
// rights. A run answers to its own user, to root and to the owner of the
// working directory (whose rights a run of root's has taken by then, see
// become_directory_owner.h).
#include "files/path_walk.h"

namespace kudomatic {

// As root (in root's own working directory, then): raises RunFailure, saying
// what to change, when other users (its group or others) may write the
// directory and it has no sticky bit. Nothing for any other user.
void refuseDirectoryOthersMayWrite();

// For every run: raises RunFailure, saying what to change, when the walked
// kudomat.cfg, or a link met on the way to it, belongs to anybody but this
// run's user, root or the owner of the working directory, or when the file
// is one that users other than its owner may write. Nothing where there is
// no such file; a file that is not a regular one fails where it is opened.
void refuseUntrustedOrders(const WalkedPath& walked);

// For the run that reads it, with the file open for reading: raises
// RunFailure where this run's user owns the file and any process still holds
// it open for writing, such as one that opened it while others could write
// it (a chmod leaves that descriptor writing). Where the run's user does not
// own it, or the system has no leases, nothing can be told.
void refuseOrdersOpenForWriting(const WalkedPath& walked, const Descriptor& opened);

}  // namespace kudomatic
