#pragma once
// Run as root, the program takes orders only from files that other users
// cannot change, as cron and sshd do: kudomat.cfg names the files a run
// replaces, so another user who could rewrite it, or swap it in a directory
// they may write, could have root replace any file.

// As root: raises RunFailure, saying what to change, when other users (not
// the group) may write kudomat.cfg, or the working directory without its
// sticky bit. Nothing for any other user.
void refuseFilesOthersMayWrite();
