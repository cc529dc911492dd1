#include "shell/run_mode.h"

namespace kudomatic {

std::string commandTailOf(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

RunMode chooseRunMode(std::string_view commandTail) {
    // Board events may pass arguments of their own: only these exact words are options.
    if (commandTail == "--help" || commandTail == "-h") return RunMode::Help;
    if (commandTail == "--version") return RunMode::Version;
    size_t start = commandTail.find_first_not_of(' ');
    if (start == std::string_view::npos) return RunMode::BulletinRun;
    std::string rest(commandTail.substr(start));
    // Only ASCII letters are folded, whatever the locale, so a byte such as C9 stays as it is.
    for (char& c : rest)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return rest == "SETUP" ? RunMode::Setup : RunMode::BulletinRun;
}

}  // namespace kudomatic
