#include "shell/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/run_failure.h"
#include "text/cp437.h"

namespace {

constexpr int64_t frameIntervalNanos = 40'000'000;  // 25 frames a second at most

volatile sig_atomic_t breakRequested = 0;
volatile sig_atomic_t redrawRequested = 0;
volatile sig_atomic_t endSignal = 0;  // SIGTERM or SIGHUP came: the run ends at the next check
Terminal* activeTerminal = nullptr;  // for the signal handlers' emergency restore
const Console* lastShown = nullptr;  // what the last frame showed, to redraw it during a wait

// PC colour number to SGR foreground; backgrounds are the same table + 10.
constexpr int sgrForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

int64_t nowNanos() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void writeAll(Terminal& terminal, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(terminal.outputFd, data, size);
        if (n < 0) {
            if (errno == EINTR && !endSignal) continue;
            return;  // the terminal went away, or nobody reads it and we are to end
        }
        data += n;
        size -= size_t(n);
        terminal.bytesSent += uint64_t(n);
    }
}

void flushPending(Terminal& terminal) {
    writeAll(terminal, terminal.pending.data(), terminal.pending.size());
    terminal.pending.clear();
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

void moveTo(Terminal& t, int row, int column) {
    if (t.shownCursorRow == row && t.shownCursorColumn == column) return;
    t.pending += "\x1b[";
    appendNumber(t.pending, row);
    t.pending += ';';
    appendNumber(t.pending, column);
    t.pending += 'H';
    t.shownCursorRow = row;
    t.shownCursorColumn = column;
}

// Every change of attribute goes out whole, starting from a reset, so the
// terminal never carries anything over from an earlier one.
void useAttribute(Terminal& t, uint8_t attribute) {
    if (t.shownAttribute == attribute) return;
    t.pending += "\x1b[0;";
    if (attribute & 0x80) t.pending += "5;";
    appendNumber(t.pending, sgrForeground[attribute & 15]);
    t.pending += ';';
    appendNumber(t.pending, sgrForeground[(attribute >> 4) & 7] + 10);
    t.pending += 'm';
    t.shownAttribute = attribute;
}

void terminalSize(const Terminal& t, int& rows, int& columns) {
    rows = screenRows;
    columns = screenColumns;
    winsize size{};
    if (ioctl(t.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        if (size.ws_row < rows) rows = size.ws_row;
        if (size.ws_col < columns) columns = size.ws_col;
    }
}

void showCursor(Terminal& t, bool visible, bool insertShape) {
    if (visible) {
        int shape = insertShape ? 2 : 4;  // steady block in insert mode, steady underline otherwise
        if (t.shownCursorShape != shape) {
            t.pending += "\x1b[";
            appendNumber(t.pending, shape);
            t.pending += " q";
            t.shownCursorShape = shape;
        }
    }
    if (t.shownCursorVisible != int(visible)) {
        t.pending += visible ? "\x1b[?25h" : "\x1b[?25l";
        t.shownCursorVisible = visible;
    }
}

void sendFrame(Terminal& t, const Console& console) {
    int rows, columns;
    terminalSize(t, rows, columns);
    if (!t.shownValid || redrawRequested) {
        redrawRequested = 0;
        t.pending += "\x1b[?25l";
        t.shownCursorVisible = 0;
        t.shownAttribute = -1;
        useAttribute(t, 0x07);
        t.pending += "\x1b[H\x1b[2J";
        t.shownCursorRow = 1;
        t.shownCursorColumn = 1;
        for (auto& row : t.shown)
            for (auto& cell : row) cell = Cell{' ', 0x07};
        t.shownValid = true;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const Cell& cell = console.cells[r][c];
            if (cell == t.shown[r][c]) continue;
            moveTo(t, r + 1, c + 1);
            useAttribute(t, cell.attribute);
            appendUtf8(t.pending, cp437ToUnicode(cell.character));
            t.shown[r][c] = cell;
            // After the last column the terminal's own cursor is in a wrap state we do not track.
            if (c + 1 < columns) ++t.shownCursorColumn;
            else t.shownCursorRow = 0;
        }
    }
    if (console.cursorVisible) {
        moveTo(t, console.row < rows ? console.row : rows,
               console.column <= columns ? console.column : columns);
    }
    showCursor(t, console.cursorVisible, console.insertCursor);
    flushPending(t);
    t.lastFrameNanos = nowNanos();
    lastShown = &console;
}

bool applyRawModes(Terminal& t) {
    termios modes = t.savedModes;
    modes.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    modes.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    if (t.lineInput) {
        modes.c_lflag &= ~tcflag_t(ISIG);
    } else {
        // Ctrl+C is the keyboard break at any step; the other signal keys are not ours.
        modes.c_lflag |= ISIG;
        modes.c_cc[VINTR] = 3;
        modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    }
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return tcsetattr(t.inputFd, TCSANOW, &modes) == 0;
}

void onBreak(int) { breakRequested = 1; }

void onRedraw(int) { redrawRequested = 1; }

// A termination request or a hang-up ends the run at the next check, where
// a keyboard break would be noticed, unwinding as a failure does, so that
// the files are left as a failure leaves them; the program then ends by the
// signal. A second termination request while that is under way ends at
// once, but never leaves the terminal in raw mode with its cursor hidden.
// A hang-up may come twice (from the shell, then from the system).
void onEndSignal(int signalNumber) {
    if (endSignal == 0 || signalNumber == SIGHUP) {
        if (endSignal == 0) endSignal = signalNumber;
        return;
    }
    if (activeTerminal) {
        if (activeTerminal->outputIsTerminal) {
            static const char reset[] = "\x1b[0m\x1b[0 q\x1b[?25h";
            (void)!::write(activeTerminal->outputFd, reset, sizeof reset - 1);
        }
        if (activeTerminal->modesSaved)
            tcsetattr(activeTerminal->inputFd, TCSANOW, &activeTerminal->savedModes);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Ctrl+Z: give the terminal back while stopped, take it again on resume and
// redraw in full, as the shell may have drawn over the screen meanwhile.
void onSuspend(int) {
    int saved = errno;
    Terminal* t = activeTerminal;
    if (t && t->outputIsTerminal) {
        static const char reset[] = "\x1b[0m\x1b[0 q\x1b[?25h";
        (void)!::write(t->outputFd, reset, sizeof reset - 1);
    }
    if (t && t->modesSaved) tcsetattr(t->inputFd, TCSANOW, &t->savedModes);
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Resumed.
    signal(SIGTSTP, onSuspend);
    if (t && t->modesSaved) applyRawModes(*t);
    redrawRequested = 1;
    errno = saved;
}

void installSignal(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait is interrupted and looks at the flags
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void startTerminal(Terminal& terminal, int inputFd, int outputFd) {
    terminal.inputFd = inputFd;
    terminal.outputFd = outputFd;
    terminal.inputIsTerminal = isatty(inputFd);
    terminal.outputIsTerminal = isatty(outputFd);
    activeTerminal = &terminal;
    signal(SIGPIPE, SIG_IGN);
    installSignal(SIGINT, onBreak);
    installSignal(SIGTERM, onEndSignal);
    installSignal(SIGHUP, onEndSignal);
    if (terminal.inputIsTerminal && tcgetattr(inputFd, &terminal.savedModes) == 0) {
        terminal.modesSaved = true;
        applyRawModes(terminal);
        installSignal(SIGTSTP, onSuspend);
    }
    if (terminal.outputIsTerminal) installSignal(SIGWINCH, onRedraw);
}

void showNow(Console& console) {
    Terminal* t = console.terminal;
    if (t && t->outputIsTerminal) sendFrame(*t, console);
}

bool frameDue(const Console& console) {
    const Terminal* t = console.terminal;
    if (!t || !t->outputIsTerminal) return false;
    return redrawRequested || nowNanos() - t->lastFrameNanos >= frameIntervalNanos;
}

void showSoon(Console& console) {
    checkKeyboardBreak();
    if (frameDue(console)) sendFrame(*console.terminal, console);
}

void checkKeyboardBreak() {
    if (endSignal) throw EndRequest{endSignal};
    if (breakRequested) {
        breakRequested = 0;
        throw KeyboardBreak{};
    }
}

void endBySignalIfAsked() {
    int signalNumber = endSignal;
    if (signalNumber == 0) return;
    signal(signalNumber, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signalNumber);
}

void restoreTerminalModes(Terminal& terminal) {
    if (terminal.modesSaved) tcsetattr(terminal.inputFd, TCSANOW, &terminal.savedModes);
}

void finishTerminal(Console& console) {
    Terminal* t = console.terminal;
    if (!t) return;
    if (t->outputIsTerminal) {
        console.cursorVisible = false;
        sendFrame(*t, console);
        int rows, columns;
        terminalSize(*t, rows, columns);
        t->shownCursorRow = 0;
        moveTo(*t, console.row < rows ? console.row : rows,
               console.column <= columns ? console.column : columns);
        t->pending += "\x1b[0m";
        if (t->shownCursorShape >= 0) t->pending += "\x1b[0 q";
        t->pending += "\x1b[?25h";
        flushPending(*t);
        // The last screen must be on the terminal before the shell takes over.
        tcdrain(t->outputFd);
    } else {
        std::string text = screenAsText(console);
        writeAll(*t, text.data(), text.size());
    }
    restoreTerminalModes(*t);
    activeTerminal = nullptr;
    lastShown = nullptr;
}

void setLineInput(Terminal& terminal, bool on) {
    terminal.lineInput = on;
    if (terminal.modesSaved) applyRawModes(terminal);
}

int readInputByte(Terminal& terminal, int timeoutMs) {
    // The signals that only raise a flag are held from the last look at the
    // flags until the wait, which lets them in: one that comes in between
    // (a resume or a resize just before we wait) cuts the wait short instead
    // of going unseen until the next key.
    sigset_t flagSignals, open;
    sigemptyset(&flagSignals);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH}) sigaddset(&flagSignals, signalNumber);
    timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1'000'000L};
    for (;;) {
        checkKeyboardBreak();
        pollfd p{terminal.inputFd, POLLIN, 0};
        sigprocmask(SIG_BLOCK, &flagSignals, &open);
        bool flagged = endSignal || breakRequested || (redrawRequested && lastShown && terminal.outputIsTerminal);
        int ready = flagged ? -1 : ppoll(&p, 1, timeoutMs < 0 ? nullptr : &timeout, &open);
        int error = flagged ? EINTR : errno;
        sigprocmask(SIG_SETMASK, &open, nullptr);
        if (ready < 0) {
            if (error != EINTR) return -2;
            // Resumed after Ctrl+Z, or resized: the screen is drawn anew while we wait.
            if (redrawRequested && lastShown && terminal.outputIsTerminal) sendFrame(terminal, *lastShown);
            continue;
        }
        if (ready == 0) return -1;
        unsigned char byte;
        ssize_t n = ::read(terminal.inputFd, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        return -2;
    }
}

void ringBell(Terminal& terminal) {
    if (!terminal.outputIsTerminal) return;
    terminal.pending += '\a';
    flushPending(terminal);
}

std::string screenAsText(const Console& console) {
    std::string text;
    size_t lastNonEmpty = 0;
    for (int r = 0; r < screenRows; ++r) {
        int end = screenColumns;
        while (end > 0 && (console.cells[r][end - 1].character == ' ' ||
                           console.cells[r][end - 1].character == 0))
            --end;
        for (int c = 0; c < end; ++c) appendUtf8(text, cp437ToUnicode(console.cells[r][c].character));
        text += '\n';
        if (end > 0) lastNonEmpty = text.size();
    }
    text.resize(lastNonEmpty);
    return text;
}
