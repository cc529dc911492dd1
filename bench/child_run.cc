/*
 * Runs one child program to its end and collects its output, wall time, CPU time and peak memory.
 * The parent opens a pseudo-terminal, pipe or file as the case needs, forks, and the child wires
 * those descriptors to its standard streams before it executes the program. For a terminal or a
 * pipe the parent reads until the far end closes and only then reaps the child; for a file it
 * reaps first and reads the file back afterwards. Failures in the parent's own setup end the whole
 * benchmark with status 2, while the child reports its own through its exit status.
 */
#include "child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Output that follows this much quiet starts a new frame: the program sends
// each frame in one write, at most 25 a second.
constexpr double frameGapSeconds = 0.010;

double nowSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "bench: %s: %s\n", what, std::strerror(errno));
    std::exit(2);
}

// In the child: never returns.
[[noreturn]] void startChild(const std::vector<std::string>& argv, const std::string& directory, int input, int output,
                             int terminal) {
    // TIOCSCTTY works only for a session leader without a controlling terminal, so setsid has to
    // come first.
    if (terminal >= 0) {
        setsid();
        ioctl(terminal, TIOCSCTTY, 0);
    }
    // The copies made by dup2 do not carry close-on-exec, so they survive execve while the
    // O_CLOEXEC pipe and file descriptors vanish.
    dup2(input, 0);
    dup2(output, 1);
    dup2(output, 2);
    // _exit skips the stdio buffers inherited from the parent, which would otherwise be flushed
    // twice. 126 means the directory could not be entered, 127 that execve failed.
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* path = std::getenv("PATH");
    std::string pathEntry = std::string("PATH=") + (path ? path : "/usr/bin:/bin");
    char term[] = "TERM=xterm-256color";
    char lang[] = "LANG=C.UTF-8";
    char* environment[] = {term, lang, const_cast<char*>(pathEntry.c_str()), nullptr};
    execve(args[0], args.data(), environment);
    _exit(127);
}

// Reads until every holder of the far end has closed it, counting frames.
void readUntilEnd(int fd, ChildResult& result) {
    char buffer[65536];
    double lastRead = -1;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // EIO from a terminal whose far end is closed, or end of a pipe
        double now = nowSeconds();
        // The first read always opens a frame. Reads at 0, 4 and 40 ms give two frames: 4 ms is
        // within the gap, 36 ms is not.
        if (lastRead < 0 || now - lastRead >= frameGapSeconds) {
            ++result.frames;
            // Taken before the append, so it is the offset of the burst's first byte.
            result.frameStarts.push_back(result.output.size());
        }
        lastRead = now;
        result.output.append(buffer, size_t(n));
        result.outputBytes += uint64_t(n);
    }
}

}  // namespace

ChildResult runChild(const std::vector<std::string>& argv, const std::string& directory, Where where) {
    ChildResult result;
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (where != Where::pipe && openpty(&master, &slave, nullptr, nullptr, &size) != 0) die("openpty");
    int outputRead = -1, outputWrite = -1;
    std::string outputPath;
    if (where == Where::pipe) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) die("pipe");
        outputRead = fds[0];
        outputWrite = fds[1];
    } else if (where == Where::file) {
        outputPath = directory + "/screen.out";
        outputWrite = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outputWrite < 0) die("open output file");
    }
    int nullInput = -1;
    if (where == Where::pipe) {
        nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nullInput < 0) die("open /dev/null");
    }

    double start = nowSeconds();
    pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        if (master >= 0) ::close(master);
        if (where == Where::terminal) startChild(argv, directory, slave, slave, slave);
        if (where == Where::file) startChild(argv, directory, slave, outputWrite, slave);
        startChild(argv, directory, nullInput, outputWrite, -1);
    }
    // While the parent held the slave or the pipe's write end, readUntilEnd would never see the
    // end of the output.
    if (slave >= 0) ::close(slave);
    if (outputWrite >= 0 && where == Where::pipe) ::close(outputWrite);
    if (nullInput >= 0) ::close(nullInput);

    // Reading comes before wait4, since a child blocked on a full buffer would never exit.
    if (where == Where::terminal) readUntilEnd(master, result);
    if (where == Where::pipe) readUntilEnd(outputRead, result);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) die("wait4");
    result.wallSeconds = nowSeconds() - start;
    // The file case keeps the terminal as input only: whatever reached it is drained here.
    if (where == Where::file) {
        int flags = fcntl(master, F_GETFL);
        fcntl(master, F_SETFL, flags | O_NONBLOCK);
        char buffer[4096];
        while (::read(master, buffer, sizeof buffer) > 0) {}
        ::close(outputWrite);
        int fd = ::open(outputPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(n));
            ::close(fd);
        }
        result.outputBytes = result.output.size();
        ::unlink(outputPath.c_str());
    }
    if (master >= 0) ::close(master);
    if (outputRead >= 0) ::close(outputRead);

    // A child killed by signal 11 gives 139.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
                        double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
    // Linux reports ru_maxrss in KiB, so 20480 becomes 20.0.
    result.peakRssMb = double(usage.ru_maxrss) / 1024.0;
    return result;
}
