#ifndef VELLUM_JBIG2_DECODER_H
#define VELLUM_JBIG2_DECODER_H

#include "jbig2/Array.h"
#include "jbig2/Bitmap.h"
#include "jbig2/Segment.h"
#include "jbig2/SharedRef.h"
#include "jbig2/StreamReader.h"

#include <stddef.h>
#include <stdint.h>

namespace jbig2 {

// Number -> list position, the first entry of a number kept. Open addressing, so looking a
// segment up costs the same however many segments the stream has.
class CNumberIndex {
public:
    explicit CNumberIndex(const CBudgetRef& budget) : m_slots(budget) {}
    // False only when the index could not grow.
    bool Insert(uint32_t number, uint32_t position);
    // The position, or -1.
    int64_t Find(uint32_t number) const;

private:
    bool Grow();

    CArray<uint64_t> m_slots;  // number << 32 | (position + 1); 0 is empty
    size_t m_nUsed = 0;
};

// Decodes one JBIG2 stream (embedded, after its globals, or a file with the JBIG2 header)
// into page bitmaps. All memory of the decode is charged to one budget.
class CDecoder {
public:
    static constexpr uint64_t kDefaultMemoryLimit = 256u << 20;

    CDecoder();
    CDecoder(const CDecoder&) = delete;
    CDecoder& operator=(const CDecoder&) = delete;
    ~CDecoder();

    // The bytes must stay valid until Decode returns.
    void SetGlobals(const uint8_t* data, size_t length);
    // The most bytes the decode may hold; set before Decode.
    void SetMemoryLimit(uint64_t nBytes);
    void Decode(const uint8_t* data, size_t length);
    int GetError() const { return m_nError; }
    void SetError(int error)
    {
        if (m_nError == 0)
            m_nError = error;
    }

    CSharedRef<CPageInformationSegment> GetPageInformationSegment(uint32_t page) const;
    CSegmentRef FindSegment(uint32_t number) const;
    CBitmapRef FindRegionBitmap(uint32_t number) const;
    void AddRegionBitmap(const CBitmapRef& bitmap);

    // Every header read, in stream order (end-of-page and end-of-file segments included).
    size_t GetHeaderCount() const { return m_headers.Size(); }
    CSegmentHeaderRef GetHeaderAt(size_t i) const { return m_headers[i]; }
    bool IsRandomAccess() const { return m_bRandomAccess; }
    int32_t GetPageCount() const { return m_nPageCount; }

    const CArithmeticRef& GetArithmeticDecoder() const { return m_arithmetic; }
    const CHuffmanRef& GetHuffmanDecoder() const { return m_huffman; }
    const CMMRRef& GetMMRDecoder() const { return m_mmr; }
    const CBudgetRef& GetBudget() const { return m_budget; }
    CStreamReader* GetReader() const { return m_reader.Get(); }

    uint8_t ReadByte() { return m_reader->ReadByte(); }
    uint16_t ReadUInt16() { return m_reader->ReadUInt16(); }
    uint32_t ReadUInt32() { return m_reader->ReadUInt32(); }
    uint32_t ReadBits(int n) { return m_reader->ReadBits(n); }
    void ReadBytes(CByteArray& bytes) { m_reader->ReadBytes(bytes); }
    void AlignToByte() { m_reader->AlignToByte(); }
    void Skip(int64_t n) { m_reader->Skip(n); }

private:
    struct SPending {
        CSegmentRef segment;
        uint64_t start;
    };

    bool StartReader(const uint8_t* data, size_t length);
    void RunSegmentLoop();
    CSegmentHeaderRef ReadSegmentHeader();
    CSegmentRef CreateSegment(const CSegmentHeader& header);
    void DecodeSegment(CSegment& segment, uint64_t start);
    bool AddSegment(const CSegmentRef& segment);
    void TakeReaderError();

    CSharedRef<CStreamReader> m_reader;
    const uint8_t* m_pGlobals = nullptr;
    size_t m_nGlobalsLength = 0;
    int m_nError = 0;
    CBudgetRef m_budget;
    CArray<CSegmentRef> m_segments;
    CArray<CBitmapRef> m_regionBitmaps;
    CArray<CSegmentHeaderRef> m_headers;
    CNumberIndex m_segmentIndex;
    CNumberIndex m_pageIndex;
    CNumberIndex m_regionIndex;
    CArithmeticRef m_arithmetic;
    CHuffmanRef m_huffman;
    CMMRRef m_mmr;
    bool m_bPageCountKnown = false;
    bool m_bRandomAccess = false;
    int32_t m_nPageCount = -1;
};

}  // namespace jbig2

#endif
