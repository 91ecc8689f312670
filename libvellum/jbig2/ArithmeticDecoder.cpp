/*
 * Turns coded bytes into bits, integers and fixed-length codes, with a probability state per
 * context that adapts as bits are decoded. ByteIn feeds the registers, DecodeRenormalising settles
 * the decisions the inline DecodeBit leaves over, and DecodeInteger and DecodeIAID are built from
 * single bits. InitDecoder has to load the registers before the first bit, and the Set and Reset
 * methods give the context sets their sizes and starting states. Errors are kept rather than
 * returned by the decoding calls, so a caller asks GetError afterwards.
 */
#include "jbig2/ArithmeticDecoder.h"

namespace jbig2 {

// T.88 Table E.1, Qe scaled by 2^16.
const CMQRegisters::SState CMQRegisters::kStates[47] = {
    {0x56010000, 1, 1, 1},   {0x34010000, 2, 6, 0},   {0x18010000, 3, 9, 0},   {0x0AC10000, 4, 12, 0},
    {0x05210000, 5, 29, 0},  {0x02210000, 38, 33, 0}, {0x56010000, 7, 6, 1},   {0x54010000, 8, 14, 0},
    {0x48010000, 9, 14, 0},  {0x38010000, 10, 14, 0}, {0x30010000, 11, 17, 0}, {0x24010000, 12, 18, 0},
    {0x1C010000, 13, 20, 0}, {0x16010000, 29, 21, 0}, {0x56010000, 15, 14, 1}, {0x54010000, 16, 14, 0},
    {0x51010000, 17, 15, 0}, {0x48010000, 18, 16, 0}, {0x38010000, 19, 17, 0}, {0x34010000, 20, 18, 0},
    {0x30010000, 21, 19, 0}, {0x28010000, 22, 19, 0}, {0x24010000, 23, 20, 0}, {0x22010000, 24, 21, 0},
    {0x1C010000, 25, 22, 0}, {0x18010000, 26, 23, 0}, {0x16010000, 27, 24, 0}, {0x14010000, 28, 25, 0},
    {0x12010000, 29, 26, 0}, {0x11010000, 30, 27, 0}, {0x0AC10000, 31, 28, 0}, {0x09C10000, 32, 29, 0},
    {0x08A10000, 33, 30, 0}, {0x05210000, 34, 31, 0}, {0x04410000, 35, 32, 0}, {0x02A10000, 36, 33, 0},
    {0x02210000, 37, 34, 0}, {0x01410000, 38, 35, 0}, {0x01110000, 39, 36, 0}, {0x00850000, 40, 37, 0},
    {0x00490000, 41, 38, 0}, {0x00250000, 42, 39, 0}, {0x00150000, 43, 40, 0}, {0x00090000, 44, 41, 0},
    {0x00050000, 45, 42, 0}, {0x00010000, 45, 43, 0}, {0x56010000, 46, 46, 0},
};

namespace {

const int kGenericBits[4] = {16, 13, 10, 10};
const int kRefinementBits[2] = {13, 10};

}  // namespace

int CArithmeticDecoder::GenericContextBits(int gbTemplate)
{
    return kGenericBits[gbTemplate & 3];
}

int CArithmeticDecoder::RefinementContextBits(int grTemplate)
{
    return kRefinementBits[grTemplate ? 1 : 0];
}

CArithmeticDecoder::CArithmeticDecoder(const CSharedRef<CStreamReader>& reader, const CBudgetRef& budget)
    : m_reader(reader), m_budget(budget)
{
    m_regs.reader = m_reader.Get();
    // Size 2 is a placeholder until a template or code length is known; the integer sets get their
    // final 512 at once, as DecodeInteger's index stays below that.
    m_generic = CIntArrayRef::Make(2, budget);
    m_refinement = CIntArrayRef::Make(2, budget);
    for (int i = 0; i < kIntegerSets; ++i)
        m_integer[i] = CIntArrayRef::Make(512, budget);
    m_iaid = CIntArrayRef::Make(2, budget);
    // A set that could not be made is replaced by an empty one, whose every index is the spare.
    if (!m_generic || !m_refinement || !m_iaid)
        m_nError = kErrNoMemory;
    for (int i = 0; i < kIntegerSets; ++i)
        if (!m_integer[i])
            m_nError = kErrNoMemory;
}

int CArithmeticDecoder::GetError() const
{
    if (m_nError)
        return m_nError;
    // Only a failed allocation counts here; an array's index error is not reported.
    if (m_generic->Error() == kErrNoMemory || m_refinement->Error() == kErrNoMemory || m_iaid->Error() == kErrNoMemory)
        return kErrNoMemory;
    for (int i = 0; i < kIntegerSets; ++i)
        if (m_integer[i]->Error() == kErrNoMemory)
            return kErrNoMemory;
    return 0;
}

void CArithmeticDecoder::InitDecoder()
{
    CMQRegisters& r = m_regs;
    r.reader = m_reader.Get();
    r.b = r.reader->ReadMQByte();
    r.b1 = r.reader->ReadMQByte();
    // c holds the complement of the coded bytes, which puts the MPS on the c < a side.
    r.c = (r.b ^ 0xFF) << 16;
    r.pastEnd = 0;
    r.ByteIn();
    r.c <<= 7;
    r.ct -= 7;
    r.a = 0x80000000u;
}

int CMQRegisters::DecodeRenormalising(int32_t* cx, uint32_t e)
{
    const uint32_t qe = e & 0xFFFF0000u;
    const uint32_t mps = e & 1;
    const SState& s = kStates[(e >> 1) & 63];
    uint32_t d;
    // DecodeBit has already taken qe off a. If the rest is smaller than qe, the two meanings swap:
    // in the initial state a = 0x8000 - 0x5601 = 0x29FF (top halves), so c < a gives the LPS, 1,
    // and two shifts bring a to 0xA7FC.
    if (c < a) {
        if (a < qe) {
            d = 1 - mps;
            *cx = Entry(s.nlps, s.switchMps ? 1 - mps : mps);
        } else {
            d = mps;
            *cx = Entry(s.nmps, mps);
        }
    } else {
        // The upper part starts at a and is qe wide; a takes that width only after the size test
        // has used its old value.
        c -= a;
        if (a < qe) {
            d = mps;
            *cx = Entry(s.nmps, mps);
        } else {
            d = 1 - mps;
            *cx = Entry(s.nlps, s.switchMps ? 1 - mps : mps);
        }
        a = qe;
    }
    do {
        if (ct == 0)
            ByteIn();
        a <<= 1;
        c <<= 1;
        --ct;
    } while ((a & 0x80000000u) == 0);
    return (int)d;
}

void CMQRegisters::ByteIn()
{
    if (b == 0xFF) {
        // A marker ends the data. b and b1 stay put, so each later call lands here again, adds
        // nothing to c (the complement of 0xFF) and counts towards IsExhausted.
        if (b1 > 0x8F) {
            ct = 8;
            ++pastEnd;
            return;
        }
        b = b1;
        b1 = reader->ReadMQByte();
        // After 0xFF only seven new bits arrive, hence the shift by 9. For b above 0x7F the sum
        // wraps on purpose, carrying into the higher bits of c.
        c += 0xFE00 - (b << 9);
        ct = 7;
        return;
    }
    b = b1;
    b1 = reader->ReadMQByte();
    c += 0xFF00 - (b << 8);
    ct = 8;
}

CDecodedValue CArithmeticDecoder::DecodeInteger(CIntArray& contexts)
{
    // The leading 1 keeps prefixes of different lengths apart; from nine bits on, the index is 256
    // plus the last eight bits.
    m_nPrev = 1;
    auto bit = [&]() {
        int d = DecodeBit(m_nPrev, contexts);
        if (m_nPrev < 256)
            m_nPrev = (m_nPrev << 1) | (uint32_t)d;
        else
            m_nPrev = (((m_nPrev << 1) | (uint32_t)d) & 0xFF) | 256;
        return d;
    };
    int s = bit();
    int bits;
    uint32_t offset;
    // Each range starts where the previous one ends: sign 0, prefix 10 and bits 0101 give 5 + 4 =
    // 9.
    if (!bit()) {
        bits = 2;
        offset = 0;
    } else if (!bit()) {
        bits = 4;
        offset = 4;
    } else if (!bit()) {
        bits = 6;
        offset = 20;
    } else if (!bit()) {
        bits = 8;
        offset = 84;
    } else if (!bit()) {
        bits = 12;
        offset = 340;
    } else {
        bits = 32;
        offset = 4436;
    }
    uint64_t v = 0;
    for (int i = 0; i < bits; ++i)
        v = (v << 1) | (uint64_t)bit();
    v += offset;
    if (s && v == 0)
        return CDecodedValue{0, 0};
    // v is 64-bit because 32 bits plus 4436 can pass 2^32; the limit also keeps the negation in
    // range.
    if (v > (uint64_t)INT32_MAX) {
        m_nError = kErrRegion;
        return CDecodedValue{0, 1};
    }
    return CDecodedValue{s ? -(int32_t)v : (int32_t)v, 1};
}

uint32_t CArithmeticDecoder::DecodeIAID(uint32_t codeLength, CIntArray& contexts)
{
    // The leading 1 is subtracted at the end: length 3 with bits 101 gives 13 - 8 = 5. At length
    // 32 it needs bit 32, hence 64 bits.
    uint64_t prev = 1;
    for (uint32_t i = 0; i < codeLength && i < 32; ++i)
        prev = (prev << 1) | (uint64_t)DecodeBit((uint32_t)prev, contexts);
    return (uint32_t)(prev - ((uint64_t)1 << (codeLength < 32 ? codeLength : 32)));
}

void CArithmeticDecoder::ResetIntegerContexts(uint32_t codeLength)
{
    for (int i = 0; i < kIntegerSets; ++i)
        m_integer[i]->Zero();
    uint64_t n = codeLength < 31 ? (uint64_t)1 << (codeLength + 1) : (uint64_t)1 << 31;
    if (m_iaid->Size() == n)
        m_iaid->Zero();
    else {
        // Emptied first, since Resize fills only the entries it adds and old states would survive.
        m_iaid->Clear();
        m_iaid->Resize((size_t)n, 0);
    }
}

void CArithmeticDecoder::PrepareContexts(CIntArrayRef* current, int bits, const CIntArrayRef& retained)
{
    size_t n = (size_t)1 << bits;
    // Retained states are used only if their count fits the template, such as 8192 for 13 bits;
    // otherwise every context starts at 0.
    if (retained && retained->Size() == n) {
        if ((*current)->Size() == n)
            **current = *retained;
        else
            *current = CIntArrayRef::Make(*retained);
    } else if ((*current)->Size() == n) {
        (*current)->Zero();
    } else {
        *current = CIntArrayRef::Make(n, m_budget);
    }
    if (!*current) {
        m_nError = kErrNoMemory;
        *current = CIntArrayRef::Make(m_budget);
    }
}

void CArithmeticDecoder::SetGenericContexts(int gbTemplate, const CIntArrayRef& retained)
{
    PrepareContexts(&m_generic, GenericContextBits(gbTemplate), retained);
}

void CArithmeticDecoder::SetRefinementContexts(int grTemplate, const CIntArrayRef& retained)
{
    PrepareContexts(&m_refinement, RefinementContextBits(grTemplate), retained);
}

}  // namespace jbig2
