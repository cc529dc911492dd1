#include "shell/run_mode.h"

std::string commandTailOf(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

RunMode chooseRunMode(std::string_view commandTail) {
    size_t start = commandTail.find_first_not_of(' ');
    if (start == std::string_view::npos) return RunMode::BulletinRun;
    std::string rest(commandTail.substr(start));
    for (char& c : rest)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return rest == "SETUP" ? RunMode::Setup : RunMode::BulletinRun;
}
