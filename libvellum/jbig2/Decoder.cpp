/*
 * Drives the decoding of a JBIG2 stream: it reads segment headers, creates a segment object for
 * each type that carries content, and lets that object decode its own slice of the data. Decode
 * sets up the reader and its decoders, and RunSegmentLoop then either decodes each segment right
 * after its header or, for random access files, collects the segments first and decodes them
 * afterwards. Decoded segments are appended to one list and found again by number through hash
 * indexes, so a segment sees only those finished before it. m_nError is shared by all steps, and
 * the loop stops once it is set.
 */
#include "jbig2/Decoder.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/GenericRegionSegment.h"
#include "jbig2/HalftoneRegionSegment.h"
#include "jbig2/HuffmanDecoder.h"
#include "jbig2/MMRDecoder.h"
#include "jbig2/PatternDictionarySegment.h"
#include "jbig2/RefinementRegionSegment.h"
#include "jbig2/SymbolDictionarySegment.h"
#include "jbig2/TextRegionSegment.h"

#include <string.h>

namespace jbig2 {

namespace {

const uint8_t kFileId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};

inline uint64_t Hash(uint32_t number)
{
    return (uint64_t)number * 0x9E3779B97F4A7C15ull;
}

}  // namespace

// Open addressing with linear probing. A slot holds the number in its high half and position + 1
// in its low half, so 0 can mean empty even for number 0 at position 0. Growing keeps the table at
// most half full (the 9th entry takes 16 slots to 32), which guarantees the empty slot that ends a
// probe here and in Find. A number already present keeps its first position, and the call still
// succeeds.
bool CNumberIndex::Insert(uint32_t number, uint32_t position)
{
    if ((m_nUsed + 1) * 2 > m_slots.Size() && !Grow())
        return false;
    size_t mask = m_slots.Size() - 1;
    for (size_t i = (size_t)(Hash(number) >> 32) & mask;; i = (i + 1) & mask) {
        uint64_t slot = m_slots[i];
        if (slot == 0) {
            m_slots[i] = (uint64_t)number << 32 | ((uint64_t)position + 1);
            ++m_nUsed;
            return true;
        }
        if ((uint32_t)(slot >> 32) == number)
            return true;
    }
}

int64_t CNumberIndex::Find(uint32_t number) const
{
    if (m_slots.Size() == 0)
        return -1;
    size_t mask = m_slots.Size() - 1;
    for (size_t i = (size_t)(Hash(number) >> 32) & mask;; i = (i + 1) & mask) {
        uint64_t slot = m_slots[i];
        if (slot == 0)
            return -1;
        if ((uint32_t)(slot >> 32) == number)
            return (int64_t)(uint32_t)slot - 1;
    }
}

bool CNumberIndex::Grow()
{
    size_t size = m_slots.Size() ? m_slots.Size() * 2 : 16;
    // Entries can't stay where they are, because the wider mask changes their home slots. They are
    // copied out, the table is cleared, and each is inserted again with the stored + 1 taken off.
    CArray<uint64_t> old(m_slots);
    if (old.Error() == kErrNoMemory || !m_slots.Resize(0) || !m_slots.Resize(size, 0))
        return false;
    m_nUsed = 0;
    for (size_t i = 0; i < old.Size(); ++i)
        if (old[i] != 0)
            Insert((uint32_t)(old[i] >> 32), (uint32_t)old[i] - 1);
    return true;
}

// The containers share one budget, so SetMemoryLimit covers them together. If the budget itself
// can't be made, Decode reports kErrNoMemory.
CDecoder::CDecoder()
    : m_budget(CBudgetRef::Make(kDefaultMemoryLimit)),
      m_segments(m_budget),
      m_regionBitmaps(m_budget),
      m_headers(m_budget),
      m_segmentIndex(m_budget),
      m_pageIndex(m_budget),
      m_regionIndex(m_budget)
{
}

CDecoder::~CDecoder()
{
    // The decoders were built on m_reader, so they are released before it.
    m_mmr.Reset();
    m_huffman.Reset();
    m_arithmetic.Reset();
    m_regionBitmaps.Clear();
    m_segments.Clear();
    m_headers.Clear();
    m_reader.Reset();
}

