// The benchmark of the bulletin run at scale. For each user-file size it
// makes (or takes from the cache) a user file with the project's own tool,
// warms the page cache, then measures, interleaved and several times: the
// floor program, the bulletin run in an 80 x 25 pseudo-terminal with its
// output read and counted, and the bulletin run with its output going to a
// file and to a pipe. It prints the figures and the ratios, and checks that
// every run ended well, left the same bulletins, and drew the same final
// screen on the terminal as it wrote to the pipe.
//
//   bench-driver --program KUDOMATIC --floor FLOOR --tool KUDO-USERS
//                --cache DIR [--runs N] [--sizes 32767,1000000]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "child_run.h"
#include "harness/terminal_screen.h"

namespace {

// The synthetic users: this share at the first searched level, the rest at
// a level nobody searches for.
constexpr const char* matchingPercent = "30";
constexpr int matchingLevel = 20;
constexpr int otherLevel = 10;

// What the bulletin run must keep to.
constexpr double wallRatioLimit = 2.0;
constexpr double peakRssLimitMb = 20.0;
constexpr uint64_t terminalBytesLimit = 64 * 1024;
constexpr double framesPerSecondLimit = 30.0;  // "a few dozen" at most; the program aims at 25

struct Options {
    std::string program, floor, tool, cache;
    int runs = 7;
    std::vector<long> sizes = {32767, 1000000};
};

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "bench: %s\n", message.c_str());
    std::exit(2);
}

std::string absolutePath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) die("cannot find " + path + ": " + std::strerror(errno));
    std::string result = resolved;
    std::free(resolved);
    return result;
}

std::string readWholeFile(const std::string& path, bool mustExist = true) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (mustExist) die("cannot read " + path + ": " + std::strerror(errno));
        return bytes;
    }
    char buffer[1 << 16];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(n));
    ::close(fd);
    return bytes;
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::close(fd) != 0)
        die("cannot write " + path);
}

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// FNV-1a of the tool's program file: a new tool makes new user files.
std::string toolVersion(const std::string& tool) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char byte : readWholeFile(tool)) hash = (hash ^ byte) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)hash);
    return text;
}

// Reads the whole file once so that every timed run finds it in the page
// cache, and counts the users at the searched level on the way.
long warmAndCountMatches(const std::string& path) {
    std::string bytes = readWholeFile(path);
    long matches = 0;
    for (size_t at = 0; at + 256 <= bytes.size(); at += 256) {
        const auto* level = reinterpret_cast<const unsigned char*>(bytes.data() + at + 133);
        if (int16_t(uint16_t(level[0] | (level[1] << 8))) == matchingLevel) ++matches;
    }
    return matches;
}

std::string userFileFor(const Options& options, long records, const std::string& version) {
    std::string path = options.cache + "/users-" + std::to_string(records) + "-" + version + ".dat";
    if (exists(path)) return path;
    std::string partial = path + ".partial";
    ChildResult made = runChild({options.tool, "synthetic", std::to_string(records), matchingPercent,
                                 std::to_string(matchingLevel), std::to_string(otherLevel), partial},
                                "", Where::pipe);
    if (made.exitStatus != 0) die("the user-file tool failed: " + made.output);
    if (::rename(partial.c_str(), path.c_str()) != 0) die("cannot rename " + partial);
    // Files of this size made by earlier versions of the tool are of no more use.
    std::string prefix = "users-" + std::to_string(records) + "-";
    if (DIR* directory = ::opendir(options.cache.c_str())) {
        while (dirent* entry = ::readdir(directory)) {
            std::string name = entry->d_name;
            if (name.rfind(prefix, 0) == 0 && options.cache + "/" + name != path)
                ::unlink((options.cache + "/" + name).c_str());
        }
        ::closedir(directory);
    }
    return path;
}

std::string fieldText(const std::string& text) { return "\"" + text + "\"\r\n"; }

