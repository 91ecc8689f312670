/*
 * Turns bitmaps into JBIG2 segment bytes and decodes streams back into bitmaps for comparison. The
 * region writers put the size, position and flags first, then append coded pixels: either MQ
 * decisions, each with a context picked from neighbouring pixels, or two-dimensional fax codes
 * sent through the bit writer. Segment then prefixes the header that carries the data length. The
 * Into functions run on a caller's coder and context array, so several bitmaps can share one
 * stream, which the caller ends with Finish. Decoding goes through jbig2dec and temporary files,
 * or through our decoder in memory.
 */
#include "Jbig2TestEncoder.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"
#include "filters/PdfFaxCodes.h"
#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Decoder.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace jbig2test {

namespace {

uint32_t NextRandom(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    // The low bits of a power-of-two modulus generator repeat after short periods, so the low
    // eight are dropped before callers take a remainder.
    return *state >> 8;
}

}  // namespace

Picture RandomPicture(uint32_t w, uint32_t h, int perMille, uint32_t seed)
{
    Picture p(w, h);
    uint32_t s = seed;
    // One draw per pixel in row order, so a seed gives the same picture on every run. 0 per mille
    // leaves it white and 1000 makes it all black, since the remainder stays below 1000.
    for (auto& px : p.pixels)
        px = (NextRandom(&s) % 1000) < (uint32_t)perMille ? 1 : 0;
    return p;
}

Picture TextLikePicture(uint32_t w, uint32_t h, uint32_t seed)
{
    Picture p(w, h);
    uint32_t s = seed;
    // At least 12, which keeps the lineHeight / 2 divisor below nonzero. With h = 600 it is 22,
    // and lines start at 4, 37, 70 and so on, 33 rows apart.
    const uint32_t lineHeight = 12 + h / 60;
    for (uint32_t top = 4; top + lineHeight < h; top += lineHeight + lineHeight / 2) {
        uint32_t x = 6;
        while (x + 10 < w) {
            // The order of these draws is part of the result: adding or moving one changes all
            // later glyphs for the same seed.
            uint32_t gw = 3 + NextRandom(&s) % (lineHeight / 2 + 2);
            uint32_t gh = lineHeight / 2 + NextRandom(&s) % (lineHeight / 2);
            uint32_t kind = NextRandom(&s) % 4;
            for (uint32_t y = top + lineHeight - gh; y < top + lineHeight && y < h; ++y)
                for (uint32_t i = 0; i < gw && x + i < w; ++i) {
                    bool stroke = kind == 0   ? (i < 2 || i + 2 >= gw)
                                  : kind == 1 ? (y < top + lineHeight - gh + 2 || y + 2 >= top + lineHeight || i < 2)
                                  : kind == 2 ? ((i + y) % 5 < 2)
                                              : (i == gw / 2 || y == top + lineHeight - gh / 2);
                    if (stroke)
                        p.Set(x + i, y, 1);
                }
            // About one glyph in seven is followed by a gap of 10 pixels instead of 3, which looks
            // like a word space.
            x += gw + 2 + (NextRandom(&s) % 7 == 0 ? 8 : 1);
        }
    }
    return p;
}

// The encoder's contexts hold (index << 1) | MPS like the decoder's.
MQEncoder::MQEncoder() : m_a(0x8000), m_c(0), m_ct(12), m_out(1, 0) {}

// Moves the finished top bits of m_c into the output. Bit 27 is a carry out of the byte below it,
// and must be added to the byte already written. After a 0xFF byte just seven new bits go out,
// leaving room for a carry, so a carry never has to run back through a chain of 0xFF bytes.
void MQEncoder::ByteOut()
{
    // A reference into m_out: push_back may move the storage, so b must not be used after one.
    uint8_t& b = m_out.back();
    if (b == 0xFF) {
        m_out.push_back((uint8_t)(m_c >> 20));
        m_c &= 0xFFFFF;
        m_ct = 7;
    } else if (m_c < 0x8000000) {
        m_out.push_back((uint8_t)(m_c >> 19));
        m_c &= 0x7FFFF;
        m_ct = 8;
    } else {
        ++b;
        if (b == 0xFF) {
            // The carry has been added to the previous byte, so it is cleared before the shift by
            // 20, which would otherwise emit it again. In the branch below, the cast to eight bits
            // drops it.
            m_c &= 0x7FFFFFF;
            m_out.push_back((uint8_t)(m_c >> 20));
            m_c &= 0xFFFFF;
            m_ct = 7;
        } else {
            m_out.push_back((uint8_t)(m_c >> 19));
            m_c &= 0x7FFFF;
            m_ct = 8;
        }
    }
}