void CDecoder::SetGlobals(const uint8_t* data, size_t length)
{
    // Only the pointer is kept, so the bytes must stay alive until Decode has run. Decode uses
    // them only for data without the file ID.
    m_pGlobals = data;
    m_nGlobalsLength = length;
}

void CDecoder::SetMemoryLimit(uint64_t nBytes)
{
    if (m_budget)
        m_budget->SetLimit(nBytes);
}

bool CDecoder::StartReader(const uint8_t* data, size_t length)
{
    // A new stream gets a new reader and new decoders, so no coder state passes from the globals
    // to the page data. Segments already decoded stay in m_segments.
    m_reader = CSharedRef<CStreamReader>::Make(data, length);
    if (!m_reader)
        return false;
    m_arithmetic = CArithmeticRef::Make(m_reader, m_budget);
    m_huffman = CHuffmanRef::Make(m_reader);
    m_mmr = CMMRRef::Make(m_reader);
    return m_arithmetic && m_arithmetic->GetError() == 0 && m_huffman && m_mmr;
}

void CDecoder::Decode(const uint8_t* data, size_t length)
{
    if (!m_budget) {
        m_nError = kErrNoMemory;
        return;
    }
    m_bPageCountKnown = false;
    m_bRandomAccess = false;
    m_nPageCount = -1;
    if (length >= 8 && memcmp(data, kFileId, 8) == 0) {
        if (!StartReader(data, length)) {
            SetError(kErrNoMemory);
            return;
        }
        m_reader->SetPosition(8);
        uint8_t flags = m_reader->ReadByte();
        // Both flag bits count when clear: 0x01 means sequential with a page count following, 0x02
        // means random access with the count unknown, which leaves m_nPageCount at -1.
        m_bRandomAccess = (flags & 1) == 0;
        m_bPageCountKnown = (flags & 2) == 0;
        if (m_bPageCountKnown)
            m_nPageCount = (int32_t)m_reader->ReadUInt32();
        TakeReaderError();
    } else {
        m_bPageCountKnown = true;
        m_nPageCount = 1;
        if (m_pGlobals) {
            if (!StartReader(m_pGlobals, m_nGlobalsLength)) {
                SetError(kErrNoMemory);
                return;
            }
            // The globals run first, so that the segments of the page data can find them by
            // number.
            RunSegmentLoop();
            if (m_nError != 0)
                return;
        }
        if (!StartReader(data, length)) {
            SetError(kErrNoMemory);
            return;
        }
    }
    if (m_nError == 0)
        RunSegmentLoop();
}

void CDecoder::TakeReaderError()
{
    if (m_reader && m_reader->GetError() != 0)
        SetError(m_reader->GetError());
}

void CDecoder::RunSegmentLoop()
{
    CArray<CSegmentRef> pending(m_budget);
    CStreamReader& reader = *m_reader;
    while (reader.GetPosition() < reader.GetLength()) {
        CSegmentHeaderRef header = ReadSegmentHeader();
        if (m_nError != 0)
            return;
        if (!m_headers.Append(header)) {
            SetError(kErrNoMemory);
            return;
        }
        uint8_t type = header->type;
        if (type == 51)
            break;
        if (type == 49) {
            // No data is expected, but a declared length is still passed over.
            if (!m_bRandomAccess && header->dataLength != CSegmentHeader::kUnknownLength)
                reader.Skip(header->dataLength);
            continue;
        }
        CSegmentRef segment = CreateSegment(*header);
        if (m_nError != 0)
            return;
        if (!segment) {
            SetError(kErrNoMemory);
            return;
        }
        segment->SetHeader(header);
        if (m_bRandomAccess) {
            if (!pending.Append(segment)) {
                SetError(kErrNoMemory);
                return;
            }
            continue;
        }
        // In sequential order the data directly follows the header. DecodeSegment leaves the
        // reader at the end of that data, where the next header starts.
        DecodeSegment(*segment, reader.GetPosition());
        if (m_nError != 0 || !AddSegment(segment))
            return;
    }
    // Random access: all headers came first; the data follows in the same order.
    uint64_t start = reader.GetPosition();
    for (size_t i = 0; i < pending.Size(); ++i) {
        DecodeSegment(*pending[i], start);
        if (m_nError != 0 || !AddSegment(pending[i]))
            return;
        // Read after decoding, because an unknown length may have been replaced by the one found.
        // If it is still unknown, the segment has taken all the rest.
        uint32_t length = pending[i]->GetHeader()->dataLength;
        start = length == CSegmentHeader::kUnknownLength ? reader.GetLength() : start + length;
    }
}

