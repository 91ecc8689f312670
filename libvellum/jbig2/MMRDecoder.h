#ifndef VELLUM_JBIG2_MMRDECODER_H
#define VELLUM_JBIG2_MMRDECODER_H

#include "jbig2/SharedRef.h"
#include "jbig2/StreamReader.h"

#include <stdint.h>

namespace jbig2 {

class CBitmap;

// Reads the two-dimensional (T.6) mode and run codes of MMR-coded bitmaps. The buffer reads
// whole bytes ahead; bytes past the segment's end read as 0, which is no valid mode code.
class CMMRDecoder {
public:
    enum EMode { kPass = 0, kHorizontal = 1, kV0 = 2, kVR1, kVL1, kVR2, kVL2, kVR3, kVL3, kNoMode = -1 };
    // A run code that is an EOL or, after zero bits, no code at all.
    static const int32_t kBadRun = -1;

    explicit CMMRDecoder(const CSharedRef<CStreamReader>& reader) : m_reader(reader) {}

    void Reset();
    int DecodeMode();
    int32_t DecodeWhiteRun() { return DecodeRun(true); }
    int32_t DecodeBlackRun() { return DecodeRun(false); }
    uint32_t PeekBits24() { return Peek(24); }
    // When fewer than n bytes were taken since Reset, moves the reader on to n.
    void SkipTo(uint64_t n);
    // Takes an end-of-block code when one follows and leaves the reader at the next whole byte,
    // where bitmaps coded one after another go on.
    void EndAfterEndOfBlock();

    // Decodes the rows of the (all-white) bitmap; a negative byte length means the data ends
    // with EOFB. Failures go into the bitmap's state.
    void DecodeBitmap(CBitmap& bitmap, int64_t byteLength);

private:
    int32_t DecodeRun(bool white);
    int32_t DecodeRunLength(bool white, uint64_t limit);
    uint32_t Peek(int n)
    {
        while (m_nBits < n) {
            m_nBuffer = (m_nBuffer << 8) | m_reader->ReadSoftByte();
            m_nBits += 8;
            ++m_nConsumed;
        }
        return (uint32_t)(m_nBuffer >> (m_nBits - n)) & (uint32_t)((1ull << n) - 1);
    }
    void Consume(int n) { m_nBits -= n; }

    CSharedRef<CStreamReader> m_reader;
    int m_nBits = 0;
    uint64_t m_nBuffer = 0;
    uint64_t m_nConsumed = 0;
    uint64_t m_nStart = 0;  // the reader's position at Reset
};

}  // namespace jbig2

#endif