// A board directory holding kudomat.cfg that points at the user file.
std::string boardFor(const Options& options, long records, const std::string& userFile) {
    std::string board = options.cache + "/board-" + std::to_string(records);
    ::mkdir(board.c_str(), 0755);
    std::string config = fieldText("Benchmark BBS") + fieldText("Bench Sysop") + fieldText(userFile) +
                         fieldText("BULLET.BBS") + fieldText("BULLET.ANS") +
                         fieldText("Users at level " + std::to_string(matchingLevel)) + fieldText("A benchmark board") +
                         std::to_string(matchingLevel) + "\r\n" + "30\r\n" + "0\r\n";
    writeWholeFile(board + "/kudomat.cfg", config);
    ::unlink((board + "/BULLET.BBS").c_str());
    ::unlink((board + "/BULLET.ANS").c_str());
    return board;
}

struct Series {
    std::vector<double> wall, cpu, rss, bytes, frames, framesPerSecond, countsShown;
};

struct Stats {
    double median = 0, min = 0, max = 0;
};

Stats statsOf(std::vector<double> values) {
    Stats stats;
    if (values.empty()) return stats;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    stats.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    stats.min = values.front();
    stats.max = values.back();
    return stats;
}

// The final screen as text, and how many different counts row 10 showed
// from frame to frame while the scan ran.
struct TerminalReplay {
    std::string finalScreen;
    int countsShown = 0;
};

TerminalReplay replayTerminal(const ChildResult& run) {
    TerminalScreen screen;
    openScreen(screen, 25, 80);
    std::set<std::string> counts;
    // Frame by frame, as a user would have seen them.
    for (size_t i = 0; i < run.frameStarts.size(); ++i) {
        size_t end = i + 1 < run.frameStarts.size() ? run.frameStarts[i + 1] : run.output.size();
        feedScreen(screen, std::string_view(run.output).substr(run.frameStarts[i], end - run.frameStarts[i]));
        std::string row = rowText(screen, 10);
        if (row.find("# Found") != std::string::npos) counts.insert(row);
    }
    TerminalReplay replay;
    replay.finalScreen = screenText(screen);
    replay.countsShown = int(counts.size());
    return replay;
}

struct BulletinCheck {
    std::string board, plain, ansi;
    bool first = true;
    int problems = 0;
};

void checkRun(BulletinCheck& check, const ChildResult& run, const char* what) {
    auto problem = [&](const std::string& text) {
        std::fprintf(stderr, "bench: %s run: %s\n", what, text.c_str());
        ++check.problems;
    };
    if (run.exitStatus != 0) problem("exit status " + std::to_string(run.exitStatus));
    if (exists(check.board + "/kudomat1.dat") || exists(check.board + "/kudomat2.dat"))
        problem("the match-list files were left behind");
    std::string plain = readWholeFile(check.board + "/BULLET.BBS", false);
    std::string ansi = readWholeFile(check.board + "/BULLET.ANS", false);
    if (check.first) {
        check.plain = plain;
        check.ansi = ansi;
        check.first = false;
        if (plain.size() != 10659 || ansi.size() != 12613)
            problem("bulletins of " + std::to_string(plain.size()) + " and " + std::to_string(ansi.size()) +
                    " bytes, not 10659 and 12613 with 150 users listed");
    } else if (plain != check.plain || ansi != check.ansi) {
        problem("the bulletins differ from the first run's");
    }
}

void addTo(Series& series, const ChildResult& run) {
    series.wall.push_back(run.wallSeconds);
    series.cpu.push_back(run.cpuSeconds);
    series.rss.push_back(run.peakRssMb);
    series.bytes.push_back(double(run.outputBytes));
    series.frames.push_back(run.frames);
    // The first frame (the screen as the run starts) and the last (as it ends) go out whatever the
    // time; every other one waits for its turn.
    int paced = run.frames > 2 ? run.frames - 2 : 0;
    series.framesPerSecond.push_back(run.wallSeconds > 0 ? paced / run.wallSeconds : 0);
}