// Doubles the interval until bit 15 of m_a is set again. The loop shifts before testing because
// Encode calls it with m_a below 0x8000, so at least one shift is due.
void MQEncoder::Renormalize()
{
    do {
        m_a <<= 1;
        m_c <<= 1;
        if (--m_ct == 0)
            ByteOut();
    } while ((m_a & 0x8000) == 0);
}

void MQEncoder::Encode(int bit, uint8_t* context)
{
    // The decoder's own state table, so a wrong entry can cancel out when OurDecode reads the data
    // back; decoding with jbig2dec is the independent check.
    const auto& s = jbig2::CMQRegisters::kStates[*context >> 1];
    const uint32_t qe = s.qe >> 16;
    int mps = *context & 1;
    m_a -= qe;
    if (bit == mps) {
        if ((m_a & 0x8000) == 0) {
            // The larger part of the interval goes to the likelier symbol. With m_a = 0x8000 and
            // qe = 0x5601, the subtraction leaves 0x29FF, less than qe, so the MPS takes the lower
            // part of size qe and the LPS the upper 0x29FF. The LPS branch makes the mirrored
            // choice.
            if (m_a < qe)
                m_a = qe;
            else
                m_c += qe;
            *context = (uint8_t)(s.nmps << 1 | mps);
            Renormalize();
        } else {
            m_c += qe;
        }
    } else {
        if (m_a < qe)
            m_c += qe;
        else
            m_a = qe;
        if (s.switchMps)
            mps = 1 - mps;
        *context = (uint8_t)(s.nlps << 1 | mps);
        Renormalize();
    }
}

// Ends the stream, to be called once after the last decision. It leaves m_c and m_out in their
// flushed state, so the coder can't go on encoding.
Bytes MQEncoder::Finish()
{
    // Picks a value inside the final interval with as many low one bits as fit: filling with
    // 0xFFFF may reach past the end at temp, and taking off 0x8000 brings it back.
    uint32_t temp = m_c + m_a;
    m_c |= 0xFFFF;
    if (m_c >= temp)
        m_c -= 0x8000;
    m_c <<= m_ct;
    ByteOut();
    m_c <<= m_ct;
    ByteOut();
    // A last byte of 0xFF already serves as the first half of the marker, so it isn't written
    // twice. The dummy first byte is left out of the result.
    if (m_out.back() != 0xFF)
        m_out.push_back(0xFF);
    m_out.push_back(0xAC);
    return Bytes(m_out.begin() + 1, m_out.end());
}