CSegmentHeaderRef CDecoder::ReadSegmentHeader()
{
    CStreamReader& reader = *m_reader;
    CSegmentHeaderRef header = CSegmentHeaderRef::Make();
    if (!header) {
        SetError(kErrNoMemory);
        return header;
    }
    header->referred.SetBudget(m_budget);
    header->number = reader.ReadUInt32();
    uint8_t flags = reader.ReadByte();
    header->type = flags & 0x3F;
    header->pageAssociationIs4Bytes = (flags >> 6) & 1;
    header->deferredNonRetain = (flags >> 7) & 1;
    uint8_t first = reader.ReadByte();
    uint32_t count = first >> 5;
    uint64_t retentionBytes = 0;
    if (count == 5 || count == 6) {
        SetError(kErrReferredCount);
        return header;
    }
    // A count of 7 marks the long form, with 29 bits of count in the low 5 bits and the next three
    // bytes. It is followed by one retention bit per reference and one for the segment itself,
    // rounded up to bytes: 9 references need 10 bits, and (9 + 8) / 8 gives 2.
    if (count == 7) {
        count = (uint32_t)(first & 0x1F) << 24;
        count |= (uint32_t)reader.ReadByte() << 16;
        count |= (uint32_t)reader.ReadByte() << 8;
        count |= reader.ReadByte();
        retentionBytes = ((uint64_t)count + 8) / 8;
    }
    header->referredCount = count;
    if (reader.GetError() != 0) {
        TakeReaderError();
        return header;
    }
    // The width of each reference depends on this segment's own number, so segment 300 with 3
    // references needs 6 bytes. Checking that against the data left comes before Resize, so a huge
    // count in a short stream allocates nothing.
    uint64_t size = header->number <= 256 ? 1 : header->number <= 65536 ? 2 : 4;
    uint64_t left = reader.GetLimit() - reader.GetPosition();
    if (retentionBytes + count * size > left) {
        SetError(kErrEndOfData);
        return header;
    }
    reader.Skip((int64_t)retentionBytes);
    if (!header->referred.Resize(count, 0)) {
        SetError(header->referred.Error());
        return header;
    }
    for (uint32_t i = 0; i < count; ++i)
        header->referred[i] = size == 1 ? reader.ReadByte() : size == 2 ? reader.ReadUInt16() : reader.ReadUInt32();
    header->pageAssociation = header->pageAssociationIs4Bytes ? reader.ReadUInt32() : reader.ReadByte();
    header->dataLength = reader.ReadUInt32();
    TakeReaderError();
    return header;
}

// Returns null in two cases: with an error set for a type that isn't handled, and without one when
// the allocation failed, which the caller turns into kErrNoMemory. The bool argument is true for
// the immediate region types (such as 6 and 7) and false for the intermediate ones (such as 4).
CSegmentRef CDecoder::CreateSegment(const CSegmentHeader& header)
{
    switch (header.type) {
    case 0:
        return CSegmentRef(new (std::nothrow) CSymbolDictionarySegment(this));
    case 4:
        return CSegmentRef(new (std::nothrow) CTextRegionSegment(this, false));
    case 6:
    case 7:
        return CSegmentRef(new (std::nothrow) CTextRegionSegment(this, true));
    case 16:
        return CSegmentRef(new (std::nothrow) CPatternDictionarySegment(this));
    case 20:
        return CSegmentRef(new (std::nothrow) CHalftoneRegionSegment(this, false));
    case 22:
    case 23:
        return CSegmentRef(new (std::nothrow) CHalftoneRegionSegment(this, true));
    case 36:
        return CSegmentRef(new (std::nothrow) CGenericRegionSegment(this, false));
    case 38:
    case 39:
        return CSegmentRef(new (std::nothrow) CGenericRegionSegment(this, true));
    case 40:
        return CSegmentRef(new (std::nothrow) CRefinementRegionSegment(this, false, header.referred));
    case 42:
    case 43:
        return CSegmentRef(new (std::nothrow) CRefinementRegionSegment(this, true, header.referred));
    case 48:
        return CSegmentRef(new (std::nothrow) CPageInformationSegment(this));
    case 50:
        return CSegmentRef(new (std::nothrow) CEndOfStripeSegment(this));
    case 62:
        return CSegmentRef(new (std::nothrow) CExtensionSegment(this));
    // Profiles and code tables.
    case 52:
    case 53:
        SetError(kErrUnsupported);
        return CSegmentRef();
    default:
        SetError(kErrUnknownSegment);
        return CSegmentRef();
    }
}