std::string withCommas(long long value) {
    std::string digits = std::to_string(value), text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

void printRow(const char* name, const Series& s, bool showFrames) {
    Stats wall = statsOf(s.wall), cpu = statsOf(s.cpu), rss = statsOf(s.rss), bytes = statsOf(s.bytes);
    std::printf("  %-18s %7.1f %7.1f %7.1f  %7.1f %7.1f %7.1f  %5.1f %5.1f %5.1f  %9s %9s %9s", name, wall.median * 1e3,
                wall.min * 1e3, wall.max * 1e3, cpu.median * 1e3, cpu.min * 1e3, cpu.max * 1e3, rss.median, rss.min,
                rss.max, withCommas((long long)bytes.median).c_str(), withCommas((long long)bytes.min).c_str(),
                withCommas((long long)bytes.max).c_str());
    if (showFrames) {
        Stats frames = statsOf(s.frames), rate = statsOf(s.framesPerSecond), shown = statsOf(s.countsShown);
        std::printf("  %4.0f frames (paced %3.0f/s at most), %3.0f counts shown", frames.median, rate.max,
                    shown.median);
    }
    std::printf("\n");
}

struct Verdict {
    int misses = 0;
    void check(bool met, const std::string& text) {
        std::printf("    %-4s %s\n", met ? "met" : "MISS", text.c_str());
        if (!met) ++misses;
    }
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (i + 1 >= argc) die("missing value after " + name);
        std::string value = argv[++i];
        if (name == "--program") options.program = value;
        else if (name == "--floor") options.floor = value;
        else if (name == "--tool") options.tool = value;
        else if (name == "--cache") options.cache = value;
        else if (name == "--runs") options.runs = std::max(1, std::atoi(value.c_str()));
        else if (name == "--sizes") {
            options.sizes.clear();
            for (size_t at = 0; at < value.size();) {
                size_t comma = value.find(',', at);
                if (comma == std::string::npos) comma = value.size();
                options.sizes.push_back(std::atol(value.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        } else die("unknown option " + name);
    }
    if (options.program.empty() || options.floor.empty() || options.tool.empty() || options.cache.empty())
        die("usage: bench-driver --program P --floor F --tool T --cache DIR [--runs N] [--sizes A,B]");
    ::mkdir(options.cache.c_str(), 0755);
    options.program = absolutePath(options.program);
    options.floor = absolutePath(options.floor);
    options.tool = absolutePath(options.tool);
    options.cache = absolutePath(options.cache);
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    std::string version = toolVersion(options.tool);
    int problems = 0, misses = 0;
    std::printf(
        "Bulletin run against the floor (read in 1 MiB blocks, take name, city, level); "
        "%d runs each, interleaved.\nTimes in ms, peak RSS in MiB; median, min, max.\n",
        options.runs);
    for (long records : options.sizes) {
        std::string userFile = userFileFor(options, records, version);
        std::string board = boardFor(options, records, userFile);
        long matches = warmAndCountMatches(userFile);
        std::vector<std::string> floorArgs = {options.floor, userFile};
        std::vector<std::string> programArgs = {options.program};
        // Warm once more through both programs themselves.
        runChild(floorArgs, board, Where::pipe);
        runChild(programArgs, board, Where::terminal);

        Series floor, terminal, file, pipe;
        BulletinCheck check{board, "", "", true, 0};
        TerminalReplay lastReplay;
        std::string pipeScreen;
        std::mt19937 random(records);  // the same orders every time the benchmark runs
        for (int run = 0; run < options.runs; ++run) {
            // A new order each round, so that no kind always follows the same other one.
            int order[4] = {0, 1, 2, 3};
            std::shuffle(order, order + 4, random);
            for (int kind : order) {
                // What the previous run left for the disk to write is not this run's cost.
                sync();
                switch (kind) {
                    case 0: addTo(floor, runChild(floorArgs, board, Where::pipe)); break;
                    case 1: {
                        ChildResult r = runChild(programArgs, board, Where::terminal);
                        checkRun(check, r, "terminal");
                        addTo(terminal, r);
                        lastReplay = replayTerminal(r);
                        terminal.countsShown.push_back(lastReplay.countsShown);
                        break;
                    }
                    case 2: {
                        ChildResult r = runChild(programArgs, board, Where::file);
                        checkRun(check, r, "file");
                        addTo(file, r);
                        break;
                    }
                    case 3: {
                        ChildResult r = runChild(programArgs, board, Where::pipe);
                        checkRun(check, r, "pipe");
                        addTo(pipe, r);
                        pipeScreen = r.output;
                        break;
                    }
                }
            }
        }
        if (lastReplay.finalScreen != pipeScreen) {
            std::fprintf(stderr,
                         "bench: the terminal's final screen differs from the text written to the pipe\n"
                         "--- terminal:\n%s--- pipe:\n%s---\n",
                         lastReplay.finalScreen.c_str(), pipeScreen.c_str());
            ++check.problems;
        }
        problems += check.problems;

        std::printf("\n%s records (%s bytes), %s at the searched level:\n", withCommas(records).c_str(),
                    withCommas(records * 256LL).c_str(), withCommas(matches).c_str());
        std::printf("  %-18s %23s  %23s  %17s  %29s\n", "", "wall", "CPU", "peak RSS", "output bytes");
        printRow("floor", floor, false);
        printRow("terminal 80x25", terminal, true);
        printRow("output to a file", file, false);
        printRow("output to a pipe", pipe, false);
        double floorWall = statsOf(floor.wall).median;
        double terminalWall = statsOf(terminal.wall).median;
        double fileWall = statsOf(file.wall).median, pipeWall = statsOf(pipe.wall).median;
        std::printf("  ratios to the floor (medians): terminal %.2f wall, %.2f CPU; file %.2f; pipe %.2f\n",
                    terminalWall / floorWall, statsOf(terminal.cpu).median / statsOf(floor.cpu).median,
                    fileWall / floorWall, pipeWall / floorWall);
        Verdict verdict;
        char text[200];
        std::snprintf(text, sizeof text, "whole run on the terminal <= %.0f x the floor: %.2f", wallRatioLimit,
                      terminalWall / floorWall);
        verdict.check(terminalWall <= wallRatioLimit * floorWall, text);
        double rss = statsOf(terminal.rss).max;
        rss = std::max({rss, statsOf(file.rss).max, statsOf(pipe.rss).max});
        std::snprintf(text, sizeof text, "peak RSS <= %.0f MiB: %.1f MiB at most", peakRssLimitMb, rss);
        verdict.check(rss <= peakRssLimitMb, text);
        std::snprintf(text, sizeof text, "terminal bytes <= 64 KiB: %s at most",
                      withCommas((long long)statsOf(terminal.bytes).max).c_str());
        verdict.check(statsOf(terminal.bytes).max <= double(terminalBytesLimit), text);
        Stats rate = statsOf(terminal.framesPerSecond);
        std::snprintf(text, sizeof text,
                      "paced frames at most %.0f a second: %.0f at most; counts shown running up: %.0f",
                      framesPerSecondLimit, rate.max, statsOf(terminal.countsShown).median);
        verdict.check(rate.max <= framesPerSecondLimit, text);
        std::snprintf(text, sizeof text, "output to a file or pipe no slower than the terminal: %.1f, %.1f vs %.1f ms",
                      fileWall * 1e3, pipeWall * 1e3, terminalWall * 1e3);
        // Medians of a few runs differ by noise alone; a tenth's margin keeps the verdict honest.
        verdict.check(fileWall <= terminalWall * 1.1 && pipeWall <= terminalWall * 1.1, text);
        misses += verdict.misses;
    }
    std::printf("\n%s\n",
                problems ? "Some runs went wrong (see above)." : "Every run ended well with the same bulletins.");
    std::printf("%s\n", misses ? "Some targets were missed." : "Every target met.");
    return problems ? 1 : 0;
}
