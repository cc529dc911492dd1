#include "harness/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineIn(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Rounded up: 0 only once the deadline has passed, so that a wait of 1 ms
// waits and a loop of short waits lasts as long as it says.
int msLeft(Clock::time_point deadline) {
    // 0.2 ms left gives 1, and 3.5 ms past the deadline gives -3, returned as 0. A negative number
    // must not reach poll, which would then wait without limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Reads what the program has sent, waiting at most timeoutMs for the first bytes.
void readOutput(ProgramRun& run, int timeoutMs) {
    if (run.outputEnded) return;
    pollfd ready{run.master.get(), POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(run.master.get(), buffer, sizeof buffer);
        if (n > 0) {
            feedScreen(run.screen, std::string_view(buffer, size_t(n)));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            run.outputEnded = true;  // EIO: nothing holds the far end any more
            return;
        }
    }
}

// Sleeps until the program sends output or ends, at most timeoutMs, and
// reads what it sent; the caller reaps. Without a pidfd (pidfd_open missing,
// as under some emulators) nothing wakes the sleep at the end: it is cut
// short so that the caller asks waitpid again soon.
void waitOnProgram(ProgramRun& run, int timeoutMs) {
    pollfd ready[2];
    nfds_t count = 0;
    if (!run.outputEnded) ready[count++] = {run.master.get(), POLLIN, 0};
    if (!run.exited && run.pidfd.isOpen()) ready[count++] = {run.pidfd.get(), POLLIN, 0};
    if (!run.exited && !run.pidfd.isOpen()) timeoutMs = std::min(timeoutMs, 10);
    if (count > 0) poll(ready, count, timeoutMs);
    readOutput(run, 0);
}

// A descriptor that becomes readable when the process ends, or -1.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));  // close-on-exec already
#else
    (void)pid;
    return -1;
#endif
}

