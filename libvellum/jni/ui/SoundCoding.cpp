#include "jni/ui/SoundCoding.h"

namespace {

// The expansion of each code, from the standard's definition of the segments: the code's bits
// are inverted (A-law: every other bit), the sign is the top bit, then three bits of segment and
// four of step within it.
constexpr int16_t ExpandALaw(int code)
{
    const int bits = code ^ 0x55;
    const int segment = (bits >> 4) & 7;
    const int step = bits & 0xF;
    const int magnitude = segment == 0 ? (step << 4) + 8 : ((step << 4) + 0x108) << (segment - 1);
    return static_cast<int16_t>((bits & 0x80) ? magnitude : -magnitude);
}

constexpr int kMuLawBias = 0x84;

constexpr int16_t ExpandMuLaw(int code)
{
    const int bits = ~code & 0xFF;
    const int segment = (bits >> 4) & 7;
    const int magnitude = (((bits & 0xF) << 3) + kMuLawBias) << segment;
    return static_cast<int16_t>((bits & 0x80) ? kMuLawBias - magnitude : magnitude - kMuLawBias);
}

struct STable {
    int16_t samples[256];
};

template <typename F>
constexpr STable MakeTable(F expand)
{
    STable table = {};
    for (int code = 0; code < 256; ++code)
        table.samples[code] = expand(code);
    return table;
}

constexpr STable kALaw = MakeTable(ExpandALaw);
constexpr STable kMuLaw = MakeTable(ExpandMuLaw);

constexpr int kALawClip = 32635;

}  // namespace

int16_t ALawToLinear(uint8_t code)
{
    return kALaw.samples[code];
}

int16_t MuLawToLinear(uint8_t code)
{
    return kMuLaw.samples[code];
}

uint8_t LinearToALaw(int16_t sample)
{
    const int sign = sample >= 0 ? 0x80 : 0;
    int magnitude = sample >= 0 ? sample : -static_cast<int>(sample);
    if (magnitude > kALawClip)
        magnitude = kALawClip;
    int code = 0;
    if (magnitude <= 255) {
        code = magnitude >> 4;
    } else {
        int top = 15;
        while (!(magnitude & (1 << top)))
            --top;
        const int exponent = top - 7;
        code = exponent * 16 + ((magnitude >> (exponent + 3)) & 0xF);
    }
    return static_cast<uint8_t>(code ^ (sign ^ 0x55));
}
