#pragma once
// The keys of line input, decoded from the bytes a terminal sends: xterm and
// VT220 sequences for the PC's editing keys, control bytes for the Ctrl+letter
// keys, and typed UTF-8 turned into the program's CP437 bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace kudomatic {

enum class KeyCode {
    Character,   // a character to enter; Key::character holds its CP437 byte
    Untypeable,  // a typed character CP437 lacks, or broken UTF-8: the bell
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    Home,
    End,
    WordLeft,     // Ctrl+Left arrow
    WordRight,    // Ctrl+Right arrow
    DeleteToEnd,  // Ctrl+End
    Escape,
    Insert,
    Tab,
    Break,      // Ctrl+C
    ResetMode,  // Ctrl+J: does nothing but switch back to overwrite
    Ignored,    // arrows up and down, function keys, unknown sequences...
};

struct Key {
    KeyCode code = KeyCode::Ignored;
    uint8_t character = 0;
    bool operator==(const Key&) const = default;
};

// The key of one byte on its own: a control byte is its Ctrl+letter key,
// 127 is Backspace, every other byte is the CP437 character of that value.
Key keyOfByte(uint8_t byte);

// The state between the bytes of one key.
struct KeyDecoder {
    enum State { Ground, AfterEscape, InCsi, InSs3, InUtf8 } state = Ground;
    std::string sequence;        // the bytes after ESC so far
    std::string character;       // the bytes of a UTF-8 character begun so far
    size_t characterLength = 0;  // the bytes that character takes
};

// Feeds one byte from a terminal and appends the keys it completes (none while
// a sequence or character is unfinished; two when a lone ESC turns out to be
// followed by a key of its own).
void decodeByte(KeyDecoder& decoder, uint8_t byte, std::vector<Key>& keys);

// True while a lone ESC waits to learn whether a sequence follows; the reader
// then gives the next byte a short time to arrive.
bool awaitsEscapeFollower(const KeyDecoder& decoder);

// No byte followed the lone ESC in time: it was the Esc key.
void decodeTimeOut(KeyDecoder& decoder, std::vector<Key>& keys);

// Redirected input (a script): UTF-8 read as a terminal's typing is, a
// character CP437 has giving its byte and one it lacks Untypeable; bytes
// that do not form UTF-8 are CP437 characters of their own, so that a script
// written in the PC character set reads as before. Each byte below 128 is
// its own key (keyOfByte); the caller handles the line ends.
struct ScriptDecoder {
    std::string held;   // the bytes of a UTF-8 character begun so far
    size_t length = 0;  // the bytes that character takes
};

void decodeScriptByte(ScriptDecoder& decoder, uint8_t byte, std::vector<Key>& keys);

// A line end or the end of the input: a character begun but not finished
// gives its bytes as CP437 characters.
void flushScript(ScriptDecoder& decoder, std::vector<Key>& keys);

}  // namespace kudomatic
