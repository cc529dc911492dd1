#include "console/terminal_keeper.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "base/run_failure.h"
#include "base/standard_error.h"
#include "console/signals.h"

namespace kudomatic {

namespace {

volatile sig_atomic_t switchedRun = 0;

// Sent by a process (kill, cron, systemd), not by the terminal, which
// signals the run's process group itself: the run gets it too.
void passOn(int signalNumber, siginfo_t* info, void*) {
    if (info->si_code <= 0 && switchedRun > 0) ::kill(pid_t(switchedRun), signalNumber);
}

// What the keeper does with a signal: passed on, ignored, or left as it is
// (faults, which end the keeper alone, and those it needs: SIGCHLD, SIGCONT).
enum class Keeping { passOn, ignore, leave };

Keeping keepingOf(int signalNumber) {
    switch (signalNumber) {
        case SIGKILL:
        case SIGSTOP:
        case SIGCHLD:
        case SIGCONT:
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
        case SIGTRAP:
        case SIGSYS:
        case SIGABRT: return Keeping::leave;
        // The terminal's stop keys and a tcsetattr from the background must not stop the keeper.
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGWINCH:
        case SIGURG:
        case SIGPIPE: return Keeping::ignore;
        default: return Keeping::passOn;
    }
}

void keepSignals() {
    for (int n = 1; n < NSIG; ++n) {
        struct sigaction now {};
        if (sigaction(n, nullptr, &now) != 0) continue;  // a number the C library keeps for itself
        Keeping keeping = keepingOf(n);
        if (keeping == Keeping::leave) {
            signal(n, SIG_DFL);
            continue;
        }
        struct sigaction wanted {};
        sigemptyset(&wanted.sa_mask);
        wanted.sa_handler = SIG_IGN;
        // A signal ignored when the program started stays ignored, in the run and here.
        if (keeping == Keeping::passOn && now.sa_handler != SIG_IGN) {
            wanted.sa_flags = SA_SIGINFO | SA_RESTART;
            wanted.sa_sigaction = passOn;
        }
        sigaction(n, &wanted, nullptr);
    }
}

// Ends the keeper as the run ended; a signal that dumps core writes no core
// of root's here.
[[noreturn]] void endBy(int signalNumber) {
    struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
    signal(signalNumber, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::kill(::getpid(), signalNumber);
    _exit(128 + signalNumber);
}

// A stop the run did not make itself (SIGSTOP, SIGTTIN…) left the terminal
// raw: root's shell gets it back while stopped, and the run its own modes
// and a redrawn screen once it goes on. Its own stop (SIGTSTP) gives the
// terminal back and takes it again by itself.
void stopWith(pid_t run, int stopSignal, int keyboard) {
    termios runs{};
    bool taken = stopSignal != SIGTSTP && keyboard >= 0 && tcgetattr(keyboard, &runs) == 0;
    if (stopSignal != SIGTSTP) giveTerminalBack();
    ::kill(::getpid(), SIGSTOP);
    if (taken) tcsetattr(keyboard, TCSANOW, &runs);
    ::kill(run, SIGCONT);
    // The shell wrote on the screen meanwhile: drawn anew, as after a resize.
    if (stopSignal != SIGTSTP) ::kill(run, SIGWINCH);
}

[[noreturn]] void watchOver(pid_t run, int keyboard) {
    for (;;) {
        int status = 0;
        if (::waitpid(run, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            giveTerminalBack();
            _exit(1);
        }
        if (WIFSTOPPED(status)) {
            stopWith(run, WSTOPSIG(status), keyboard);
            continue;
        }
        // An exit came through the run's own end, which gave the terminal back.
        if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
        giveTerminalBack();
        // Every other end the run says itself; SIGKILL leaves it no word.
        if (WTERMSIG(status) == SIGKILL && !isatty(2)) tellStandardError(endSignalText(SIGKILL));
        endBy(WTERMSIG(status));
    }
}

}  // namespace

void keepTerminalForSwitchedRun(const Terminal& terminal) {
    if (!terminal.inputIsTerminal && !terminal.outputIsTerminal) return;
    // No signal is lost between the fork and the keeper's table.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    pid_t run = ::fork();
    if (run < 0) {
        int error = errno;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        failWithError("Cannot start the run that takes the rights of the working directory's owner", error);
    }
    if (run == 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    switchedRun = run;
    keepSignals();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    watchOver(run, terminal.inputIsTerminal ? terminal.inputFd : -1);
}

}  // namespace kudomatic
