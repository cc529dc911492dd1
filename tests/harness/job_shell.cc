/*
 * Puts a small job-control shell between the test and the program: startJob forks the shell onto a
 * fresh pseudo-terminal, and the shell forks the program into its own process group. Two pipes
 * join test and shell: one brings the job's process id as a line of text and later a byte for a
 * stop, the other carries the byte that continues it. So startJob comes first, then
 * waitForJobStopped and continueJob in turn.
 */
#include "harness/job_shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

void say(int fd, const char* text) {
    ssize_t ignored = write(fd, text, strlen(text));
    (void)ignored;
}

// Ignored signals and the blocked mask survive both fork and execve, so the job calls this again
// to shed what the shell ignores.
void defaultSignals() {
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The shell: starts the job, and stops and continues it as told, until it ends.
[[noreturn]] void beShell(int slave, int fromShell, int toShell, const RunOptions& options, char** argv,
                          char** environment) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    defaultSignals();
    // As an interactive shell: its own terminal stops and Ctrl+C are not for it.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Holds the job back until it has the foreground; run earlier, it could be stopped for reading
    // the terminal from the background.
    int go[2];
    if (pipe(go) != 0) _exit(125);
    pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        char byte;
        if (read(go[0], &byte, 1) != 1) _exit(125);
        int input = options.input == Input::nullDevice ? open("/dev/null", O_RDONLY) : slave;
        dup2(input, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        close(go[0]);
        close(go[1]);
        close(fromShell);
        close(toShell);
        defaultSignals();
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        execve(argv[0], argv, environment);
        _exit(127);
    }
    // Made on both sides of the fork, so that the group exists before tcsetpgrp names it,
    // whichever process runs first.
    setpgid(job, job);
    tcsetpgrp(slave, job);
    say(go[1], "g");
    say(fromShell, std::to_string(job).append("\n").c_str());
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) != job) _exit(125);
        if (WIFSTOPPED(status)) {
            // The shell is in a background group at this moment: were SIGTTOU not ignored, this
            // call would stop it.
            tcsetpgrp(slave, getpgrp());
            say(slave, "\r\n[1]+  Stopped                 kudomatic\r\n$ ");
            say(fromShell, "s");
            char byte;
            if (read(toShell, &byte, 1) != 1) _exit(125);
            say(slave, "fg\r\nkudomatic\r\n");
            // Foreground before SIGCONT: woken first, the job could touch the terminal from the
            // background and stop again.
            tcsetpgrp(slave, job);
            kill(-job, SIGCONT);
            continue;
        }
        if (WIFSIGNALED(status)) {
            // The shell ignores SIGINT and SIGQUIT, so the default must be back before it can die
            // as the job did: a job ended by SIGINT (2) gives the run an exit status of 128 + 2 =
            // 130.
            signal(WTERMSIG(status), SIG_DFL);
            kill(getpid(), WTERMSIG(status));
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Job::~Job() {
    if (programPid > 0) kill(-programPid, SIGKILL);
}

void startJob(ProgramRun& run, Job& job, const RunOptions& options) {
    openScreen(run.screen, options.rows, options.columns);
    termios modes = freshTerminalModes();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    int ours = -1, theirs = -1;
    ASSERT_EQ(openpty(&ours, &theirs, nullptr, &modes, &size), 0) << std::strerror(errno);
    run.master.reset(ours);
    kudomatic::Descriptor slave(theirs);
    fcntl(run.master.get(), F_SETFD, FD_CLOEXEC);
    fcntl(run.master.get(), F_SETFL, O_NONBLOCK);
    run.modesBefore = currentModes(run);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    kudomatic::Descriptor fromShellRead(ends[0]), fromShellWrite(ends[1]);
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    kudomatic::Descriptor toShellRead(ends[0]), toShellWrite(ends[1]);

    std::vector<std::string> args = {options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<std::string> environment = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"};
    std::vector<char*> argv = pointersTo(args), envp = pointersTo(environment);
    run.pid = fork();
    if (run.pid == 0) {
        // beShell never returns, so no destructor closes these. A shell holding its own copy of
        // the write end would never see the test close it.
        fromShellRead.reset();
        toShellWrite.reset();
        beShell(slave.get(), fromShellWrite.get(), toShellRead.get(), options, argv.data(), envp.data());
    }
    ASSERT_GT(run.pid, 0) << std::strerror(errno);
    // Our copies of the shell's ends closed, so that its end shows: the read
    // below ends, and so does the terminal's output.
    slave.reset();
    fromShellWrite.reset();
    toShellRead.reset();
    job.fromShell = std::move(fromShellRead);
    job.toShell = std::move(toShellWrite);
    // The shell's first word is the job's process id.
    std::string pid;
    // Byte by byte, so that a stop byte right behind the newline stays in the pipe for
    // waitForJobStopped.
    for (char c; read(job.fromShell.get(), &c, 1) == 1 && c != '\n';) pid += c;
    ASSERT_FALSE(pid.empty()) << "the shell did not start the job";
    job.programPid = std::stoi(pid);
    fcntl(job.fromShell.get(), F_SETFL, O_NONBLOCK);
}

bool waitForJobStopped(ProgramRun& run, Job& job, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        char byte;
        if (read(job.fromShell.get(), &byte, 1) == 1) {
            readOutputFor(run, 50);  // what the shell wrote
            return true;
        }
        readOutputFor(run, 10);
    }
    return false;
}

void continueJob(ProgramRun& run, Job& job) {
    (void)run;
    // One byte is used up per stop; one sent early would wait in the pipe and continue the next
    // stop at once.
    ASSERT_EQ(write(job.toShell.get(), "c", 1), 1);
}
