#pragma once
#include <string>
#include <string_view>

namespace kudomatic {

// Help and Version answer --help (or -h) and --version on standard output
// and touch nothing else; Setup is the questionnaire; anything else is a
// bulletin run.
enum class RunMode { Setup, BulletinRun, Help, Version };

// The program's arguments joined with single blanks, as one command tail.
std::string commandTailOf(int argc, const char* const* argv);

// SETUP in any letter case, after leading blanks only, and nothing after it;
// exactly --help, -h or --version, with nothing before or after.
RunMode chooseRunMode(std::string_view commandTail);

}  // namespace kudomatic
