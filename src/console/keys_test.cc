/*
 * Feeds byte strings to the terminal decoder and compares the keys that come out. Whole strings go
 * through decodeAll, which uses a fresh decoder, plays the reader's time-out and drops ignored
 * keys; tests about timing or about ignored keys call decodeByte themselves. Key lists are
 * compared as text made by describe, so a failure shows both lists.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kudomatic {

namespace {

// The keys a burst of terminal bytes gives, ignored ones left out; a lone ESC
// at the end waits, as a real reader would, until the time-out says it is Esc.
std::vector<Key> decodeAll(std::string_view bytes, bool thenTimeOut = true) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (unsigned char b : bytes) decodeByte(decoder, b, keys);
    // Only a lone ESC at the very end is still waiting here; an unfinished sequence or character
    // gives nothing.
    if (thenTimeOut && awaitsEscapeFollower(decoder)) decodeTimeOut(decoder, keys);
    std::vector<Key> kept;
    for (const Key& k : keys)
        if (k.code != KeyCode::Ignored) kept.push_back(k);
    return kept;
}

Key code(KeyCode c) { return Key{c, 0}; }
Key character(uint8_t c) { return Key{KeyCode::Character, c}; }

// Each key becomes its code number and its character byte: Enter is "(2,0)" and the character a is
// "(0,97)".
std::string describe(const std::vector<Key>& keys) {
    std::string text;
    for (const Key& k : keys) text += "(" + std::to_string(int(k.code)) + "," + std::to_string(k.character) + ")";
    return text;
}

TEST(Keys, EditingKeysInTheirXtermAndVt220Forms) {
    struct Case {
        const char* bytes;
        KeyCode code;
    };
    const Case cases[] = {
        {"\x1b[C", KeyCode::Right},          {"\x1bOC", KeyCode::Right},          {"\x1b[D", KeyCode::Left},
        {"\x1bOD", KeyCode::Left},           {"\x1b[H", KeyCode::Home},           {"\x1b[1~", KeyCode::Home},
        {"\x1b[7~", KeyCode::Home},          {"\x1bOH", KeyCode::Home},           {"\x1b[F", KeyCode::End},
        {"\x1b[4~", KeyCode::End},           {"\x1b[8~", KeyCode::End},           {"\x1bOF", KeyCode::End},
        {"\x1b[2~", KeyCode::Insert},        {"\x1b[3~", KeyCode::Delete},        {"\x1b[1;5D", KeyCode::WordLeft},
        {"\x1b[1;5C", KeyCode::WordRight},   {"\x1b[1;5F", KeyCode::DeleteToEnd}, {"\x1b[4;5~", KeyCode::DeleteToEnd},
        {"\x1b[8;5~", KeyCode::DeleteToEnd}, {"\x1bOM", KeyCode::Enter},
    };
    for (const Case& c : cases) {
        std::vector<Key> keys = decodeAll(c.bytes);
        // The count is asserted first because keys[0] does not exist when a sequence is wrongly
        // ignored. The message skips the first byte, so no raw ESC reaches the terminal that shows
        // it.
        ASSERT_EQ(keys.size(), 1u) << "sequence ESC" << (c.bytes + 1) << ": " << describe(keys);
        EXPECT_EQ(keys[0], code(c.code)) << "sequence ESC" << (c.bytes + 1);
    }
}

// If a sequence were taken to end too early, its remaining bytes would show up as characters
// before the "a". The last one is longer than the decoder stores, so it also checks that the
// surplus is swallowed up to the final D.
TEST(Keys, ArrowsUpAndDownFunctionKeysAndUnknownSequencesAreSwallowedWhole) {
    // Each is followed by "a": only the "a" may come out, nothing of the sequence.
    for (const char* bytes : {"\x1b[A", "\x1b[B", "\x1bOA", "\x1bOB", "\x1bOP", "\x1b[15~", "\x1b[24;5~", "\x1b[1;2D",
                              "\x1b[1;3C", "\x1b[200~", "\x1b[?1;2c", "\x1b[5;10R", "\x1bx", "\x1b!",
                              "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20D"}) {
        std::vector<Key> keys = decodeAll(std::string(bytes) + "a");
        EXPECT_EQ(describe(keys), describe({character('a')})) << "sequence ESC" << (bytes + 1);
    }
}

TEST(Keys, LoneEscapeIsEscOnlyWhenNothingFollowsInTime) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    decodeByte(decoder, 27, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(awaitsEscapeFollower(decoder));
    decodeTimeOut(decoder, keys);
    EXPECT_EQ(describe(keys), describe({code(KeyCode::Escape)}));
    EXPECT_FALSE(awaitsEscapeFollower(decoder));

    // Within a sequence there is no time-out: the rest may come late.
    keys.clear();
    // The same decoder is used again, which also shows that the time-out left it ready for a new
    // key.
    decodeByte(decoder, 27, keys);
    decodeByte(decoder, '[', keys);
    EXPECT_FALSE(awaitsEscapeFollower(decoder));
    // This time-out must change nothing: the sequence goes on, and the D still completes it as
    // Left.
    decodeTimeOut(decoder, keys);
    decodeByte(decoder, 'D', keys);
    EXPECT_EQ(describe(keys), describe({code(KeyCode::Left)}));
}

TEST(Keys, EscapeFollowedByAKeyOfItsOwn) {
    // The first Esc comes out when the second ESC arrives, the second one only through the
    // time-out in decodeAll.
    EXPECT_EQ(describe(decodeAll("\x1b\x1b")), describe({code(KeyCode::Escape), code(KeyCode::Escape)}));
    EXPECT_EQ(describe(decodeAll("\x1b\r")), describe({code(KeyCode::Escape), code(KeyCode::Enter)}));
    // C3 ends the wait as Esc and at the same time begins a character, which A9 completes as byte
    // 130.
    EXPECT_EQ(describe(decodeAll("\x1b\xc3\xa9")), describe({code(KeyCode::Escape), character(130)}));
    // A sequence broken off by a control byte: the sequence is dropped, the key taken.
    EXPECT_EQ(describe(decodeAll("\x1b[1\r")), describe({code(KeyCode::Enter)}));
    // An ESC inside a sequence drops "[1" without giving an Esc key, and begins the new sequence
    // that ends as Left.
    EXPECT_EQ(describe(decodeAll("\x1b[1\x1b[D")), describe({code(KeyCode::Left)}));
}

TEST(Keys, ControlBytesAreTheirCtrlLetterKeys) {
    struct Case {
        uint8_t byte;
        Key key;
    };
    const Case cases[] = {
        {1, character(1)},
        {2, code(KeyCode::WordLeft)},
        {3, code(KeyCode::Break)},
        {4, character(4)},
        {5, code(KeyCode::DeleteToEnd)},
        {6, code(KeyCode::WordRight)},
        {7, code(KeyCode::Ignored)},
        {8, code(KeyCode::Backspace)},
        {9, code(KeyCode::Tab)},
        {10, code(KeyCode::ResetMode)},
        {11, code(KeyCode::Home)},
        {12, code(KeyCode::Ignored)},
        {13, code(KeyCode::Enter)},
        {14, code(KeyCode::End)},
        {15, character(15)},
        {16, character(16)},
        {17, character(17)},
        {18, code(KeyCode::Insert)},
        {19, character(19)},
        {20, code(KeyCode::Ignored)},
        {21, code(KeyCode::Escape)},
        {22, character(22)},
        {23, character(23)},
        {24, character(24)},
        {25, character(25)},
        {26, character(26)},
        {28, code(KeyCode::Right)},
        {29, code(KeyCode::Left)},
        {30, code(KeyCode::Ignored)},
        {127, code(KeyCode::Backspace)},
        {' ', character(' ')},
        {'~', character('~')},
        {0, code(KeyCode::Ignored)},
    };
    // Each byte takes both ways, alone through keyOfByte and as the first byte of a fresh decoder,
    // and must give the same key. decodeAll would not do here: it drops the ignored keys that some
    // rows expect, and a C string cannot carry the byte 0.
    for (const Case& c : cases) {
        EXPECT_EQ(keyOfByte(c.byte), c.key) << "byte " << int(c.byte);
        KeyDecoder decoder;
        std::vector<Key> keys;
        decodeByte(decoder, c.byte, keys);
        EXPECT_EQ(describe(keys), describe({c.key})) << "byte " << int(c.byte);
    }
    // 27 and 130 stay out of the table because the two ways differ for them: decodeByte holds an
    // ESC back to see what follows, and takes a lone 130 for a stray continuation byte.
    EXPECT_EQ(keyOfByte(27), code(KeyCode::Escape));
    EXPECT_EQ(keyOfByte(130), character(130));  // redirected input: a byte is its character
}

TEST(Keys, TypedUtf8BecomesCp437OrTheBell) {
    struct Case {
        const char* bytes;
        std::vector<Key> keys;
    };
    const Key bell = code(KeyCode::Untypeable);
    // The number of bells shows where an error is found. C0 never begins a character, so C0 and
    // the 80 after it ring one bell each; E0, ED and F4 do begin one, so their bytes are gathered
    // and refused together with one bell. An "x" may directly follow a hex escape in these strings
    // because it is not a hex digit and so ends the escape.
    const Case cases[] = {
        {"\xc3\xa9", {character(130)}},                          // é
        {"\xc3\x87\xc3\xbc", {character(128), character(129)}},  // Çü
        {"\xe2\x96\x91", {character(176)}},                      // ░
        {"\xcf\x80", {character(227)}},                          // π
        {"\xc2\xa0", {character(255)}},                          // no-break space
        {"\xe2\x82\xac", {bell}},                                // € is not in CP437
        {"\xf0\x9f\x98\x80x", {bell, character('x')}},           // nor is an emoji
        {"\xa9x", {bell, character('x')}},                       // a stray continuation byte
        {"\xc3x", {bell, character('x')}},                       // a character cut short
        {"\xc0\x80", {bell, bell}},                              // overlong forms
        {"\xe0\x80\xa9", {bell}},
        {"\xed\xa0\x80", {bell}},      // a surrogate
        {"\xf4\x90\x80\x80", {bell}},  // beyond Unicode
        {"\xff", {bell}},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(decodeAll(c.bytes)), describe(c.keys)) << "bytes " << c.bytes;
}

}  // namespace

}  // namespace kudomatic