namespace {

// Context index of the typical-row bit for each gbTemplate, in the bit order of GenericContext.
// Reordering the bits there means rewriting these too.
const uint32_t kSltp[4] = {0x3953, 0x079A, 0x00E3, 0x018B};

// Packs the neighbours of (x, y) into an index of 16 bits for template 0, 13 for template 1 and 10
// for the others. Neighbours outside the picture count as 0. AT offsets must point at pixels coded
// before (x, y), because p is complete here while a decoder has just the earlier ones.
uint32_t GenericContext(const Picture& p, int64_t x, int64_t y, const GenericOptions& o)
{
    auto g = [&](int64_t dx, int64_t dy) { return (uint32_t)p.Get(x + dx, y + dy); };
    auto at = [&](int i) { return g(o.at[2 * i], o.at[2 * i + 1]); };
    switch (o.gbTemplate) {
    case 0:
        return at(3) | at(2) << 1 | at(1) << 2 | at(0) << 3 | g(-1, 0) << 4 | g(-2, 0) << 5 | g(-3, 0) << 6 |
               g(-4, 0) << 7 | g(2, -1) << 8 | g(1, -1) << 9 | g(0, -1) << 10 | g(-1, -1) << 11 | g(-2, -1) << 12 |
               g(1, -2) << 13 | g(0, -2) << 14 | g(-1, -2) << 15;
    case 1:
        return at(0) | g(-1, 0) << 1 | g(-2, 0) << 2 | g(-3, 0) << 3 | g(2, -1) << 4 | g(1, -1) << 5 |
               g(0, -1) << 6 | g(-1, -1) << 7 | g(-2, -1) << 8 | g(2, -2) << 9 | g(1, -2) << 10 | g(0, -2) << 11 |
               g(-1, -2) << 12;
    case 2:
        return at(0) | g(-1, 0) << 1 | g(-2, 0) << 2 | g(1, -1) << 3 | g(0, -1) << 4 | g(-1, -1) << 5 |
               g(-2, -1) << 6 | g(1, -2) << 7 | g(0, -2) << 8 | g(-1, -2) << 9;
    default:
        return at(0) | g(-1, 0) << 1 | g(-2, 0) << 2 | g(-3, 0) << 3 | g(-4, 0) << 4 | g(1, -1) << 5 |
               g(0, -1) << 6 | g(-1, -1) << 7 | g(-2, -1) << 8 | g(-3, -1) << 9;
    }
}

// Row 0 is compared with an imaginary white row, so a blank first row counts as equal.
bool RowEqualsAbove(const Picture& p, uint32_t y)
{
    for (uint32_t x = 0; x < p.width; ++x)
        if (p.Get(x, y) != p.Get(x, (int64_t)y - 1))
            return false;
    return true;
}

}  // namespace

void EncodeGenericInto(MQEncoder* mq, std::vector<uint8_t>* contexts, const Picture& p, const GenericOptions& o,
                       const Picture* skip)
{
    // Growing keeps the states that are there, so a caller's contexts carry on from the previous
    // bitmap; new entries start at state 0 with MPS 0.
    contexts->resize(1u << 16, 0);
    int ltp = 0;
    for (uint32_t y = 0; y < p.height; ++y) {
        if (o.tpgdon) {
            int typical = RowEqualsAbove(p, y) ? 1 : 0;
            // Codes the change of the typical flag, not the flag. Rows with flags 0, 1, 1, 0 send
            // 0, 1, 0, 1. The row's pixels follow only when it differs from the one above.
            mq->Encode(typical ^ ltp, &(*contexts)[kSltp[o.gbTemplate]]);
            ltp = typical;
            if (typical)
                continue;
        }
        // A skipped pixel is not coded but still enters its neighbours' contexts through p. A
        // decoder has 0 there, so p must hold 0 wherever skip is set.
        for (uint32_t x = 0; x < p.width; ++x)
            if (!skip || !skip->Get(x, y))
                mq->Encode(p.Get(x, y), &(*contexts)[GenericContext(p, x, y, o)]);
    }
}

Bytes EncodeGeneric(const Picture& p, const GenericOptions& o)
{
    std::vector<uint8_t> contexts;
    MQEncoder mq;
    EncodeGenericInto(&mq, &contexts, p, o, nullptr);
    return mq.Finish();
}

namespace {

// The common value of the 3x3 block around (x, y), or -1 when it is mixed. Positions outside the
// picture read as 0, so a black pixel on the border is never uniform.
int Uniform(const Picture& r, int64_t x, int64_t y)
{
    int sum = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            sum += r.Get(x + i, y + j);
    return sum == 0 ? 0 : sum == 9 ? 1 : -1;
}

// The reference pixel under (x, y) is r(x - dx, y - dy).
uint32_t RefinementContext(const Picture& p, const Picture& r, int64_t x, int64_t y, int32_t dx, int32_t dy,
                           const RefinementOptions& o)
{
    auto c = [&](int64_t i, int64_t j) { return (uint32_t)p.Get(x + i, y + j); };
    auto q = [&](int64_t i, int64_t j) { return (uint32_t)r.Get(x - dx + i, y - dy + j); };
    if (o.grTemplate == 0)
        return c(0, -1) << 12 | c(1, -1) << 11 | c(-1, 0) << 10 | q(0, -1) << 9 | q(1, -1) << 8 | q(-1, 0) << 7 |
               q(0, 0) << 6 | q(1, 0) << 5 | q(-1, 1) << 4 | q(0, 1) << 3 | q(1, 1) << 2 | c(o.at[0], o.at[1]) << 1 |
               q(o.at[2], o.at[3]);
    return c(-1, -1) << 9 | c(0, -1) << 8 | c(1, -1) << 7 | c(-1, 0) << 6 | q(0, -1) << 5 | q(-1, 0) << 4 |
           q(0, 0) << 3 | q(1, 0) << 2 | q(0, 1) << 1 | q(1, 1);
}

}  // namespace