// write(2) to a pipe whose reader may be gone: EPIPE without the SIGPIPE
// that would end the test, and any SIGPIPE of the test's own left as it is.
ssize_t writeWithoutSigpipe(int fd, std::string_view bytes) {
    sigset_t pipeSignal, before, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigpending(&pending);
    bool alreadyPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    ssize_t n = write(fd, bytes.data(), bytes.size());
    int writeError = errno;
    if (n < 0 && writeError == EPIPE && !alreadyPending) {
        timespec now{};  // ours, raised by this write: taken before it is unblocked
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = writeError;
    return n;
}

// Collects the exit status once. With WNOHANG a running program leaves everything unchanged, while
// flags of 0 block until it ends. The pid test matters because waitpid takes -1 as any child.
void reap(ProgramRun& run, int flags) {
    int status = 0;
    if (run.pid <= 0 || run.exited || waitpid(run.pid, &status, flags) != run.pid) return;
    run.exited = true;
    // As a shell counts: exit 7 gives 7, SIGTERM (15) gives 143. Only killedBySignal tells that
    // from a plain exit 143.
    run.exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    run.killedBySignal = WIFSIGNALED(status);
}

// A file that cannot be opened gives an empty string, which the callers take as no answer.
std::string procFile(pid_t pid, const char* name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Whether the process sleeps in a system call that waits for input, as /proc
// shows it: its state S, and the call's number first in its syscall file.
bool sleepsWaitingForInput(pid_t pid) {
    std::string call = procFile(pid, "syscall");
    // A process blocked outside a system call shows -1, so the minus sign is turned away here as
    // well.
    if (call.empty() || !isdigit(static_cast<unsigned char>(call[0]))) return false;  // "running" or none
    long number = std::stol(call);
    bool waitsForInput = number == SYS_read || number == SYS_ppoll || number == SYS_pselect6;
#ifdef SYS_poll
    // Some architectures have no poll or select call of their own; there the C library uses ppoll
    // and pselect6.
    waitsForInput = waitsForInput || number == SYS_poll;
#endif
#ifdef SYS_select
    waitsForInput = waitsForInput || number == SYS_select;
#endif
#ifdef SYS_ppoll_time64  // 32-bit systems with 64-bit times
    waitsForInput = waitsForInput || number == SYS_ppoll_time64 || number == SYS_pselect6_time64;
#endif
    std::string stat = procFile(pid, "stat");
    // The name stands in parentheses and may itself hold a ')': in "12 (a) b) S 1" only the last
    // one is followed by the state.
    size_t nameEnd = stat.rfind(')');
    return waitsForInput && nameEnd != std::string::npos && stat.compare(nameEnd, 3, ") S") == 0;
}

// Every byte the process has read so far, from any file; -1 when /proc
// does not say (the process has ended).
long long bytesReadBy(pid_t pid) {
    // rchar counts what read calls returned, from terminals and pipes too. "rchar: 4292" gives
    // 4292, the 7 skipping the label.
    std::string io = procFile(pid, "io");
    size_t at = io.find("rchar: ");
    return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

std::vector<std::string> environmentFor(const RunOptions& options) {
    std::vector<std::string> environment = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"};
    for (const std::string& setting : options.extraEnvironment) {
        std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(environment, [&](const std::string& s) { return s.starts_with(name); });
        environment.push_back(setting);
    }
    return environment;
}

// The pointers lead into the strings, which must outlive them unchanged; execve needs the null at
// the end.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Plain write, because stdio buffers copied by fork should not be touched in the child. It reaches
// the terminal or the error file, whichever is descriptor 2.
void say(const char* text) {
    ssize_t ignored = write(2, text, strlen(text));
    (void)ignored;
}

// In the child: the terminal becomes its controlling terminal and its
// standard input, output and error are as asked, then the program.
[[noreturn]] void becomeProgram(int slave, int input, int output, int errors, const std::string& directory, char** argv,
                                char** environment) {
    // Must come first: only a session leader can take a controlling terminal. It also makes a
    // process group numbered as the pid, which kill(-pid) relies on.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    // Copies made by dup2 lose close-on-exec, so 0, 1 and 2 survive execve while the O_CLOEXEC
    // originals vanish.
    dup2(input, 0);
    dup2(output, 1);
    dup2(errors, 2);
    // openpty sets no close-on-exec on the slave, so the spare copy is closed by hand.
    if (slave > 2) close(slave);
    // Ignored signals and the signal mask survive execve; without this the program could inherit
    // the SIGPIPE setting made in startProgram.
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // After the redirections, so that the message goes where standard error was sent. A relative
    // program path is therefore looked up from the new directory.
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
        say("harness: cannot enter the working directory\r\n");
        // _exit skips the exit handlers and buffered output that the child copied from the test.
        _exit(126);
    }
    execve(argv[0], argv, environment);
    say("harness: cannot start the program\r\n");
    _exit(127);
}

// Every byte in the file, read from its start whatever its offset.
std::string wholeFile(int fd) {
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, off_t(bytes.size()))) > 0;) bytes.append(buffer, size_t(n));
    return bytes;
}

// Call it right after the failing call, while errno still holds. With both flags set the waits end
// at once, and waitForExit returns the initial exitStatus of -1.
void failStart(ProgramRun& run, const char* what) {
    ADD_FAILURE() << "harness: " << what << ": " << strerror(errno);
    run.exited = run.outputEnded = true;
}

}  // namespace

// The descriptors close after this, as members (see the header): our end of
// the terminal never hangs up a program still running.
ProgramRun::~ProgramRun() {
    if (pid > 0 && !exited) {
        kill(-pid, SIGKILL);
        reap(*this, 0);
    }
}

RunOptions kudomaticIn(const std::string& directory, std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    options.directory = directory;
    return options;
}

