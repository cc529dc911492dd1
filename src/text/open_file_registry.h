#pragma once
// The files the program holds open through its text files, by device and
// inode, so that a file already open (under any of its names) is not opened
// again for output or appending.
#include <sys/types.h>

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

bool isOpenInProgram(FileIdentity file);

// Each opening is noted once and each closing removes one note, so the same
// file open twice for reading stays noted until both are closed.
void noteFileOpened(FileIdentity file);
void noteFileClosed(FileIdentity file);
