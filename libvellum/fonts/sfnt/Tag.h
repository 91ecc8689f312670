/*
 * Packs four-character table tags into 32-bit constants at compile time, so they can be compared
 * and used as keys, and turns such a number back into text.
 */
#ifndef VELLUM_FONTS_SFNT_TAG_H
#define VELLUM_FONTS_SFNT_TAG_H

#include <stdint.h>

namespace sfnt {

// A table tag: its four characters read big-endian.
constexpr uint32_t MakeTag(char a, char b, char c, char d)
{
    // The step through unsigned char keeps a negative char from sign-extending over the characters
    // before it. For example, 'post' gives 0x706F7374.
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8 | static_cast<unsigned char>(d);
}

namespace Tag {
constexpr uint32_t head = MakeTag('h', 'e', 'a', 'd');
constexpr uint32_t hhea = MakeTag('h', 'h', 'e', 'a');
constexpr uint32_t hmtx = MakeTag('h', 'm', 't', 'x');
constexpr uint32_t maxp = MakeTag('m', 'a', 'x', 'p');
constexpr uint32_t OS_2 = MakeTag('O', 'S', '/', '2');
constexpr uint32_t name = MakeTag('n', 'a', 'm', 'e');
constexpr uint32_t cmap = MakeTag('c', 'm', 'a', 'p');
constexpr uint32_t loca = MakeTag('l', 'o', 'c', 'a');
constexpr uint32_t glyf = MakeTag('g', 'l', 'y', 'f');
constexpr uint32_t post = MakeTag('p', 'o', 's', 't');
// A tag has four characters, so a shorter name is padded with a space, which is part of its value.
constexpr uint32_t CFF = MakeTag('C', 'F', 'F', ' ');
constexpr uint32_t cvt = MakeTag('c', 'v', 't', ' ');
constexpr uint32_t fpgm = MakeTag('f', 'p', 'g', 'm');
constexpr uint32_t prep = MakeTag('p', 'r', 'e', 'p');
constexpr uint32_t vhea = MakeTag('v', 'h', 'e', 'a');
constexpr uint32_t vmtx = MakeTag('v', 'm', 't', 'x');
} // namespace Tag

// "name" for display and messages; out must hold 5 bytes.
inline void TagText(uint32_t tag, char out[5])
{
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>(tag >> (24 - 8 * i));
        out[i] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    out[4] = 0;
}

} // namespace sfnt

#endif
