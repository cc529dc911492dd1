#include "console/line_input.h"

#include <vector>

#include "base/run_failure.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/terminal.h"
#include "files/missing_file.h"
#include "text/cp437.h"
#include "text/field_line_writer.h"
#include "text/parse_number.h"

namespace kudomatic {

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

// The keys of one byte of redirected input: UTF-8 or CP437 characters as
// the script decoder reads them, and CR, LF and CR LF ending the line.
void decodeRedirectedByte(ScriptDecoder& decoder, uint8_t byte, std::vector<Key>& keys) {
    bool afterCarriageReturn = lineEndedWithCarriageReturn;
    lineEndedWithCarriageReturn = false;
    if (byte == '\n' || byte == '\r') {
        flushScript(decoder, keys);
        lineEndedWithCarriageReturn = byte == '\r';
        if (byte == '\r' || !afterCarriageReturn) keys.push_back(Key{KeyCode::Enter, 0});
    } else {
        decodeScriptByte(decoder, byte, keys);
    }
}

// Why a key was not taken, for the cause of a refused script line.
std::string refusalOf(const Key& key, const LineEditor& editor) {
    if (key.code == KeyCode::Untypeable) return "holds a character that the PC character set lacks";
    if (key.code == KeyCode::Character && editor.fieldLineText && fieldLineCannotCarry(key.character)) {
        uint8_t c = key.character;
        std::string what;
        if (c == '"') {
            what = "a double quote";
        } else if (c == 0) {
            what = "a NUL byte";
        } else {
            if (c == 26) what = "a Ctrl+Z";
            else appendUtf8(what, cp437ToUnicode(c));  // ◙ or ♪
            what += " (byte " + std::to_string(c) + ")";
        }
        return "holds " + what + ", which kudomat.cfg cannot carry";
    }
    return "is longer than " + std::to_string(longestLine) + " characters";
}

// Why a path written the DOS way is not taken, shown where the request
// leaves room; the cursor and the colours of the line stay as they were.
void showDosPathReason(Console& console, const LineRequest& request) {
    const int row = console.row, column = console.column;
    const Colour foreground = console.foreground, background = console.background;
    std::string reason = dosPathText;
    reason[0] = 'A';
    printLineAt(console, Colour::lightRed, request.reasonRow, request.reasonColumn, reason);
    console.row = row;
    console.column = column;
    setColor(console, foreground, background);
}

struct EditedLine {
    std::string line;   // CP437, as edited
    std::string given;  // from redirected input: the line's bytes as the script gave them
};

// A script line is named in full up to this many bytes, a longer one cut.
constexpr size_t longestGiven = 300;

std::string causeFor(const LineRequest& request, const std::string& given, const std::string& refusal) {
    std::string shown = given.size() > longestGiven ? given.substr(0, longestGiven) + "..." : given;
    return std::string(request.answerName) + ", \"" + scriptTextToUtf8(shown) + "\", " + refusal;
}

EditedLine readEditedLine(Console& console, const LineRequest& request) {
    LineInputMode mode(console);
    Terminal* terminal = console.terminal;
    bool fromTerminal = terminal && terminal->inputIsTerminal;
    LineEditor editor = startEditing(console);
    editor.fieldLineText = request.fieldLineText;
    drawLine(editor, console);
    KeyDecoder decoder;
    ScriptDecoder scriptDecoder;
    std::string given;
    std::string refusal;  // a script's line once a key of it was not taken
    std::vector<Key> keys;
    for (;;) {
        console.cursorVisible = true;
        console.insertCursor = editor.insertMode;
        showNow(console);
        int timeoutMs = fromTerminal && awaitsEscapeFollower(decoder) ? escapeWaitMs : -1;
        int byte = terminal ? readInputByte(*terminal, timeoutMs) : -2;
        if (byte == -2) {
            lineEndedWithCarriageReturn = false;
            if (!refusal.empty()) fail(causeFor(request, given, refusal));
            fail("Input ended before " + std::string(request.awaited));
        }
        keys.clear();
        if (byte == -1) {
            decodeTimeOut(decoder, keys);
        } else if (fromTerminal) {
            decodeByte(decoder, static_cast<uint8_t>(byte), keys);
        } else {
            decodeRedirectedByte(scriptDecoder, static_cast<uint8_t>(byte), keys);
            if (byte != '\r' && byte != '\n' && given.size() <= longestGiven) given += static_cast<char>(byte);
        }
        for (const Key& key : keys) {
            // The rest of a refused script line is only read, to be named whole.
            if (!refusal.empty()) {
                if (key.code == KeyCode::Enter) fail(causeFor(request, given, refusal));
                if (key.code != KeyCode::Break) continue;
            }
            if (key.code == KeyCode::Enter && request.linuxPath && isDosPath(editor.line)) {
                if (!fromTerminal) fail(causeFor(request, given, std::string("is ") + dosPathText));
                if (terminal) ringBell(*terminal);
                showDosPathReason(console, request);
                continue;
            }
            switch (applyKey(editor, key)) {
                case KeyEffect::Edited: break;
                case KeyEffect::Refused:
                    if (!fromTerminal) refusal = refusalOf(key, editor);
                    if (terminal) ringBell(*terminal);
                    break;
                case KeyEffect::Break: drawLine(editor, console); throw KeyboardBreak{};
                case KeyEffect::Finished: drawLine(editor, console); return EditedLine{editor.line, given};
            }
        }
        drawLine(editor, console);
    }
}

}  // namespace

std::string readLine(Console& console, const LineRequest& request) { return readEditedLine(console, request).line; }

int16_t readInteger(Console& console, const LineRequest& request) {
    for (;;) {
        // The mark is written character by character: it may wrap, it is never moved.
        writeCharacter(console, '?');
        writeCharacter(console, ' ');
        EditedLine answer = readEditedLine(console, request);
        ParsedNumber number = parseNumber(answer.line);
        if (number.outcome == ParsedNumber::Ok && number.restIsBlank) return number.value;
        bool fromTerminal = console.terminal && console.terminal->inputIsTerminal;
        if (!fromTerminal) fail(causeFor(request, answer.given, numberFault(number)));
        if (number.outcome != ParsedNumber::Ok) {
            lineBreak(console);
            printText(console, number.outcome == ParsedNumber::Overflow ? "Overflow" : "Type mismatch");
        }
        lineBreak(console);
        printText(console, "Redo from start");
        lineBreak(console);
    }
}

}  // namespace kudomatic
