// Bytes from a terminal into the key decoder. Two ways: any bytes at all,
// with the Esc time-out at any point (no crash, a bounded state, no more keys
// than bytes, and Left arrow decoded after whatever came before it); and a
// run of keys each sent in one of its known forms, which must come out as
// exactly those keys.
#include <initializer_list>
#include <string>
#include <vector>

#include "console/keys.h"
#include "fuzz_check.h"
#include "text/cp437.h"

using namespace kudomatic;

namespace {

struct KnownKey {
    std::string bytes;
    Key key;
};

std::vector<KnownKey> knownKeys() {
    using enum KeyCode;
    std::vector<KnownKey> keys = {
        {"\x1b[C", {Right, 0}},
        {"\x1bOC", {Right, 0}},
        {"\x1b[D", {Left, 0}},
        {"\x1bOD", {Left, 0}},
        {"\x1b[A", {Ignored, 0}},
        {"\x1bOB", {Ignored, 0}},
        {"\x1b[H", {Home, 0}},
        {"\x1b[1~", {Home, 0}},
        {"\x1b[7~", {Home, 0}},
        {"\x1bOH", {Home, 0}},
        {"\x1b[F", {End, 0}},
        {"\x1b[4~", {End, 0}},
        {"\x1b[8~", {End, 0}},
        {"\x1bOF", {End, 0}},
        {"\x1b[2~", {Insert, 0}},
        {"\x1b[3~", {Delete, 0}},
        {"\x1b[1;5D", {WordLeft, 0}},
        {"\x1b[1;5C", {WordRight, 0}},
        {"\x1b[1;5F", {DeleteToEnd, 0}},
        {"\x1b[4;5~", {DeleteToEnd, 0}},
        {"\x1b[8;5~", {DeleteToEnd, 0}},
        {"\x1b[15~", {Ignored, 0}},
        {"\x1bOP", {Ignored, 0}},
        {"\x1b[1;2A", {Ignored, 0}},
        {"\x1b[200~", {Ignored, 0}},
        {"\x7f", {Backspace, 0}},
        {"\x08", {Backspace, 0}},
        {"\r", {Enter, 0}},
        {"\t", {Tab, 0}},
        {"\x03", {Break, 0}},
        {"\x0a", {ResetMode, 0}},
        {"\x1b", {Escape, 0}},  // a lone ESC: the time-out follows it
    };
    // Ctrl+letters that enter their control character.
    for (uint8_t c : std::initializer_list<uint8_t>{1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26})
        keys.push_back({std::string(1, char(c)), {Character, c}});
    for (int c = 32; c < 127; ++c) keys.push_back({std::string(1, char(c)), {Character, uint8_t(c)}});
    // Typed UTF-8 of every glyph above 127, and characters CP437 lacks.
    for (int c = 128; c < 256; ++c) {
        std::string utf8;
        appendUtf8(utf8, cp437ToUnicode(uint8_t(c)));
        keys.push_back({utf8, {Character, uint8_t(c)}});
    }
    for (char32_t lacking : {U'\u20ac', U'\u0100', U'\U0001F600', U'\u01ff'})
        if (unicodeToCp437(lacking) < 0) {
            std::string utf8;
            appendUtf8(utf8, lacking);
            keys.push_back({utf8, {Untypeable, 0}});
        }
    return keys;
}

// The bytes as a terminal sends them; at the n-th point where a lone ESC waits
// for a follower, bit n of the mask says whether its time runs out first.
void anyBytes(std::string_view bytes, uint64_t timeOutMask) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    int waits = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (awaitsEscapeFollower(decoder) && ((timeOutMask >> (waits++ % 64)) & 1)) decodeTimeOut(decoder, keys);
        decodeByte(decoder, uint8_t(bytes[i]), keys);
        REQUIRE(decoder.sequence.size() <= 32);
        REQUIRE(keys.size() <= i + 1);
    }
    // Whatever was left unfinished, the next key still comes through.
    if (awaitsEscapeFollower(decoder)) decodeTimeOut(decoder, keys);
    keys.clear();
    for (char c : std::string("\x1b[D")) decodeByte(decoder, uint8_t(c), keys);
    REQUIRE(!keys.empty() && keys.back() == (Key{KeyCode::Left, 0}));
    REQUIRE(decoder.state == KeyDecoder::Ground);
}

// Each byte picks a key of the table, sent in its own form.
void knownForms(std::string_view picks) {
    static const std::vector<KnownKey> table = knownKeys();
    KeyDecoder decoder;
    std::vector<Key> keys, expected;
    for (char pick : picks) {
        const KnownKey& known = table[uint8_t(pick) % table.size()];
        expected.push_back(known.key);
        for (char c : known.bytes) decodeByte(decoder, uint8_t(c), keys);
        if (awaitsEscapeFollower(decoder)) decodeTimeOut(decoder, keys);
        REQUIRE(decoder.state == KeyDecoder::Ground);
    }
    REQUIRE(keys == expected);
}

}  // namespace

// The last byte chooses the way; for any bytes, the eight before it are the
// time-out mask and the bytes before those go to the decoder in their order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view input = textOf(data, size - 1);
    if (data[size - 1] & 1) {
        uint64_t mask = 0;
        for (size_t i = 0; i < 8 && i < input.size(); ++i)
            mask |= uint64_t(uint8_t(input[input.size() - 1 - i])) << (8 * i);
        anyBytes(input.substr(0, input.size() > 8 ? input.size() - 8 : 0), mask);
    } else {
        knownForms(input);
    }
    return 0;
}
