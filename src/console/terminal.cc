#include "console/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/end_signal.h"
#include "base/monotonic_clock.h"
#include "base/run_failure.h"
#include "console/signals.h"
#include "text/cp437.h"

namespace kudomatic {

namespace {

constexpr int64_t frameIntervalNanos = 40'000'000;  // 25 frames a second at most

Terminal* activeTerminal = nullptr;  // for the signal handlers' emergency restore
const Console* lastShown = nullptr;  // what the last frame showed, to redraw it during a wait

// PC colour number to SGR foreground; backgrounds are the same table + 10.
constexpr int sgrForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// Writes what it can of the bytes to the screen. Not the files' writeAll
// (files/system_file.h): a write blocked on a terminal that nobody reads
// gives up once a signal asked the run to end, so that the run still ends,
// and a failed one is noted for the end instead of raised mid-frame.
void writeToScreen(Terminal& terminal, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(terminal.outputFd, data, size);
        if (n < 0) {
            if (errno == EINTR && !endSignalNoted()) continue;
            // The terminal went away, the disk is full, nobody reads the pipe,
            // or we are to end: what is left of this output is lost.
            if (terminal.state.writeError == 0) terminal.state.writeError = errno;
            return;
        }
        data += n;
        size -= size_t(n);
        terminal.state.bytesSent += uint64_t(n);
    }
}

void flushPending(Terminal& terminal) {
    writeToScreen(terminal, terminal.state.pending, terminal.state.pendingSize);
    terminal.state.pendingSize = 0;
}

void send(Terminal& t, std::string_view bytes) {
    if (t.state.pendingSize + bytes.size() > sizeof t.state.pending) flushPending(t);
    if (bytes.size() > sizeof t.state.pending) return writeToScreen(t, bytes.data(), bytes.size());
    std::memcpy(t.state.pending + t.state.pendingSize, bytes.data(), bytes.size());
    t.state.pendingSize += bytes.size();
}

void send(Terminal& t, char byte) { send(t, std::string_view(&byte, 1)); }

void sendNumber(Terminal& t, int n) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    send(t, std::string_view(digits, size_t(end - digits)));
}

// A character's UTF-8 bytes, without the help of memory of our own.
void sendGlyph(Terminal& t, char32_t c) {
    char bytes[4];
    send(t, std::string_view(bytes, encodeUtf8(c, bytes)));
}

void moveTo(Terminal& t, int row, int column) {
    if (t.state.shownCursorRow == row && t.state.shownCursorColumn == column) return;
    send(t, "\x1b[");
    sendNumber(t, row);
    send(t, ';');
    sendNumber(t, column);
    send(t, 'H');
    t.state.shownCursorRow = row;
    t.state.shownCursorColumn = column;
}

// Every change of attribute goes out whole, starting from a reset, so the
// terminal never carries anything over from an earlier one.
void useAttribute(Terminal& t, uint8_t attribute) {
    if (t.state.shownAttribute == attribute) return;
    send(t, "\x1b[0;");
    if (attribute & 0x80) send(t, "5;");
    sendNumber(t, sgrForeground[attribute & 15]);
    send(t, ';');
    sendNumber(t, sgrForeground[(attribute >> 4) & 7] + 10);
    send(t, 'm');
    t.state.shownAttribute = attribute;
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
        if (t.state.shownCursorShape != shape) {
            send(t, "\x1b[");
            sendNumber(t, shape);
            send(t, " q");
            t.state.shownCursorShape = shape;
        }
    }
    if (t.state.shownCursorVisible != int(visible)) {
        send(t, visible ? "\x1b[?25h" : "\x1b[?25l");
        t.state.shownCursorVisible = visible;
    }
}

void sendFrame(Terminal& t, const Console& console) {
    int rows, columns;
    terminalSize(t, rows, columns);
    if (!t.state.shownValid || redrawPending()) {
        clearRedraw();
        send(t, "\x1b[?25l");
        t.state.shownCursorVisible = 0;
        t.state.shownAttribute = -1;
        useAttribute(t, 0x07);
        send(t, "\x1b[H\x1b[2J");
        t.state.shownCursorRow = 1;
        t.state.shownCursorColumn = 1;
        for (auto& row : t.state.shown)
            for (auto& cell : row) cell = Cell{' ', 0x07};
        t.state.shownValid = true;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const Cell& cell = console.cells[r][c];
            if (cell == t.state.shown[r][c]) continue;
            moveTo(t, r + 1, c + 1);
            useAttribute(t, cell.attribute);
            sendGlyph(t, cp437ToUnicode(cell.character));
            t.state.shown[r][c] = cell;
            // After the last column the terminal's own cursor is in a wrap state we do not track.
            if (c + 1 < columns) ++t.state.shownCursorColumn;
            else t.state.shownCursorRow = 0;
        }
    }
    if (console.cursorVisible) {
        moveTo(t, console.row < rows ? console.row : rows, console.column <= columns ? console.column : columns);
    }
    showCursor(t, console.cursorVisible, console.insertCursor);
    flushPending(t);
    t.state.lastFrameNanos = monotonicNanos();
    lastShown = &console;
}

