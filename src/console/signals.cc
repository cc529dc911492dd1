#include "console/signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/end_signal.h"
#include "base/pending_removals.h"
#include "base/standard_error.h"

namespace kudomatic {

namespace {

enum class OnSignal {
    keyboardBreak,  // Ctrl+C outside line input: "*Break*"
    endRun,         // unwinds as a failure does, then ends the program by the signal
    fault,          // cannot unwind: the terminal and the temporaries now, then the default action
    fileLimit,      // our own write past the file-size limit: the write fails (EFBIG) and says so;
                    // sent by someone else, it ends the run as endRun
    stop,           // Ctrl+Z: the terminal given back while stopped, taken again on resume
    redraw,         // the window's size changed
    ignore,         // a closed output pipe: the write fails, and the run goes on to its bulletins
    leftAlone,      // the system's own way is right (ignored, stops, or goes on)
    cannotCatch,    // no handler can ever see it
};

struct SignalRow {
    int first, last;  // a range, for the real-time signals
    OnSignal action;
    const char* endText;  // for standard error when it ends the run
};

// Every signal there is, and what the program does with it.
const SignalRow signalTable[] = {
    {SIGHUP, SIGHUP, OnSignal::endRun, "Ended by SIGHUP"},  // the terminal went away
    {SIGINT, SIGINT, OnSignal::keyboardBreak, "Broken off by a keyboard break (Ctrl+C)"},
    {SIGQUIT, SIGQUIT, OnSignal::endRun, "Ended by SIGQUIT"},  // sent: Ctrl+\ is no key of ours
    {SIGILL, SIGILL, OnSignal::fault, "Ended by SIGILL"},
    {SIGTRAP, SIGTRAP, OnSignal::fault, "Ended by SIGTRAP"},
    {SIGABRT, SIGABRT, OnSignal::fault, "Ended by SIGABRT"},
    {SIGBUS, SIGBUS, OnSignal::fault, "Ended by SIGBUS"},
    {SIGFPE, SIGFPE, OnSignal::fault, "Ended by SIGFPE"},
    {SIGKILL, SIGKILL, OnSignal::cannotCatch, "Ended by SIGKILL"},
    {SIGUSR1, SIGUSR1, OnSignal::endRun, "Ended by SIGUSR1"},
    {SIGSEGV, SIGSEGV, OnSignal::fault, "Ended by SIGSEGV"},
    {SIGUSR2, SIGUSR2, OnSignal::endRun, "Ended by SIGUSR2"},
    {SIGPIPE, SIGPIPE, OnSignal::ignore, "Ended by SIGPIPE"},
    {SIGALRM, SIGALRM, OnSignal::endRun, "Ended by SIGALRM"},
    {SIGTERM, SIGTERM, OnSignal::endRun, "Ended by SIGTERM"},
    {SIGSTKFLT, SIGSTKFLT, OnSignal::endRun, "Ended by SIGSTKFLT"},
    {SIGCHLD, SIGCHLD, OnSignal::leftAlone, nullptr},
    {SIGCONT, SIGCONT, OnSignal::leftAlone, nullptr},  // the stop's handler takes the terminal again
    {SIGSTOP, SIGSTOP, OnSignal::cannotCatch, nullptr},
    {SIGTSTP, SIGTSTP, OnSignal::stop, nullptr},
    {SIGTTIN, SIGTTOU, OnSignal::leftAlone, nullptr},  // a background run that reaches for the terminal stops
    {SIGURG, SIGURG, OnSignal::leftAlone, nullptr},
    {SIGXCPU, SIGXCPU, OnSignal::endRun, "Ended by SIGXCPU (the CPU time limit)"},
    {SIGXFSZ, SIGXFSZ, OnSignal::fileLimit, "Ended by SIGXFSZ"},
    {SIGVTALRM, SIGVTALRM, OnSignal::endRun, "Ended by SIGVTALRM"},
    {SIGPROF, SIGPROF, OnSignal::endRun, "Ended by SIGPROF"},
    {SIGWINCH, SIGWINCH, OnSignal::redraw, nullptr},
    {SIGPOLL, SIGPOLL, OnSignal::endRun, "Ended by SIGPOLL"},
    {SIGPWR, SIGPWR, OnSignal::endRun, "Ended by SIGPWR"},
    {SIGSYS, SIGSYS, OnSignal::fault, "Ended by SIGSYS"},
    // The C library keeps the first few real-time signals for itself.
    {SIGRTMIN, SIGRTMAX, OnSignal::endRun, "Ended by a real-time signal"},
};

const SignalRow* rowOf(int signalNumber) {
    for (const SignalRow& row : signalTable)
        if (signalNumber >= row.first && signalNumber <= row.last) return &row;
    return nullptr;
}

volatile sig_atomic_t redrawRequested = 0;
bool breakIgnoredAtStart = false;  // then only a Ctrl+C typed at the terminal is the break
bool errorsAreTerminal = true;
bool redrawOnResume = false;  // the screen is a terminal, which the shell may draw over while stopped

void nothingToRestore() {}
SignalRestore restore{nothingToRestore, nothingToRestore};
struct sigaction faultActionBefore[NSIG];  // a sanitizer's handler, say, to pass a real fault on to

// Room for a fault's handler when the fault is that the stack ran out.
alignas(16) char faultStack[64 * 1024];

bool sentByAProcess(const siginfo_t* info) { return info && info->si_code <= 0; }

void tellStandardErrorNow(const char* text) {
    if (errorsAreTerminal || !text) return;
    tellStandardError(text);
}

// Ends the program now by the signal's default action; from a handler.
[[noreturn]] void dieBy(int signalNumber) {
    signal(signalNumber, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);  // a signal whose default does not end the program
}

void onBreak(int, siginfo_t* info, void*) {
    // With SIGINT ignored at the start only the terminal's own Ctrl+C counts.
    if (breakIgnoredAtStart && (!info || info->si_code != SI_KERNEL)) return;
    noteKeyboardBreak();
}

void onRedraw(int) { redrawRequested = 1; }

// The run ends at the next check, where a keyboard break would be noticed,
// unwinding as a failure does. A second request while that is under way
// ends at once, but never leaves the terminal in raw mode with its cursor
// hidden, nor a temporary file. A hang-up may come twice (from the shell,
// then from the system).
void onEndSignal(int signalNumber, siginfo_t* info, void*) {
    int saved = errno;
    // A write of ours past the file-size limit fails with EFBIG and says so itself.
    if (signalNumber == SIGXFSZ && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
    if (endSignalNoted() == 0) {
        noteEndSignal(signalNumber);
        errno = saved;
        return;
    }
    if (signalNumber == SIGHUP) return;
    restore.giveBack();
    removePendingFilesNow();
    tellStandardErrorNow(rowOf(signalNumber)->endText);
    dieBy(signalNumber);
}

// Nothing here may need memory or a lock: the program may be anywhere.
void onFault(int signalNumber, siginfo_t* info, void*) {
    restore.giveBack();
    removePendingFilesNow();
    tellStandardErrorNow(rowOf(signalNumber)->endText);
    const struct sigaction& before = faultActionBefore[signalNumber];
    bool recurs = signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGILL || signalNumber == SIGFPE;
    if (recurs && !sentByAProcess(info) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        // The fault comes again as the handler returns, to the handler that
        // was there before (a sanitizer's report).
        sigaction(signalNumber, &before, nullptr);
        return;
    }
    dieBy(signalNumber);
}

// Ctrl+Z: give the terminal back while stopped, take it again on resume and
// redraw in full, as the shell may have drawn over the screen meanwhile.
// While the terminal has the shell's modes, Ctrl+\ would end the program
// with a core dump; the stop is not for that. (Where no shell watches the
// program, the system lets it go on at once, and keys typed meanwhile meet
// those modes.)
void onStop(int) {
    int saved = errno;
    struct sigaction ignore {
    }, quit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGQUIT, &ignore, &quit);
    restore.giveBack();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Resumed. Taken again as at the start: without SA_RESTART, so that a
    // wait is interrupted by the next one too.
    struct sigaction again {};
    again.sa_handler = onStop;
    sigemptyset(&again.sa_mask);
    sigaction(SIGTSTP, &again, nullptr);
    restore.takeAgain();
    sigaction(SIGQUIT, &quit, nullptr);
    if (redrawOnResume) redrawRequested = 1;
    errno = saved;
}

bool ignoredNow(int signalNumber) {
    struct sigaction now {};
    return sigaction(signalNumber, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
}

// No SA_RESTART: a wait is interrupted and looks at the flags.
void install(int signalNumber, void (*handler)(int, siginfo_t*, void*), int flags = 0,
             struct sigaction* before = nullptr) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | flags;
    sigaction(signalNumber, &action, before);
}

void install(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void addSignalsThatEndAWait(sigset_t& set) {
    for (const SignalRow& row : signalTable) {
        bool endsAWait = row.action == OnSignal::keyboardBreak || row.action == OnSignal::endRun ||
                         row.action == OnSignal::fileLimit || row.action == OnSignal::stop ||
                         row.action == OnSignal::redraw;
        for (int n = row.first; endsAWait && n <= row.last; ++n) sigaddset(&set, n);
    }
}

}  // namespace

void takeOverSignals(bool keyboardIsTerminal, bool screenIsTerminal, SignalRestore restoreAtEnds) {
    // Before any handler is in place: each may call them at once.
    restore = restoreAtEnds;
    redrawOnResume = screenIsTerminal;
    errorsAreTerminal = isatty(2);
    stack_t stack{};
    stack.ss_sp = faultStack;
    stack.ss_size = sizeof faultStack;
    bool haveStack = sigaltstack(&stack, nullptr) == 0;
    for (const SignalRow& row : signalTable) {
        for (int n = row.first; n <= row.last; ++n) {
            switch (row.action) {
                case OnSignal::keyboardBreak:
                    breakIgnoredAtStart = ignoredNow(n);
                    if (!breakIgnoredAtStart || keyboardIsTerminal) install(n, onBreak);
                    break;
                case OnSignal::endRun:
                case OnSignal::fileLimit:
                    // nohup, or a job a script started in the background: it stays so.
                    if (!ignoredNow(n)) install(n, onEndSignal);
                    break;
                case OnSignal::fault: install(n, onFault, haveStack ? SA_ONSTACK : 0, &faultActionBefore[n]); break;
                case OnSignal::stop:
                    if (keyboardIsTerminal || screenIsTerminal) install(n, onStop);
                    break;
                case OnSignal::redraw:
                    if (screenIsTerminal) install(n, onRedraw);
                    break;
                case OnSignal::ignore: signal(n, SIG_IGN); break;
                case OnSignal::leftAlone:
                case OnSignal::cannotCatch: break;
            }
        }
    }
}

bool redrawPending() { return redrawRequested != 0; }

void clearRedraw() { redrawRequested = 0; }

int waitForInputOrSignal(int fd, int timeoutMs) {
    sigset_t blocked, old;
    sigemptyset(&blocked);
    addSignalsThatEndAWait(blocked);
    sigprocmask(SIG_BLOCK, &blocked, &old);
    int result = -1;
    if (endSignalNoted() || keyboardBreakPending() || redrawPending()) {
        errno = EINTR;
    } else {
        pollfd p{fd, POLLIN, 0};
        timespec time{timeoutMs / 1000, (timeoutMs % 1000) * 1'000'000L};
        result = ppoll(&p, fd >= 0 ? 1 : 0, timeoutMs >= 0 ? &time : nullptr, &old);
    }
    int saved = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return result;
}

const char* endSignalText(int signalNumber) {
    const SignalRow* row = rowOf(signalNumber);
    return row && row->endText ? row->endText : "Ended by a signal";
}

void endBySignalIfAsked() {
    int signalNumber = endSignalNoted();
    if (signalNumber == 0) return;
    removePendingFilesNow();
    dieBy(signalNumber);
}

void ignoreQuitFromNowOn() { signal(SIGQUIT, SIG_IGN); }

}  // namespace kudomatic
