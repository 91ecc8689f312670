#ifndef VELLUM_JBIG2_ARITHMETICDECODER_H
#define VELLUM_JBIG2_ARITHMETICDECODER_H

#include "jbig2/Array.h"
#include "jbig2/HuffmanDecoder.h"
#include "jbig2/SharedRef.h"
#include "jbig2/StreamReader.h"

#include <stdint.h>

namespace jbig2 {

typedef CSharedRef<CIntArray> CIntArrayRef;

// The MQ decoder's registers. Loops over many pixels work on a local copy, which the compiler
// keeps in registers (a context write could otherwise alias them), and store it back after.
struct CMQRegisters {
    // The probability estimation table (T.88 Table E.1), Qe scaled by 2^16.
    struct SState {
        uint32_t qe;
        uint8_t nmps;
        uint8_t nlps;
        uint8_t switchMps;
    };
    static const SState kStates[47];
    static const uint32_t kMaxPastEnd = 8;

    CStreamReader* reader = nullptr;
    uint32_t b = 0;   // the current byte
    uint32_t b1 = 0;  // the byte after it
    uint32_t c = 0;
    uint32_t a = 0;   // the 16-bit interval shifted left by 16
    int32_t ct = 0;
    uint32_t pastEnd = 0;  // bytes fed at the end marker since the start

    // A context entry holds its state's Qe in the top half beside (index << 1) | MPS, so the
    // common path needs no table look-up; it is stored XOR kZero so that 0 is the initial state.
    static const uint32_t kZero = 0x56010000u;
    static int32_t Entry(uint32_t index, uint32_t mps)
    {
        return (int32_t)((kStates[index].qe | index << 1 | mps) ^ kZero);
    }

    // The common decision (an MPS that needs no renormalisation) is inlined into the pixel
    // loops; the rest is one call.
    int DecodeBit(int32_t* cx)
    {
        const uint32_t e = (uint32_t)*cx ^ kZero;
        a -= e & 0xFFFF0000u;
        if (c < a && (a & 0x80000000u))
            return (int)(e & 1);
        return DecodeRenormalising(cx, e);
    }
    int DecodeRenormalising(int32_t* cx, uint32_t e);
    void ByteIn();
    // Valid data never takes the decoder more than a few bytes beyond its end, so regions
    // stop decoding there and keep what they have.
    bool IsExhausted() const { return pastEnd > kMaxPastEnd; }
};

// A pixel loop's view of the registers: A and C in members of a local object whose address is
// never taken, so the compiler keeps them in registers across the context writes; the rare path
// works on the registers themselves. Store() puts A and C back.
class CMQLoopRegisters {
public:
    explicit CMQLoopRegisters(CMQRegisters& regs) : m_regs(regs), m_a(regs.a), m_c(regs.c) {}
    int DecodeBit(int32_t* cx)
    {
        const uint32_t e = (uint32_t)*cx ^ CMQRegisters::kZero;
        m_a -= e & 0xFFFF0000u;
        if (m_c < m_a && (m_a & 0x80000000u))
            return (int)(e & 1);
        m_regs.a = m_a;
        m_regs.c = m_c;
        int d = m_regs.DecodeRenormalising(cx, e);
        m_a = m_regs.a;
        m_c = m_regs.c;
        return d;
    }
    bool IsExhausted() const { return m_regs.IsExhausted(); }
    void Store()
    {
        m_regs.a = m_a;
        m_regs.c = m_c;
    }

private:
    CMQRegisters& m_regs;
    uint32_t m_a;
    uint32_t m_c;
};

// The MQ decoder with every context set of the arithmetically coded segments. A context entry
// of 0 is the initial state (CMQRegisters::Entry). A and C are 32-bit, A holding the 16-bit
// interval shifted left by 16.
class CArithmeticDecoder {
public:
    enum EIntegerContext { IADH, IADW, IAEX, IAAI, IADT, IADS, IAFS, IAIT, IARDX, IARDY, IARDW, IARDH, IARI, kIntegerSets };

    CArithmeticDecoder(const CSharedRef<CStreamReader>& reader, const CBudgetRef& budget);

    // Starts decoding at the reader's position.
    void InitDecoder();
    int DecodeBit(int32_t* cx) { return m_regs.DecodeBit(cx); }
    int DecodeBit(uint32_t cx, CIntArray& contexts) { return DecodeBit(&contexts[cx]); }
    // T.88 A.2; valid 0 is out-of-band. A value beyond int32 sets the sticky error.
    CDecodedValue DecodeInteger(CIntArray& contexts);
    uint32_t DecodeIAID(uint32_t codeLength, CIntArray& contexts);

    void ResetIntegerContexts(uint32_t codeLength);
    void SetGenericContexts(int gbTemplate, const CIntArrayRef& retained);
    void SetRefinementContexts(int grTemplate, const CIntArrayRef& retained);

    CIntArray& GenericContexts() { return *m_generic; }
    CIntArray& RefinementContexts() { return *m_refinement; }
    CIntArray& IntegerContexts(EIntegerContext which) { return *m_integer[which]; }
    CIntArray& IAIDContexts() { return *m_iaid; }
    const CIntArrayRef& GenericContextsRef() const { return m_generic; }
    const CIntArrayRef& RefinementContextsRef() const { return m_refinement; }
    // 0, kErrRegion for an integer beyond int32, or -1000 when a context set could not be made.
    int GetError() const;

    // Whether the decoder has long been past its data.
    bool IsExhausted() const { return m_regs.IsExhausted(); }

    static int GenericContextBits(int gbTemplate);
    static int RefinementContextBits(int grTemplate);

    CMQRegisters& Registers() { return m_regs; }

private:
    void PrepareContexts(CIntArrayRef* current, int bits, const CIntArrayRef& retained);

    CIntArrayRef m_generic;
    CIntArrayRef m_refinement;
    CIntArrayRef m_integer[kIntegerSets];
    CIntArrayRef m_iaid;
    CSharedRef<CStreamReader> m_reader;
    CBudgetRef m_budget;
    CMQRegisters m_regs;
    uint32_t m_nPrev = 0;
    int m_nError = 0;
};

}  // namespace jbig2

#endif
