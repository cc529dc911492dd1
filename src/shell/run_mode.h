#pragma once
#include <string>
#include <string_view>

enum class RunMode { Setup, BulletinRun };

// The program's arguments joined with single blanks, as one command tail.
std::string commandTailOf(int argc, const char* const* argv);

// SETUP in any letter case, after leading blanks only, and nothing after it.
RunMode chooseRunMode(std::string_view commandTail);