// The segment reads only its own data; the next segment starts where that data ends.
void CDecoder::DecodeSegment(CSegment& segment, uint64_t start)
{
    CStreamReader& reader = *m_reader;
    const uint64_t length = reader.GetLength();
    uint32_t declared = segment.GetHeader()->dataLength;
    uint64_t end = declared == CSegmentHeader::kUnknownLength ? length : start + declared;
    // Both ends are clamped to the stream: with 100 bytes, a segment at 90 declaring 20 is limited
    // to 100.
    reader.SetLimit((size_t)(end < length ? end : length));
    reader.SetPosition((size_t)(start < length ? start : length));
    segment.Decode();
    // The limit is lifted again so that the next header can be read.
    reader.SetLimit(length);
    TakeReaderError();
    // The length is fetched again because decoding may have filled in an unknown one. Setting the
    // position from it passes over bytes the segment left unread.
    uint32_t found = segment.GetHeader()->dataLength;
    end = found == CSegmentHeader::kUnknownLength ? length : start + found;
    reader.SetPosition((size_t)(end < length ? end : length));
}

bool CDecoder::AddSegment(const CSegmentRef& segment)
{
    // The position is taken before the append, so it is the index the segment is about to get.
    // Page information (type 48) is also indexed by page, and the first one for a page stays the
    // one found.
    uint32_t position = (uint32_t)m_segments.Size();
    const CSegmentHeader& header = *segment->GetHeader();
    bool ok = m_segments.Append(segment) && m_segmentIndex.Insert(header.number, position);
    if (ok && header.type == 48)
        ok = m_pageIndex.Insert(header.pageAssociation, position);
    if (!ok)
        SetError(kErrNoMemory);
    return ok;
}

CSharedRef<CPageInformationSegment> CDecoder::GetPageInformationSegment(uint32_t page) const
{
    int64_t at = m_pageIndex.Find(page);
    if (at < 0)
        return CSharedRef<CPageInformationSegment>();
    // The cast holds because AddSegment puts only type 48 in this index, and CreateSegment makes
    // that type a CPageInformationSegment.
    return m_segments[(size_t)at].StaticCast<CPageInformationSegment>();
}

CSegmentRef CDecoder::FindSegment(uint32_t number) const
{
    int64_t at = m_segmentIndex.Find(number);
    return at < 0 ? CSegmentRef() : m_segments[(size_t)at];
}

CBitmapRef CDecoder::FindRegionBitmap(uint32_t number) const
{
    int64_t at = m_regionIndex.Find(number);
    return at < 0 ? CBitmapRef() : m_regionBitmaps[(size_t)at];
}

void CDecoder::AddRegionBitmap(const CBitmapRef& bitmap)
{
    // The bitmap must be non-null and already carry its segment number, which is the key
    // FindRegionBitmap looks up. If a number comes twice, the first bitmap is the one found.
    uint32_t position = (uint32_t)m_regionBitmaps.Size();
    if (!m_regionBitmaps.Append(bitmap) || !m_regionIndex.Insert(bitmap->GetSegmentNumber(), position))
        SetError(kErrNoMemory);
}

}  // namespace jbig2