void EncodeRefinementInto(MQEncoder* mq, std::vector<uint8_t>* contexts, const Picture& p, const Picture& reference,
                          int32_t dx, int32_t dy, const RefinementOptions& o)
{
    contexts->resize(1u << 13, 0);
    const uint32_t sltp = o.grTemplate == 0 ? 64 : 4;
    int ltp = 0;
    for (uint32_t y = 0; y < p.height; ++y) {
        int typical = 0;
        if (o.tpgron) {
            typical = 1;
            // A row is typical when each pixel over a uniform reference block has that block's
            // value. Mixed blocks don't matter, since their pixels are coded anyway.
            for (uint32_t x = 0; x < p.width && typical; ++x) {
                int u = Uniform(reference, (int64_t)x - dx, (int64_t)y - dy);
                if (u >= 0 && u != p.Get(x, y))
                    typical = 0;
            }
            mq->Encode(typical ^ ltp, &(*contexts)[sltp]);
            ltp = typical;
        }
        for (uint32_t x = 0; x < p.width; ++x) {
            // The decoder copies these pixels from the reference, so coding them would put the two
            // out of step. In a row that isn't typical each pixel is coded.
            if (typical && Uniform(reference, (int64_t)x - dx, (int64_t)y - dy) >= 0)
                continue;
            mq->Encode(p.Get(x, y), &(*contexts)[RefinementContext(p, reference, x, y, dx, dy, o)]);
        }
    }
}

Bytes EncodeRefinement(const Picture& p, const Picture& reference, const RefinementOptions& o)
{
    std::vector<uint8_t> contexts;
    MQEncoder mq;
    EncodeRefinementInto(&mq, &contexts, p, reference, 0, 0, o);
    return mq.Finish();
}

// Writes the low `length` bits of code, highest first: Put(5, 3) gives 101. Higher bits are
// ignored and a length of 0 writes nothing.
void BitWriter::Put(uint32_t code, int length)
{
    for (int i = length - 1; i >= 0; --i)
        PutBit((code >> i) & 1);
}

void BitWriter::PutString(const char* bits)
{
    for (const char* c = bits; *c; ++c)
        PutBit(*c == '1');
}

// Pads with zero bits; does nothing when already on a byte boundary.
void BitWriter::Align()
{
    while (m_nBits != 0)
        PutBit(0);
}

