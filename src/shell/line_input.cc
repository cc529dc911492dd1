#include "shell/line_input.h"

#include <vector>

#include "shell/keys.h"
#include "shell/line_editor.h"
#include "shell/run_failure.h"
#include "shell/terminal.h"
#include "text/parse_number.h"

namespace {

// How long a lone ESC waits for the rest of a sequence before it is the Esc key.
constexpr int escapeWaitMs = 50;

// Redirected input ends a line with CR, LF or CR LF; the LF of a CR LF may
// only arrive when the next line is read.
bool lineEndedWithCarriageReturn = false;

// Keys that the terminal would turn into signals arrive as bytes, and the
// cursor shows, only while a line is read, however the reading ends.
struct LineInputMode {
    Console& console;
    explicit LineInputMode(Console& c) : console(c) {
        if (console.terminal) setLineInput(*console.terminal, true);
    }
    ~LineInputMode() {
        console.cursorVisible = false;
        console.insertCursor = false;
        if (console.terminal) setLineInput(*console.terminal, false);
    }
    LineInputMode(const LineInputMode&) = delete;
    LineInputMode& operator=(const LineInputMode&) = delete;
};

// The keys of one byte of redirected input: each byte is a typed character,
// CR, LF and CR LF end the line.
void decodeRedirectedByte(uint8_t byte, std::vector<Key>& keys) {
    bool afterCarriageReturn = lineEndedWithCarriageReturn;
    lineEndedWithCarriageReturn = false;
    if (byte == '\n') {
        if (!afterCarriageReturn) keys.push_back(Key{KeyCode::Enter, 0});
    } else if (byte == '\r') {
        lineEndedWithCarriageReturn = true;
        keys.push_back(Key{KeyCode::Enter, 0});
    } else {
        keys.push_back(keyOfByte(byte));
    }
}

std::string readEditedLine(Console& console, const LineRequest& request) {
    LineInputMode mode(console);
    Terminal* terminal = console.terminal;
    bool fromTerminal = terminal && terminal->inputIsTerminal;
    LineEditor editor = startEditing(console);
    editor.fieldLineText = request.fieldLineText;
    drawLine(editor, console);
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (;;) {
        console.cursorVisible = true;
        console.insertCursor = editor.insertMode;
        showNow(console);
        int timeoutMs = fromTerminal && awaitsEscapeFollower(decoder) ? escapeWaitMs : -1;
        int byte = terminal ? readInputByte(*terminal, timeoutMs) : -2;
        if (byte == -2) {
            lineEndedWithCarriageReturn = false;
            fail("Input ended before " + std::string(request.awaited));
        }
        keys.clear();
        if (byte == -1)
            decodeTimeOut(decoder, keys);
        else if (fromTerminal)
            decodeByte(decoder, static_cast<uint8_t>(byte), keys);
        else
            decodeRedirectedByte(static_cast<uint8_t>(byte), keys);
        for (const Key& key : keys) {
            switch (applyKey(editor, key)) {
                case KeyEffect::Edited:
                    break;
                case KeyEffect::Refused:
                    if (terminal) ringBell(*terminal);
                    break;
                case KeyEffect::Break:
                    drawLine(editor, console);
                    throw KeyboardBreak{};
                case KeyEffect::Finished:
                    drawLine(editor, console);
                    return editor.line;
            }
        }
        drawLine(editor, console);
    }
}

}  // namespace

std::string readLine(Console& console, const LineRequest& request) {
    return readEditedLine(console, request);
}

int16_t readInteger(Console& console, const LineRequest& request) {
    for (;;) {
        // The mark is written character by character: it may wrap, it is never moved.
        writeCharacter(console, '?');
        writeCharacter(console, ' ');
        ParsedNumber number = parseNumber(readEditedLine(console, request));
        if (number.outcome == ParsedNumber::Ok && number.restIsBlank) return number.value;
        if (number.outcome != ParsedNumber::Ok) {
            lineBreak(console);
            printText(console, number.outcome == ParsedNumber::Overflow ? "Overflow" : "Type mismatch");
        }
        lineBreak(console);
        printText(console, "Redo from start");
        lineBreak(console);
    }
}
