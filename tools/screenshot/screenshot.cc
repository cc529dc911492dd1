// svg-screenshot: pictures of what a terminal really shows, for the docs.
//
//   svg-screenshot [--directory DIR] [--rows N] [--columns N] [--wait-for TEXT]
//                  [--timeout SECONDS] [--title TEXT] --output FILE.svg -- COMMAND [ARGUMENT...]
//     runs COMMAND in a pseudo-terminal read through a terminal emulator, waits
//     for it to end (or for TEXT to appear on its screen), writes the screen
//     and ends with the command's exit status (1 when TEXT never appeared).
//
//   svg-screenshot --bulletin FILE [--rows N] [--title TEXT] --output FILE.svg
//     shows a bulletin (PC character set, ANSI codes) as a caller's terminal
//     would and writes that screen; without --rows the screen is as tall as
//     the bulletin needs, at least 25 rows.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bulletin_view.h"
#include "harness/program_run.h"
#include "screen_svg.h"

namespace {

struct Options {
    std::string output;
    std::string bulletin;
    std::string directory;
    std::string waitFor;
    std::string title;
    int rows = 0;  // 0: the mode's own choice
    int columns = 80;
    int timeoutSeconds = 60;
    std::vector<std::string> command;
};

// Tall enough for the last row a bulletin addresses (155) and the lines after it.
constexpr int bulletinScreenRows = 160;

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "svg-screenshot: " << problem << "\n"
              << "usage: svg-screenshot [--directory DIR] [--rows N] [--columns N] [--wait-for TEXT]\n"
                 "                      [--timeout SECONDS] [--title TEXT] --output FILE -- COMMAND [ARG...]\n"
                 "       svg-screenshot --bulletin FILE [--rows N] [--title TEXT] --output FILE\n";
    exit(2);
}

int numberArgument(const std::string& name, const char* text) {
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 1 || value > 1000) usage(name + " wants a number from 1 to 1000");
    return int(value);
}

Options parseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    auto value = [&](const std::string& name) -> const char* {
        if (i + 1 >= argc) usage(name + " wants a value");
        return argv[++i];
    };
    for (; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--") {
            options.command.assign(argv + i + 1, argv + argc);
            break;
        } else if (argument == "--output") {
            options.output = value(argument);
        } else if (argument == "--bulletin") {
            options.bulletin = value(argument);
        } else if (argument == "--directory") {
            options.directory = value(argument);
        } else if (argument == "--wait-for") {
            options.waitFor = value(argument);
        } else if (argument == "--title") {
            options.title = value(argument);
        } else if (argument == "--rows") {
            options.rows = numberArgument(argument, value(argument));
        } else if (argument == "--columns") {
            options.columns = numberArgument(argument, value(argument));
        } else if (argument == "--timeout") {
            options.timeoutSeconds = numberArgument(argument, value(argument));
        } else {
            usage("unknown argument " + argument);
        }
    }
    if (options.output.empty()) usage("--output is missing");
    if (options.bulletin.empty() == options.command.empty()) usage("give either --bulletin or a command after --");
    return options;
}

// The command as execve needs it: a path, looked up in PATH for a bare name.
std::string programPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = getenv("PATH");
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

bool readWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    bytes = content.str();
    return true;
}

bool writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return bool(out);
}

int pictureOfBulletin(const Options& options) {
    std::string bulletin;
    if (!readWhole(options.bulletin, bulletin)) {
        std::cerr << "svg-screenshot: cannot read " << options.bulletin << ": " << strerror(errno) << "\n";
        return 1;
    }
    TerminalScreen screen;
    openScreen(screen, options.rows > 0 ? options.rows : bulletinScreenRows, options.columns);
    feedScreen(screen, bulletinForTerminal(bulletin));
    SeenScreen seen = seeScreen(screen);
    if (options.rows == 0) seen = seeScreen(screen, std::max(25, usedRows(seen)));
    std::string title = options.title.empty() ? options.bulletin : options.title;
    if (!writeWhole(options.output, screenSvg(seen, title))) {
        std::cerr << "svg-screenshot: cannot write " << options.output << "\n";
        return 1;
    }
    return 0;
}

int pictureOfCommand(const Options& options) {
    RunOptions run;
    run.program = programPath(options.command[0]);
    run.args.assign(options.command.begin() + 1, options.command.end());
    run.directory = options.directory;
    run.rows = options.rows > 0 ? options.rows : 25;
    run.columns = options.columns;
    ProgramRun program;
    startProgram(program, run);
    int status;
    if (options.waitFor.empty()) {
        status = waitForExit(program, options.timeoutSeconds * 1000);
        if (status < 0) {
            std::cerr << "svg-screenshot: " << options.command[0] << " did not end in time\n";
            status = 1;
        }
    } else {
        status = waitForText(program, 0, 0, options.waitFor, options.timeoutSeconds * 1000) ? 0 : 1;
        if (status != 0) std::cerr << "svg-screenshot: \"" << options.waitFor << "\" never appeared\n";
    }
    std::string title = options.title.empty() ? joined(options.command) : options.title;
    if (!writeWhole(options.output, screenSvg(seeScreen(program.screen), title))) {
        std::cerr << "svg-screenshot: cannot write " << options.output << "\n";
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    return options.bulletin.empty() ? pictureOfCommand(options) : pictureOfBulletin(options);
}
