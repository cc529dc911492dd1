#pragma once
// Run as root, the program takes orders only from files that other users
// cannot change, as cron and sshd do: kudomat.cfg names the files a run
// replaces, so another user who could rewrite it, plant it, or swap it in a
// directory they may write, could have root replace any file.
#include "files/path_walk.h"

// As root: raises RunFailure, saying what to change, when other users may
// write the working directory and it has no sticky bit. Nothing for any
// other user.
void refuseDirectoryOthersMayWrite();

// As root: raises RunFailure, saying what to change, when the walked file
// (kudomat.cfg, in the working directory) is one that other users (not the
// group) may write, or that belongs to anybody but root or the owner of its
// directory. Nothing for any other user, or where there is no such file.
void refuseUntrustedOrders(const WalkedPath& file);