void BitWriter::PutBytes(const Bytes& bytes)
{
    Align();
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

Bytes BitWriter::Finish()
{
    Align();
    return m_out;
}

void BitWriter::PutBit(int bit)
{
    m_nByte = (uint8_t)(m_nByte << 1 | bit);
    if (++m_nBits == 8) {
        m_out.push_back(m_nByte);
        m_nBits = 0;
        m_nByte = 0;
    }
}

namespace {

// Writes a run as make-up codes for multiples of 64 and one terminating code for the rest, which
// is sent even when it is 0. A run of 5200 becomes 2560, 2560, 64 and 16.
void PutRun(BitWriter* w, uint32_t run, bool white)
{
    // Up to 2623 a single make-up code is enough, so 2560 is split off only from 2624 on.
    while (run >= 2560 + 64) {
        w->PutString(faxcodes::kExtendedMakeUp[12].bits);
        run -= 2560;
    }
    if (run >= 64) {
        uint32_t makeUp = run / 64 * 64;
        // Make-up codes differ by colour up to 1728; from 1792 both colours share the extended
        // table.
        if (makeUp <= 1728)
            w->PutString((white ? faxcodes::kWhiteMakeUp : faxcodes::kBlackMakeUp)[makeUp / 64 - 1].bits);
        else
            w->PutString(faxcodes::kExtendedMakeUp[(makeUp - 1792) / 64].bits);
        run -= makeUp;
    }
    w->PutString((white ? faxcodes::kWhiteTerminating : faxcodes::kBlackTerminating)[run].bits);
}

// The first changing element after a0 (or at 0 when a0 is -1) of the given colour.
uint32_t NextChange(const Picture& p, int64_t row, int64_t a0, int colour)
{
    for (int64_t x = a0 + 1; x < (int64_t)p.width; ++x) {
        int before = x == 0 ? 0 : p.Get(x - 1, row);
        int here = p.Get(x, row);
        if (here != before && here == colour)
            return (uint32_t)x;
    }
    return p.width;
}

}  // namespace

// Codes each row against the one above, the first against a white row. a0 is the position reached,
// starting at -1 before the row, and colour is the colour there; a1 and a2 are the next changes in
// this row, b1 and b2 those in the row above.
Bytes EncodeMMR(const Picture& p, bool eofb)
{
    BitWriter w;
    const int64_t width = p.width;
    for (int64_t y = 0; y < (int64_t)p.height; ++y) {
        int64_t a0 = -1;
        int colour = 0;
        while (a0 < width) {
            int64_t a1 = NextChange(p, y, a0, 1 - colour);
            int64_t b1 = NextChange(p, y - 1, a0, 1 - colour);
            int64_t b2 = b1 < width ? NextChange(p, y - 1, b1, colour) : width;
            // Pass mode: a whole run above ends before this row changes. Colour stays the same, as
            // no change has been coded yet.
            if (b2 < a1) {
                w.PutString("0001");
                a0 = b2;
                continue;
            }
            int64_t d = a1 - b1;
            if (d >= -3 && d <= 3) {
                static const char* kCodes[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
                w.PutString(kCodes[d + 3]);
                a0 = a1;
                colour = 1 - colour;
                continue;
            }
            // Horizontal mode sends two runs, so the colour is the same again at a2. For 00111000
            // under a white row of width 8, a1 = 2 and b1 = 8 are too far apart: runs white 2 and
            // black 3 are sent, then the row end matches b1 and takes code 1.
            int64_t a2 = a1 < width ? NextChange(p, y, a1, colour) : width;
            w.PutString("001");
            PutRun(&w, (uint32_t)(a1 - (a0 < 0 ? 0 : a0)), colour == 0);
            PutRun(&w, (uint32_t)(a2 - a1), colour != 0);
            a0 = a2;
        }
    }
    // The end mark is two end-of-line codes, each eleven zeros and a one.
    if (eofb) {
        w.Put(1, 12);
        w.Put(1, 12);
    }
    return w.Finish();
}

void Append(Bytes* to, const Bytes& more)
{
    to->insert(to->end(), more.begin(), more.end());
}

void PutUInt32(Bytes* to, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        to->push_back((uint8_t)(v >> (8 * i)));
}

SegmentSpec Spec(uint32_t number, uint8_t type, std::vector<uint32_t> referred)
{
    SegmentSpec s;
    s.number = number;
    s.type = type;
    s.referred = std::move(referred);
    return s;
}

Bytes Segment(const SegmentSpec& s, const Bytes& data)
{
    Bytes out;
    PutUInt32(&out, s.number);
    bool page4 = s.page > 255;
    out.push_back((uint8_t)(s.type | (page4 ? 0x40 : 0)));
    size_t count = s.referred.size();
    // The short form holds the count in the top three bits of one byte. The long form sets those
    // bits in a four-byte count, followed by one retention bit per referred segment plus one for
    // this segment: 5 references take one byte, 8 take two. Retention bits are written as 0.
    if (count <= 4 && !s.longReferredForm) {
        out.push_back((uint8_t)(count << 5));
    } else {
        PutUInt32(&out, (uint32_t)count | 0xE0000000u);
        out.insert(out.end(), (count + 8) / 8, 0);
    }
    for (uint32_t r : s.referred) {
        // The width of each reference depends on this segment's own number, since a segment refers
        // to lower-numbered ones.
        if (s.number <= 256)
            out.push_back((uint8_t)r);
        else if (s.number <= 65536) {
            out.push_back((uint8_t)(r >> 8));
            out.push_back((uint8_t)r);
        } else
            PutUInt32(&out, r);
    }
    if (page4)
        PutUInt32(&out, s.page);
    else
        out.push_back((uint8_t)s.page);
    // The unknown length is only declared; the data is still appended in full.
    PutUInt32(&out, s.unknownLength ? 0xFFFFFFFFu : (uint32_t)data.size());
    Append(&out, data);
    return out;
}

Bytes PageInformation(uint32_t w, uint32_t h, uint8_t flags, uint16_t striping)
{
    Bytes d;
    PutUInt32(&d, w);
    PutUInt32(&d, h);
    PutUInt32(&d, 300);
    PutUInt32(&d, 300);
    d.push_back(flags);
    d.push_back((uint8_t)(striping >> 8));
    d.push_back((uint8_t)striping);
    return d;
}

Bytes RegionInfo(uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint8_t op)
{
    Bytes d;
    PutUInt32(&d, w);
    PutUInt32(&d, h);
    PutUInt32(&d, x);
    PutUInt32(&d, y);
    d.push_back(op);
    return d;
}

Bytes GenericRegionData(const Picture& p, uint32_t x, uint32_t y, uint8_t op, const GenericOptions& o)
{
    Bytes d = RegionInfo(p.width, p.height, x, y, op);
    d.push_back((uint8_t)(o.gbTemplate << 1 | (o.tpgdon ? 8 : 0)));
    // Template 0 has four AT pixels, so eight offset bytes; the others have one, so two. Offsets
    // are signed bytes: -3 is written as 0xFD. EncodeGeneric must get the same options as these
    // fields.
    int atPixels = o.gbTemplate == 0 ? 4 : 1;
    for (int i = 0; i < 2 * atPixels; ++i)
        d.push_back((uint8_t)(int8_t)o.at[i]);
    Append(&d, EncodeGeneric(p, o));
    return d;
}

Bytes MMRRegionData(const Picture& p, uint32_t x, uint32_t y, uint8_t op, bool eofb)
{
    Bytes d = RegionInfo(p.width, p.height, x, y, op);
    // Flags with just the MMR bit set; fax-coded data has no AT bytes.
    d.push_back(1);
    Append(&d, EncodeMMR(p, eofb));
    return d;
}

Bytes RefinementRegionData(const Picture& p, const Picture& reference, uint32_t x, uint32_t y, uint8_t op,
                           const RefinementOptions& o)
{
    Bytes d = RegionInfo(p.width, p.height, x, y, op);
    d.push_back((uint8_t)(o.grTemplate | (o.tpgron ? 2 : 0)));
    // Only template 0 has adaptive pixels, so the other template writes no offset bytes.
    if (o.grTemplate == 0)
        for (int i = 0; i < 4; ++i)
            d.push_back((uint8_t)(int8_t)o.at[i]);
    Append(&d, EncodeRefinement(p, reference, o));
    return d;
}

// Pixels falling off the page are dropped. Operators 0 to 4 are OR, AND, XOR, XNOR and replace;
// other values leave the page pixel as it was.
void ComposePicture(Picture* page, const Picture& region, int64_t x, int64_t y, int op)
{
    for (uint32_t j = 0; j < region.height; ++j)
        for (uint32_t i = 0; i < region.width; ++i) {
            int64_t px = x + i, py = y + j;
            if (px < 0 || py < 0 || px >= (int64_t)page->width || py >= (int64_t)page->height)
                continue;
            int d = page->Get(px, py), s = region.Get(i, j);
            int r = op == 0 ? (d | s) : op == 1 ? (d & s) : op == 2 ? (d ^ s) : op == 3 ? !(d ^ s) : op == 4 ? s : d;
            page->Set((uint32_t)px, (uint32_t)py, r);
        }
}

Bytes ToPbm(const Picture& p)
{
    std::string header = "P4\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    Bytes out(header.begin(), header.end());
    // Rows are padded to whole bytes, so a width of 10 takes two bytes. PBM also uses 1 for black,
    // so no inversion is needed.
    size_t rowBytes = (p.width + 7) / 8;
    for (uint32_t y = 0; y < p.height; ++y) {
        Bytes row(rowBytes, 0);
        for (uint32_t x = 0; x < p.width; ++x)
            if (p.Get(x, y))
                row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        Append(&out, row);
    }
    return out;
}

bool FromPbm(const Bytes& file, Picture* p)
{
    std::string text(file.begin(), file.end());
    unsigned w = 0, h = 0;
    int consumed = 0;
    // %n isn't counted in the result, so a full match gives 2. Header comments are not accepted.
    if (sscanf(text.c_str(), "P4 %u %u%n", &w, &h, &consumed) != 2)
        return false;
    size_t at = (size_t)consumed + 1;  // one whitespace byte ends the header
    size_t rowBytes = (w + 7) / 8;
    // Checked before *p is assigned, so a truncated file leaves the caller's picture unchanged.
    if (file.size() < at + rowBytes * h)
        return false;
    *p = Picture(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p->Set(x, y, (file[at + y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
    return true;
}

bool Jbig2decAvailable()
{
    int status = -1;
    RunCommand("jbig2dec --version >/dev/null 2>&1", &status);
    return status == 0;
}

// Globals must come before the page on the command line. The output is read before the temporary
// files are removed, and they are removed whether or not decoding worked. The message is filled in
// on success too.
bool Jbig2decDecode(const Bytes& page, const Bytes* globals, Picture* out, std::string* pMessage)
{
    std::string pagePath = TempPath("page.jb2");
    std::string outPath = TempPath("out.pbm");
    WriteWholeFile(pagePath, std::string(page.begin(), page.end()));
    std::string command = "jbig2dec -e -t pbm -o " + QuoteArgument(outPath) + " ";
    std::string globalsPath;
    if (globals) {
        globalsPath = TempPath("globals.jb2");
        WriteWholeFile(globalsPath, std::string(globals->begin(), globals->end()));
        command += QuoteArgument(globalsPath) + " ";
    }
    command += QuoteArgument(pagePath) + " 2>&1";
    int status = -1;
    std::string message = RunCommand(command, &status);
    if (pMessage)
        *pMessage = message;
    std::string pbm = ReadWholeFile(outPath);
    unlink(pagePath.c_str());
    unlink(outPath.c_str());
    if (!globalsPath.empty())
        unlink(globalsPath.c_str());
    return status == 0 && FromPbm(Bytes(pbm.begin(), pbm.end()), out);
}

OurResult OurDecode(const Bytes& data, const Bytes* globals, uint32_t page, uint64_t memoryLimit)
{
    OurResult r;
    jbig2::CDecoder decoder;
    // A limit of 0 keeps the decoder's own setting. The limit and the globals must be set before
    // Decode runs.
    if (memoryLimit)
        decoder.SetMemoryLimit(memoryLimit);
    if (globals)
        decoder.SetGlobals(globals->data(), globals->size());
    decoder.Decode(data.data(), data.size());
    r.error = decoder.GetError();
    jbig2::CSharedRef<jbig2::CPageInformationSegment> info = decoder.GetPageInformationSegment(page);
    // The picture is taken even when an error was recorded, so tests can look at what was decoded
    // before the failure. Without a valid bitmap, hasPage stays false and the picture empty.
    if (info && info->GetBitmap() && info->GetBitmap()->IsValid()) {
        const jbig2::CBitmap& b = *info->GetBitmap();
        r.hasPage = true;
        r.picture = Picture(b.GetWidth(), b.GetHeight());
        for (uint32_t y = 0; y < b.GetHeight(); ++y)
            for (uint32_t x = 0; x < b.GetWidth(); ++x)
                r.picture.Set(x, y, b.GetPixel(x, y));
    }
    return r;
}

}  // namespace jbig2test