termios freshTerminalModes() {
    // Control characters not named below stay 0, which Linux takes as disabled.
    termios modes{};
    modes.c_iflag = ICRNL | IXON | IMAXBEL | IUTF8;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_cflag = CS8 | CREAD;
    modes.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
    modes.c_cc[VINTR] = 0x03;
    modes.c_cc[VQUIT] = 0x1c;
    modes.c_cc[VERASE] = 0x7f;
    modes.c_cc[VKILL] = 0x15;
    modes.c_cc[VEOF] = 0x04;
    modes.c_cc[VSTART] = 0x11;
    modes.c_cc[VSTOP] = 0x13;
    modes.c_cc[VSUSP] = 0x1a;
    modes.c_cc[VREPRINT] = 0x12;
    modes.c_cc[VDISCARD] = 0x0f;
    modes.c_cc[VWERASE] = 0x17;
    modes.c_cc[VLNEXT] = 0x16;
    // Once a program leaves line mode, a read waits for at least one byte and has no timer.
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    cfsetispeed(&modes, B38400);
    cfsetospeed(&modes, B38400);
    return modes;
}

void startProgram(ProgramRun& run, const RunOptions& options) {
    openScreen(run.screen, options.rows, options.columns);
    feedScreen(run.screen, options.earlierOutput);
    run.screen.received.clear();
    termios modes = freshTerminalModes();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // The child's own ends, closed here however the start goes; ours are in run.
    kudomatic::Descriptor slave, childInput, childOutput;
    int ours = -1, theirs = -1;
    if (openpty(&ours, &theirs, nullptr, &modes, &size) != 0) return failStart(run, "openpty");
    run.master.reset(ours);
    slave.reset(theirs);
    fcntl(run.master.get(), F_SETFD, FD_CLOEXEC);
    fcntl(run.master.get(), F_SETFL, O_NONBLOCK);
    run.modesBefore = currentModes(run);

    int input = slave.get(), output = slave.get();
    if (options.input == Input::nullDevice) {
        childInput.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
        input = childInput.get();
        if (input < 0) return failStart(run, "open /dev/null");
    }
    if (options.input == Input::pipe) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return failStart(run, "pipe");
        childInput.reset(ends[0]);
        input = childInput.get();
        run.inputPipe.reset(ends[1]);
        fcntl(run.inputPipe.get(), F_SETFL, O_NONBLOCK);
    }
    if (options.output == Output::file && !options.outputPath.empty()) {
        run.outputFile.reset(open(options.outputPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        output = run.outputFile.get();
        if (output < 0) return failStart(run, "open the output file");
    } else if (options.output == Output::file) {
        char name[] = "/tmp/kudomatic-stdout-XXXXXX";
        run.outputFile.reset(mkostemp(name, O_CLOEXEC));
        output = run.outputFile.get();
        if (output < 0) return failStart(run, "mkostemp");
        unlink(name);
    }
    if (options.output == Output::closedPipe) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return failStart(run, "pipe");
        kudomatic::Descriptor(ends[0]).reset();  // nobody reads it: closed at once
        childOutput.reset(ends[1]);
        output = childOutput.get();
    }
    int errors = slave.get();
    if (options.errors == Output::file && !options.errorsPath.empty()) {
        run.errorFile.reset(open(options.errorsPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        errors = run.errorFile.get();
        if (errors < 0) return failStart(run, "open the error file");
    } else if (options.errors == Output::file) {
        char name[] = "/tmp/kudomatic-stderr-XXXXXX";
        run.errorFile.reset(mkostemp(name, O_CLOEXEC));
        errors = run.errorFile.get();
        if (errors < 0) return failStart(run, "mkostemp");
        unlink(name);
    }

    std::vector<std::string> args = {options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<std::string> environment = environmentFor(options);
    std::vector<char*> argv = pointersTo(args), envp = pointersTo(environment);

    run.pid = fork();
    if (run.pid == 0) becomeProgram(slave.get(), input, output, errors, options.directory, argv.data(), envp.data());
    if (run.pid < 0) return failStart(run, "fork");
    run.pidfd.reset(openPidfd(run.pid));
}

void sendKeys(ProgramRun& run, std::string_view bytes) {
    // To the pipe while it is open; once closeInput has closed it, to the terminal.
    bool toPipe = run.inputPipe.isOpen();
    int fd = toPipe ? run.inputPipe.get() : run.master.get();
    auto deadline = deadlineIn(patientMs);
    while (!bytes.empty()) {
        ssize_t n = toPipe ? writeWithoutSigpipe(fd, bytes) : write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(size_t(n));
        } else if (n < 0 && errno == EAGAIN && msLeft(deadline) > 0) {
            readOutput(run, 10);  // the program may be waiting for us to read before it reads
        } else if (!(n < 0 && errno == EINTR)) {
            ADD_FAILURE() << "harness: cannot send keys: " << strerror(errno);
            return;
        }
    }
}

void closeInput(ProgramRun& run) { run.inputPipe.reset(); }

bool waitForText(ProgramRun& run, int row, int column, std::string_view text, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    // The condition is tested before outputEnded, so text from the final batch still counts.
    while (!hasText(run.screen, row, column, text)) {
        if (run.outputEnded || msLeft(deadline) == 0) return false;
        readOutput(run, msLeft(deadline));
    }
    return true;
}

bool waitForCursor(ProgramRun& run, int row, int column, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    // A 0 switches its half of the test off: row 3, column 0 waits for row 3 alone.
    while ((row != 0 && cursorRow(run.screen) != row) || (column != 0 && cursorColumn(run.screen) != column)) {
        if (run.outputEnded || msLeft(deadline) == 0) return false;
        readOutput(run, msLeft(deadline));
    }
    return true;
}

bool waitForCursorVisible(ProgramRun& run, bool visible, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    while (run.screen.cursorVisible != visible) {
        if (run.outputEnded || msLeft(deadline) == 0) return false;
        readOutput(run, msLeft(deadline));
    }
    return true;
}

bool waitForModesChanged(ProgramRun& run, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    // Compared as text, so a change in any flag, speed or control character counts.
    while (modesText(currentModes(run)) == modesText(run.modesBefore)) {
        if (run.outputEnded || msLeft(deadline) == 0) return false;
        readOutput(run, std::min(msLeft(deadline), 5));  // a change of modes sends nothing
    }
    return true;
}

bool waitForInputSleep(ProgramRun& run, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    while (!sleepsWaitingForInput(run.pid)) {
        if (!stillRunning(run) || msLeft(deadline) == 0) return false;
        // Its going to sleep wakes nothing; only /proc shows it, looked at every ms.
        // Meanwhile it may be waiting for us to read its output.
        waitOnProgram(run, std::min(msLeft(deadline), 1));
    }
    return stillRunning(run);
}

bool typeAndWaitUntilRead(ProgramRun& run, std::string_view keys, int timeoutMs) {
    long long readBefore = bytesReadBy(run.pid);
    if (readBefore < 0) return false;
    sendKeys(run, keys);
    long long readAfter = readBefore + static_cast<long long>(keys.size());
    auto deadline = deadlineIn(timeoutMs);
    // Read every key, then asleep: it sleeps after the last of them.
    while (bytesReadBy(run.pid) < readAfter || !sleepsWaitingForInput(run.pid)) {
        if (!stillRunning(run) || msLeft(deadline) == 0) return false;
        waitOnProgram(run, std::min(msLeft(deadline), 1));
    }
    return stillRunning(run);
}

void readOutputFor(ProgramRun& run, int ms) {
    // readOutput returns after the first batch, so the loop is what fills the whole time; it stops
    // early when the output ends.
    auto deadline = deadlineIn(ms);
    while (!run.outputEnded && msLeft(deadline) > 0) readOutput(run, msLeft(deadline));
}

void readWaitingOutput(ProgramRun& run) { readOutput(run, 0); }

int waitForExit(ProgramRun& run, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    while (!(run.exited && run.outputEnded)) {
        if (msLeft(deadline) == 0) {
            ADD_FAILURE() << "the program did not end within " << timeoutMs << " ms; its screen:\n"
                          << screenText(run.screen);
            kill(-run.pid, SIGKILL);
            reap(run, 0);
            run.exitStatus = -1;
            return -1;
        }
        waitOnProgram(run, msLeft(deadline));
        reap(run, WNOHANG);
    }
    if (run.master.isOpen()) run.modesAfter = currentModes(run);
    return run.exitStatus;
}

void waitForAllToEnd(const std::vector<ProgramRun*>& runs, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    for (;;) {
        std::vector<pollfd> ready;
        for (ProgramRun* run : runs) {
            reap(*run, WNOHANG);
            if (!run->outputEnded) ready.push_back({run->master.get(), POLLIN, 0});
            if (!run->exited) ready.push_back({run->pidfd.isOpen() ? run->pidfd.get() : -1, POLLIN, 0});
        }
        if (ready.empty() || msLeft(deadline) == 0) return;
        poll(ready.data(), ready.size(), std::min(msLeft(deadline), 10));
        for (ProgramRun* run : runs) readOutput(*run, 0);
    }
}

int pressKeyUntilExit(ProgramRun& run, std::string_view key, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    while (stillRunning(run) && msLeft(deadline) > 0) {
        sendKeys(run, key);
        readOutputFor(run, std::min(msLeft(deadline), 300));
    }
    // At least 1 ms, since waitForExit fails at once when no time is left.
    return waitForExit(run, std::max(msLeft(deadline), 1));
}

bool stillRunning(ProgramRun& run) {
    // Collects the status on the way, so a program that has just ended is not taken for a running
    // one.
    reap(run, WNOHANG);
    return !run.exited;
}

size_t bytesFromProgram(const ProgramRun& run) { return run.screen.received.size(); }

std::string redirectedOutput(const ProgramRun& run) { return wholeFile(run.outputFile.get()); }

std::string redirectedErrors(const ProgramRun& run) { return wholeFile(run.errorFile.get()); }

termios currentModes(const ProgramRun& run) {
    termios modes{};
    if (tcgetattr(run.master.get(), &modes) != 0) ADD_FAILURE() << "harness: tcgetattr: " << strerror(errno);
    return modes;
}

std::string modesText(const termios& modes) {
    char text[128];
    snprintf(text, sizeof text, "iflag %#o oflag %#o cflag %#o lflag %#o speed %u/%u cc", modes.c_iflag, modes.c_oflag,
             modes.c_cflag, modes.c_lflag, unsigned(cfgetispeed(&modes)), unsigned(cfgetospeed(&modes)));
    std::string result = text;
    for (cc_t c : modes.c_cc) result += " " + std::to_string(c);
    return result;
}

void resize(ProgramRun& run, int rows, int columns) {
    resizeScreen(run.screen, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (ioctl(run.master.get(), TIOCSWINSZ, &size) != 0) ADD_FAILURE() << "harness: TIOCSWINSZ: " << strerror(errno);
}

void sendSignal(ProgramRun& run, int signal) {
    // Goes to the program alone, unlike a typed Ctrl-C, which reaches the whole foreground group.
    if (kill(run.pid, signal) != 0) ADD_FAILURE() << "harness: kill: " << strerror(errno);
}

std::string emulatorOfPrograms() {
    static const std::string emulator = [] {
        // An emulator shows a program its own executable as the program's,
        // but another process's as what really runs: the emulator.
        pid_t child = fork();
        if (child == 0) {
            pause();
            _exit(0);
        }
        if (child < 0) return std::string();
        auto target = [](const std::string& link) {
            char path[4096];
            ssize_t n = readlink(link.c_str(), path, sizeof path);
            return n > 0 ? std::string(path, size_t(n)) : std::string();
        };
        std::string ours = target("/proc/self/exe"), childs = target("/proc/" + std::to_string(child) + "/exe");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return childs == ours ? std::string() : childs;
    }();
    return emulator;
}
