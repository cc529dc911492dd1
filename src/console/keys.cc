/*
 * Turns input bytes into keys, one byte at a time, by two separate routes. Terminal bytes go
 * through decodeByte, a state machine that gathers escape sequences and UTF-8 characters; script
 * bytes go through decodeScriptByte, which knows no escape sequences and falls back to CP437. What
 * is unfinished between two bytes lives in the caller's decoder, and finished keys are appended to
 * the caller's vector. The caller has to report a wait that ran out with decodeTimeOut and a line
 * end or end of input with flushScript, or a key begun stays held back.
 */
#include "console/keys.h"

#include <string_view>

#include "text/cp437.h"

namespace kudomatic {

namespace {

constexpr uint8_t escapeByte = 27;

// Every escape sequence we know, by the bytes after ESC: the xterm forms, the
// VT220 ones, and the few rxvt ones that differ.
struct Sequence {
    std::string_view bytes;
    KeyCode code;
};

// Entries are matched whole, so their order does not matter and "[1~" and "[1;5D" may share a
// beginning. The first byte stays in, which keeps the "[" and "O" forms apart.
constexpr Sequence sequences[] = {
    {"[A", KeyCode::Ignored},
    {"[B", KeyCode::Ignored},
    {"[C", KeyCode::Right},
    {"[D", KeyCode::Left},
    {"OA", KeyCode::Ignored},
    {"OB", KeyCode::Ignored},
    {"OC", KeyCode::Right},
    {"OD", KeyCode::Left},
    {"[H", KeyCode::Home},
    {"[1~", KeyCode::Home},
    {"[7~", KeyCode::Home},
    {"OH", KeyCode::Home},
    {"[F", KeyCode::End},
    {"[4~", KeyCode::End},
    {"[8~", KeyCode::End},
    {"OF", KeyCode::End},
    {"[2~", KeyCode::Insert},
    {"[3~", KeyCode::Delete},
    {"[1;5D", KeyCode::WordLeft},
    {"[1;5C", KeyCode::WordRight},
    {"Od", KeyCode::WordLeft},
    {"Oc", KeyCode::WordRight},
    {"[1;5F", KeyCode::DeleteToEnd},
    {"[4;5~", KeyCode::DeleteToEnd},
    {"[8;5~", KeyCode::DeleteToEnd},
    {"[8^", KeyCode::DeleteToEnd},
    {"[4^", KeyCode::DeleteToEnd},
    {"OM", KeyCode::Enter},
};

KeyCode codeOfSequence(std::string_view bytes) {
    for (const Sequence& s : sequences)
        if (s.bytes == bytes) return s.code;
    return KeyCode::Ignored;  // unknown: swallowed whole
}

// The Ctrl+letter keys, by control byte 0 to 31.
constexpr KeyCode controlKeys[32] = {
    KeyCode::Ignored,      // 0 Ctrl+@
    KeyCode::Character,    // 1 Ctrl+A
    KeyCode::WordLeft,     // 2 Ctrl+B
    KeyCode::Break,        // 3 Ctrl+C
    KeyCode::Character,    // 4 Ctrl+D
    KeyCode::DeleteToEnd,  // 5 Ctrl+E
    KeyCode::WordRight,    // 6 Ctrl+F
    KeyCode::Ignored,      // 7 Ctrl+G
    KeyCode::Backspace,    // 8 Ctrl+H
    KeyCode::Tab,          // 9 Ctrl+I
    KeyCode::ResetMode,    // 10 Ctrl+J
    KeyCode::Home,         // 11 Ctrl+K
    KeyCode::Ignored,      // 12 Ctrl+L
    KeyCode::Enter,        // 13 Ctrl+M
    KeyCode::End,          // 14 Ctrl+N
    KeyCode::Character,    // 15 Ctrl+O
    KeyCode::Character,    // 16 Ctrl+P
    KeyCode::Character,    // 17 Ctrl+Q
    KeyCode::Insert,       // 18 Ctrl+R
    KeyCode::Character,    // 19 Ctrl+S
    KeyCode::Ignored,      // 20 Ctrl+T: no label line offered
    KeyCode::Escape,       // 21 Ctrl+U
    KeyCode::Character,    // 22 Ctrl+V
    KeyCode::Character,    // 23 Ctrl+W
    KeyCode::Character,    // 24 Ctrl+X
    KeyCode::Character,    // 25 Ctrl+Y
    KeyCode::Character,    // 26 Ctrl+Z
    KeyCode::Escape,       // 27 Ctrl+[
    KeyCode::Right,        // 28 Ctrl+Backslash
    KeyCode::Left,         // 29 Ctrl+]
    KeyCode::Ignored,      // 30
    KeyCode::Ignored,      // 31
};

void emit(std::vector<Key>& keys, KeyCode code, uint8_t character = 0) { keys.push_back(Key{code, character}); }

bool isParameterByte(uint8_t b) { return b >= 0x20 && b <= 0x3F; }  // intermediates too
// Control bytes, 127 and bytes from 128 up are neither parameter nor final bytes; they are what
// breaks a sequence off.
bool isFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Takes a byte when nothing is pending. The other states also hand over a byte that broke off
// their own input, and must set Ground first: this function changes the state only when the byte
// begins something longer.
void decodeInGround(KeyDecoder& d, uint8_t byte, std::vector<Key>& keys) {
    if (byte == escapeByte) {
        d.state = KeyDecoder::AfterEscape;
        d.sequence.clear();
    } else if (byte < 0x80) {
        keys.push_back(keyOfByte(byte));
    } else if (size_t length = utf8LengthOf(byte)) {
        d.state = KeyDecoder::InUtf8;
        d.character.assign(1, static_cast<char>(byte));
        d.characterLength = length;
    } else {
        emit(keys, KeyCode::Untypeable);  // a stray continuation or a byte UTF-8 never uses
    }
}

void finishCharacter(KeyDecoder& d, std::vector<Key>& keys) {
    d.state = KeyDecoder::Ground;
    int32_t c = decodeUtf8(d.character);
    // Both malformed UTF-8 and a character CP437 lacks end as -1, so the whole character gives a
    // single Untypeable. For example C3 A9 decodes to U+00E9, which is CP437 byte 130.
    int byte = c >= 0 ? unicodeToCp437(static_cast<char32_t>(c)) : -1;
    if (byte < 0) emit(keys, KeyCode::Untypeable);
    else emit(keys, KeyCode::Character, static_cast<uint8_t>(byte));
}

}  // namespace

Key keyOfByte(uint8_t byte) {
    // 127 has to be caught before the next test, which would take it for a character.
    if (byte == 127) return Key{KeyCode::Backspace, 0};
    if (byte >= 32) return Key{KeyCode::Character, byte};
    KeyCode code = controlKeys[byte];
    // A control byte that counts as a character is entered as itself: 1 gives character 1. Other
    // keys carry 0, because comparing keys compares this field too.
    return Key{code, code == KeyCode::Character ? byte : uint8_t(0)};
}

// For ESC [ D the state goes from Ground to AfterEscape, then to InCsi, and the D brings it back
// to Ground with "[D" looked up as Left.
void decodeByte(KeyDecoder& d, uint8_t byte, std::vector<Key>& keys) {
    switch (d.state) {
        case KeyDecoder::Ground: decodeInGround(d, byte, keys); return;
        case KeyDecoder::AfterEscape:
            if (byte == '[' || byte == 'O') {
                d.state = byte == '[' ? KeyDecoder::InCsi : KeyDecoder::InSs3;
                d.sequence.assign(1, static_cast<char>(byte));
            } else if (byte == escapeByte) {
                // The state stays AfterEscape and the sequence is still empty, so the second ESC
                // waits just as the first did.
                emit(keys, KeyCode::Escape);  // and the second ESC starts afresh
            } else if (byte >= 0x20 && byte <= 0x7E) {
                d.state = KeyDecoder::Ground;  // Alt with a key: swallowed
            } else {
                // A control byte, 127 or a byte from 128 up cannot belong to the ESC, so one byte
                // can complete two keys: ESC and then 13 gives Escape and Enter.
                emit(keys, KeyCode::Escape);
                d.state = KeyDecoder::Ground;
                decodeInGround(d, byte, keys);
            }
            return;
        case KeyDecoder::InCsi:
        case KeyDecoder::InSs3:
            if (isParameterByte(byte)) {
                // A longer one is none of ours; it is still swallowed whole.
                if (d.sequence.size() < 16) d.sequence += static_cast<char>(byte);
            } else if (isFinalByte(byte)) {
                // The final byte is added even when the 16-byte limit is reached. A sequence cut
                // there is 17 bytes long and cannot match the table, whose longest entry has 5.
                d.sequence += static_cast<char>(byte);
                d.state = KeyDecoder::Ground;
                emit(keys, codeOfSequence(d.sequence));
            } else {
                // A sequence broken off by another key: drop what came, take that key.
                d.state = KeyDecoder::Ground;
                decodeInGround(d, byte, keys);
            }
            return;
        case KeyDecoder::InUtf8:
            if ((byte & 0xC0) == 0x80) {
                d.character += static_cast<char>(byte);
                if (d.character.size() == d.characterLength) finishCharacter(d, keys);
            } else {
                emit(keys, KeyCode::Untypeable);  // a character cut short
                d.state = KeyDecoder::Ground;
                decodeInGround(d, byte, keys);
            }
            return;
    }
}

bool awaitsEscapeFollower(const KeyDecoder& d) { return d.state == KeyDecoder::AfterEscape; }

void decodeTimeOut(KeyDecoder& d, std::vector<Key>& keys) {
    // In the other states a time-out does nothing, so a sequence that arrives slowly is not torn
    // apart.
    if (d.state != KeyDecoder::AfterEscape) return;
    d.state = KeyDecoder::Ground;
    emit(keys, KeyCode::Escape);
}

void flushScript(ScriptDecoder& d, std::vector<Key>& keys) {
    for (unsigned char held : d.held) keys.push_back(keyOfByte(held));
    d.held.clear();
    d.length = 0;
}

void decodeScriptByte(ScriptDecoder& d, uint8_t byte, std::vector<Key>& keys) {
    // The held bytes must come out before the new one to keep the input's order. With C3 held, an
    // "x" first gives character 195 and is then looked at afresh, where decodeByte would give
    // Untypeable for the C3.
    if (!d.held.empty() && (byte & 0xC0) != 0x80) flushScript(d, keys);  // cut short: CP437 bytes
    if (d.held.empty()) {
        d.length = utf8LengthOf(byte);
        if (d.length == 0) {
            keys.push_back(keyOfByte(byte));
            return;
        }
    }
    d.held += static_cast<char>(byte);
    if (d.held.size() < d.length) return;
    int32_t c = decodeUtf8(d.held);
    // The right number of bytes can still be invalid UTF-8: E0 80 A9 comes out as the three
    // characters 224, 128 and 169.
    if (c < 0) {
        flushScript(d, keys);
        return;
    }
    d.held.clear();
    d.length = 0;
    int cp437 = unicodeToCp437(static_cast<char32_t>(c));
    // Valid UTF-8 does not fall back to its bytes: a euro sign gives one Untypeable, not three
    // characters.
    if (cp437 < 0) emit(keys, KeyCode::Untypeable);
    else emit(keys, KeyCode::Character, static_cast<uint8_t>(cp437));
}

}  // namespace kudomatic
