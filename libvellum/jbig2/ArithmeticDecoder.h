#ifndef VELLUM_JBIG2_ARITHMETICDECODER_H
#define VELLUM_JBIG2_ARITHMETICDECODER_H

#include "jbig2/Array.h"
#include "jbig2/HuffmanDecoder.h"
#include "jbig2/SharedRef.h"
#include "jbig2/StreamReader.h"

#include <stdint.h>

namespace jbig2 {

typedef CSharedRef<CIntArray> CIntArrayRef;

// The MQ decoder with every context set of the arithmetically coded segments. A context is
// (state index << 1) | MPS. A and C are 32-bit, A holding the 16-bit interval shifted left by 16.
class CArithmeticDecoder {
public:
    enum EIntegerContext { IADH, IADW, IAEX, IAAI, IADT, IADS, IAFS, IAIT, IARDX, IARDY, IARDW, IARDH, IARI, kIntegerSets };

    CArithmeticDecoder(const CSharedRef<CStreamReader>& reader, const CBudgetRef& budget);

    // Starts decoding at the reader's position.
    void InitDecoder();
    int DecodeBit(int32_t* cx)
    {
        const SState& s = kStates[*cx >> 1];
        int mps = *cx & 1;
        m_nA -= s.qe;
        int d;
        if (m_nC < m_nA) {
            if (m_nA & 0x80000000u)
                return mps;
            if (m_nA < s.qe) {
                d = 1 - mps;
                *cx = (s.nlps << 1) | (s.switchMps ? 1 - mps : mps);
            } else {
                d = mps;
                *cx = (s.nmps << 1) | mps;
            }
        } else {
            m_nC -= m_nA;
            if (m_nA < s.qe) {
                d = mps;
                *cx = (s.nmps << 1) | mps;
            } else {
                d = 1 - mps;
                *cx = (s.nlps << 1) | (s.switchMps ? 1 - mps : mps);
            }
            m_nA = s.qe;
        }
        Renormalize();
        return d;
    }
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

    // Whether the decoder has long been past its data: valid data never takes the decoder more
    // than a few bytes beyond its end, so regions stop decoding there and keep what they have.
    bool IsExhausted() const { return m_nPastEnd > kMaxPastEnd; }

    static int GenericContextBits(int gbTemplate);
    static int RefinementContextBits(int grTemplate);

    // The probability estimation table (T.88 Table E.1), Qe scaled by 2^16.
    struct SState {
        uint32_t qe;
        uint8_t nmps;
        uint8_t nlps;
        uint8_t switchMps;
    };
    static const SState kStates[47];

private:
    void ByteIn();
    void Renormalize()
    {
        do {
            if (m_nCT == 0)
                ByteIn();
            m_nA <<= 1;
            m_nC <<= 1;
            --m_nCT;
        } while ((m_nA & 0x80000000u) == 0);
    }
    void PrepareContexts(CIntArrayRef* current, int bits, const CIntArrayRef& retained);

    CIntArrayRef m_generic;
    CIntArrayRef m_refinement;
    CIntArrayRef m_integer[kIntegerSets];
    CIntArrayRef m_iaid;
    CSharedRef<CStreamReader> m_reader;
    CBudgetRef m_budget;
    uint32_t m_nB = 0;
    uint32_t m_nB1 = 0;
    uint32_t m_nC = 0;
    uint32_t m_nA = 0;
    uint32_t m_nPrev = 0;
    int32_t m_nCT = 0;
    int m_nError = 0;
    uint32_t m_nPastEnd = 0;  // bytes fed at the end marker since InitDecoder

    static const uint32_t kMaxPastEnd = 8;
};

}  // namespace jbig2

#endif
