// The pseudo-terminal harness lives in this folder.
