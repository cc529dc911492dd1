#pragma once
// The answers to --help and --version: a few lines on standard output and
// nothing else (no screen, no kudomat.cfg, no file). Each returns the exit
// status: 0, or 1 when standard output could not take the text.

namespace kudomatic {

int printUsage();
int printVersion();

}  // namespace kudomatic
