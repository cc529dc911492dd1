#include "bulletin_view.h"

#include "text/cp437.h"

using namespace kudomatic;

namespace {

// Bell, backspace, tab, line feed, carriage return and escape: what a PC
// terminal program acts on. Every other byte is a glyph of the PC's font.
bool isControl(unsigned char byte) {
    return byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13 || byte == 27;
}

}  // namespace

std::string bulletinForTerminal(std::string_view bulletin) {
    std::string out;
    out.reserve(bulletin.size() + bulletin.size() / 4);
    for (char c : bulletin) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 128 && (byte >= 32 ? byte != 127 : isControl(byte))) out += c;
        else appendUtf8(out, cp437ToUnicode(byte));
    }
    return out;
}