bool applyRawModes(Terminal& t) {
    termios modes = t.state.savedModes;
    modes.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    modes.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    if (t.state.lineInput) {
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

// Colours, cursor shape and cursor as the shell expects them, and the modes
// as found; only calls that are safe in a signal handler.
void resetTerminalNow(Terminal* t) {
    if (!t) return;
    if (t->outputIsTerminal) {
        static const char reset[] = "\x1b[0m\x1b[0 q\x1b[?25h";
        (void)!::write(t->outputFd, reset, sizeof reset - 1);
    }
    if (t->state.modesSaved) tcsetattr(t->inputFd, TCSANOW, &t->state.savedModes);
}

// Resumed after Ctrl+Z, or resized: the screen is drawn anew while we wait.
void redrawIfAsked(Terminal& terminal) {
    if (!redrawPending()) return;
    if (terminal.outputIsTerminal && lastShown) sendFrame(terminal, *lastShown);
    else clearRedraw();
}

// Whether showSoon would send a frame now: lets a busy loop draw its rows
// into the model only when a frame will show them.
bool frameDue(const Console& console) {
    const Terminal* t = console.terminal;
    if (!t || !t->outputIsTerminal) return false;
    return redrawPending() || monotonicNanos() - t->state.lastFrameNanos >= frameIntervalNanos;
}

// Takes the keyboard over again after a stop. Safe in a signal handler.
void takeTerminalAgain() {
    Terminal* t = activeTerminal;
    if (t && t->state.modesSaved) applyRawModes(*t);
}

}  // namespace

void startTerminal(Terminal& terminal, int inputFd, int outputFd) {
    terminal.inputFd = inputFd;
    terminal.outputFd = outputFd;
    terminal.inputIsTerminal = isatty(inputFd);
    terminal.outputIsTerminal = isatty(outputFd);
    activeTerminal = &terminal;
    if (terminal.inputIsTerminal && tcgetattr(inputFd, &terminal.state.savedModes) == 0)
        terminal.state.modesSaved = true;
    // Before the modes change: a signal from here on finds them saved.
    takeOverSignals(terminal.inputIsTerminal, terminal.outputIsTerminal, {giveTerminalBack, takeTerminalAgain});
    if (terminal.state.modesSaved) applyRawModes(terminal);
}

void showNow(Console& console) {
    Terminal* t = console.terminal;
    if (t && t->outputIsTerminal) sendFrame(*t, console);
}

void showSoon(Console& console) {
    checkBreakOrEnd();
    if (frameDue(console)) sendFrame(*console.terminal, console);
}

bool frameDueNow(Console& console) {
    checkBreakOrEnd();
    return frameDue(console);
}

void waitUnbroken(Terminal& terminal, int ms) {
    int64_t deadline = monotonicNanos() + int64_t(ms) * 1'000'000;
    for (;;) {
        checkEndSignal();
        clearKeyboardBreak();  // a Ctrl+C now goes with the keys that the delay lets pass
        redrawIfAsked(terminal);
        int64_t left = deadline - monotonicNanos();
        if (left <= 0) return;
        waitForInputOrSignal(-1, int((left + 999'999) / 1'000'000));
    }
}

void waitForAnyKey(Terminal& terminal) {
    for (;;) {
        checkEndSignal();
        if (keyboardBreakPending()) {
            clearKeyboardBreak();  // Ctrl+C that the system took for SIGINT: the key all the same
            return;
        }
        redrawIfAsked(terminal);
        int ready = waitForInputOrSignal(terminal.inputFd, -1);
        if (ready < 0 && errno == EINTR) continue;
        unsigned char byte;
        ssize_t n = ready > 0 ? ::read(terminal.inputFd, &byte, 1) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the input ended or failed: no key will come
        break;
    }
    // The rest of its bytes follow at once.
    for (;;) {
        clearKeyboardBreak();
        checkEndSignal();
        redrawIfAsked(terminal);
        int ready = waitForInputOrSignal(terminal.inputFd, 30);
        if (ready < 0 && errno == EINTR) continue;
        unsigned char byte;
        if (ready <= 0 || ::read(terminal.inputFd, &byte, 1) <= 0) return;
    }
}

void giveTerminalBack() { resetTerminalNow(activeTerminal); }

int finishTerminal(Console& console) {
    Terminal* t = console.terminal;
    if (!t) return 0;
    if (t->outputIsTerminal) {
        console.cursorVisible = false;
        sendFrame(*t, console);
        int rows, columns;
        terminalSize(*t, rows, columns);
        t->state.shownCursorRow = 0;
        moveTo(*t, console.row < rows ? console.row : rows, console.column <= columns ? console.column : columns);
        send(*t, "\x1b[0m");
        if (t->state.shownCursorShape >= 0) send(*t, "\x1b[0 q");
        send(*t, "\x1b[?25h");
        flushPending(*t);
        // The last screen must be on the terminal before the shell takes over.
        tcdrain(t->outputFd);
    } else {
        // Row by row through the fixed buffer: no memory needed here either.
        for (int r = 0, rows = rowsWithText(console); r < rows; ++r) {
            for (int c = 0, end = rowTextEnd(console, r + 1); c < end; ++c)
                sendGlyph(*t, cp437ToUnicode(console.cells[r][c].character));
            send(*t, '\n');
        }
        flushPending(*t);
    }
    // The run is over: a Ctrl+\ typed as the keys go back to the shell's
    // modes must not turn its end into a core dump.
    ignoreQuitFromNowOn();
    if (t->state.modesSaved) tcsetattr(t->inputFd, TCSANOW, &t->state.savedModes);
    activeTerminal = nullptr;
    lastShown = nullptr;
    return t->outputIsTerminal ? 0 : t->state.writeError;
}

void setLineInput(Terminal& terminal, bool on) {
    terminal.state.lineInput = on;
    if (terminal.state.modesSaved) applyRawModes(terminal);
}

int readInputByte(Terminal& terminal, int timeoutMs) {
    for (;;) {
        checkBreakOrEnd();
        redrawIfAsked(terminal);
        int ready = waitForInputOrSignal(terminal.inputFd, timeoutMs);
        if (ready < 0) {
            if (errno != EINTR) return -2;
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
    send(terminal, '\a');
    flushPending(terminal);
}

}  // namespace kudomatic
