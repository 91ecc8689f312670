/*
 * Turns string bytes into codes, and codes into CIDs or Unicode code points, from tables that are
 * filled by add calls and put in order on demand. Added ranges wait in a pending list until a
 * read, or a long list, merges them into disjoint sorted ranges that a binary search can use.
 * Codespace ranges are sorted on the first read after a change; they settle how many bytes a code
 * takes before its value is sought in the mapping and then in the notdef ranges. Destinations of
 * several characters share one store of UTF-16 units, which ranges refer to by index. Because
 * const reads can rewrite these tables, range pointers handed out earlier do not outlast an add
 * followed by a read, and concurrent first reads need a lock.
 */
#include "fonts/PdfCMap.h"

#include "core/PdfErrors.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Appends with the capacity doubled when full, so that long runs of additions stay linear.
template <typename T, unsigned N>
int AppendGrowing(CPdfVector<T, N>* pVector, const T& value)
{
    if (pVector->Size() == pVector->Capacity()) {
        unsigned nCapacity = pVector->Capacity();
        // Keeps the doubled capacity, counted in bytes, within 32 bits: for a 16-byte SRange
        // growth stops past 134217727 entries.
        if (nCapacity > 0x7FFFFFFFu / sizeof(T))
            return PDF_ERR_NO_MEMORY;
        int status = pVector->Reserve(nCapacity < N ? N : 2 * nCapacity);
        if (status != PDF_OK)
            return status;
    }
    return pVector->Append(value);
}

// A range of the merge with its age: the higher wins where ranges overlap.
struct SAgedRange {
    CPdfGenericCMap::SRange range;
    // 0 for ranges merged earlier, which are disjoint and need no order among themselves; 1 and up
    // for pending ones in the order they were added.
    uint32_t nAge;
};

// Compares instead of subtracting, as an unsigned difference may not fit the int result. Equal
// starts may come out in either order, since the sweep pushes all of them before it picks a
// winner.
int CompareFirst(const void* a, const void* b)
{
    uint32_t x = static_cast<const SAgedRange*>(a)->range.first, y = static_cast<const SAgedRange*>(b)->range.first;
    return (x > y) - (x < y);
}

// A max-heap of indexes into the aged ranges, by age.
class CAgeHeap {
public:
    explicit CAgeHeap(const SAgedRange* pRanges) : m_pRanges(pRanges) {}
    int Reserve(unsigned n) { return m_heap.Reserve(n); }
    int Push(uint32_t nIndex)
    {
        int status = AppendGrowing(&m_heap, nIndex);
        if (status != PDF_OK)
            return status;
        // The new index climbs while its parent has a lower age, which restores the heap after an
        // append at the end.
        for (unsigned i = m_heap.Size() - 1; i > 0 && Older((i - 1) / 2, i); i = (i - 1) / 2)
            Swap(i, (i - 1) / 2);
        return PDF_OK;
    }
    bool Empty() const { return m_heap.Size() == 0; }
    uint32_t Top() const { return m_heap[0]; }
    // The heap must not be empty, or the size would wrap below zero. The last index takes the
    // root's place and sinks below any child with a higher age.
    void Pop()
    {
        unsigned n = m_heap.Size() - 1;
        m_heap[0] = m_heap[n];
        m_heap.SetSize(n);
        for (unsigned i = 0;;) {
            unsigned l = 2 * i + 1, r = l + 1, best = i;
            if (l < n && Older(best, l))
                best = l;
            if (r < n && Older(best, r))
                best = r;
            if (best == i)
                break;
            Swap(i, best);
            i = best;
        }
    }

private:
    // Takes positions in the heap, not range indexes; true when the range at a has a lower age
    // than the one at b.
    bool Older(unsigned a, unsigned b) const { return m_pRanges[m_heap[a]].nAge < m_pRanges[m_heap[b]].nAge; }
    void Swap(unsigned a, unsigned b)
    {
        uint32_t t = m_heap[a];
        m_heap[a] = m_heap[b];
        m_heap[b] = t;
    }
    // Borrowed: the array must stay in place for as long as the heap is used.
    const SAgedRange* m_pRanges;
    CPdfVector<uint32_t, 64> m_heap;
};

// ReadCode's binary search depends on exactly this order, byte count before first code, so the two
// must change together.
int CompareCodespace(const void* a, const void* b)
{
    const auto* x = static_cast<const CPdfGenericCMap::SCodespace*>(a);
    const auto* y = static_cast<const CPdfGenericCMap::SCodespace*>(b);
    if (x->nBytes != y->nBytes)
        return x->nBytes < y->nBytes ? -1 : 1;
    return (x->first > y->first) - (x->first < y->first);
}

// n is at most 4, as more bytes would push the first ones out of the result. The bytes 81 40 give
// 0x8140.
uint32_t BigEndian(const unsigned char* p, unsigned n)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// Decodes UTF-16 units into code points; false for a lone or reversed surrogate.
bool DecodeUnits(const unsigned short* pUnits, unsigned n, CPdfCodePointList* pOut)
{
    // Without pOut the units are only checked. On false, pOut may already hold the characters
    // before the bad unit.
    for (unsigned i = 0; i < n; ++i) {
        unsigned int u = pUnits[i];
        if (u >= 0xDC00 && u <= 0xDFFF)
            return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= n || pUnits[i + 1] < 0xDC00 || pUnits[i + 1] > 0xDFFF)
                return false;
            // D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, and with 0x10000 added U+1F600. The
            // increment steps over the low surrogate.
            u = (((u & 0x3FF) << 10) | (pUnits[++i] & 0x3FF)) + 0x10000;
        }
        if (pOut && pOut->Append(u) != PDF_OK)
            return false;
    }
    return true;
}

}  // namespace

const unsigned char* CPdfCMapIdentityH::ReadCode(const unsigned char* pBytes, unsigned nLength,
                                                 unsigned int* pValue) const
{
    // A single byte left at the end of a string makes no code.
    if (nLength < 2)
        return nullptr;
    *pValue = static_cast<unsigned int>(pBytes[0]) << 8 | pBytes[1];
    return pBytes + 2;
}

const unsigned char* PdfReadUtf16BECodePoint(const unsigned char* pBytes, unsigned nLength, unsigned int* pCodePoint)
{
    if (nLength < 2)
        return nullptr;
    unsigned int high = static_cast<unsigned int>(pBytes[0]) << 8 | pBytes[1];
    if (high < 0xD800 || high > 0xDFFF) {
        *pCodePoint = high;
        return pBytes + 2;
    }
    // A high surrogate needs two more bytes, and a low one cannot come first. The code point is
    // left unwritten on failure, so callers must test the returned pointer.
    if (high >= 0xDC00 || nLength < 4)
        return nullptr;
    unsigned int low = static_cast<unsigned int>(pBytes[2]) << 8 | pBytes[3];
    if (low < 0xDC00 || low > 0xDFFF)
        return nullptr;
    *pCodePoint = (((high & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
    return pBytes + 4;
}

int CPdfGenericCMap::CRangeSet::Insert(const SRange& range)
{
    // Merging now and then keeps the pending list short and the count honest.
    if (m_pending.Size() >= 4096 && m_pending.Size() >= m_sorted.Size()) {
        int status = Compact();
        if (status != PDF_OK)
            return status;
    }
    // The sum may overstate the total, since pending ranges can replace older ones. Only when the
    // merged count still reaches the limit is the new range refused.
    if (m_sorted.Size() + m_pending.Size() >= kMaxRanges) {
        int status = Compact();
        if (status != PDF_OK)
            return status;
        if (m_sorted.Size() >= kMaxRanges)
            return PDF_ERR_OVERFLOW;
    }
    return AppendGrowing(&m_pending, range);
}

// A sweep over the codes: at each point where a range starts or the winning one ends, the
// youngest range that holds the code owns it up to the next such point.
int CPdfGenericCMap::CRangeSet::Compact()
{
    // Readers call this before each lookup, so the case with nothing to merge has to cost next to
    // nothing.
    if (m_pending.Size() == 0)
        return PDF_OK;
    unsigned n = m_sorted.Size() + m_pending.Size();
    SAgedRange* pAll = static_cast<SAgedRange*>(malloc(sizeof(SAgedRange) * static_cast<size_t>(n)));
    if (!pAll)
        return PDF_ERR_NO_MEMORY;
    for (unsigned i = 0; i < m_sorted.Size(); ++i)
        pAll[i] = {m_sorted[i], 0};
    for (unsigned i = 0; i < m_pending.Size(); ++i)
        pAll[m_sorted.Size() + i] = {m_pending[i], i + 1};
    qsort(pAll, n, sizeof(SAgedRange), CompareFirst);

    CPdfVector<SRange, 64> merged;
    CAgeHeap heap(pAll);
    int status = merged.Reserve(n);
    if (status == PDF_OK)
        status = heap.Reserve(n);
    unsigned nNext = 0;
    // Wider than a code, so that the point after a range ending at 0xFFFFFFFF can be held and ends
    // the loop instead of wrapping to 0.
    uint64_t x = pAll[0].range.first;
    uint32_t nOwner = 0;
    bool bOpen = false;  // the last merged range may still grow
    while (status == PDF_OK && x <= 0xFFFFFFFFull) {
        while (status == PDF_OK && nNext < n && pAll[nNext].range.first <= x)
            status = heap.Push(nNext++);
        // Only an ended range at the top matters; ended ones deeper in the heap stay until they
        // surface.
        while (!heap.Empty() && pAll[heap.Top()].range.last < x)
            heap.Pop();
        if (status != PDF_OK)
            break;
        // No range holds x, so the sweep jumps over the gap to the next start, or stops when no
        // range is left.
        if (heap.Empty()) {
            bOpen = false;
            if (nNext == n)
                break;
            x = pAll[nNext].range.first;
            continue;
        }
        uint32_t nTop = heap.Top();
        const SRange& owner = pAll[nTop].range;
        // The winner's piece is cut short where another range starts, since that one may be
        // younger. In a mapping, 10-20 to 100 followed by 12-14 to 500 becomes 10-11 to 100, 12-14
        // to 500 and 15-20 to 105.
        uint64_t end = static_cast<uint64_t>(owner.last) + 1;
        if (nNext < n && pAll[nNext].range.first < end)
            end = pAll[nNext].range.first;
        // An older range starting inside the winner also cuts it, without taking over. With 10-20
        // younger than 15-30, the piece 10-14 is extended here to 10-20 and the older range gets
        // 21-30.
        if (bOpen && nTop == nOwner && static_cast<uint64_t>(merged[merged.Size() - 1].last) + 1 == x) {
            merged[merged.Size() - 1].last = static_cast<uint32_t>(end - 1);
        } else {
            SRange piece = owner;
            piece.first = static_cast<uint32_t>(x);
            piece.last = static_cast<uint32_t>(end - 1);
            piece.value = owner.value + (piece.first - owner.first);
            status = AppendGrowing(&merged, piece);
        }
        nOwner = nTop;
        bOpen = true;
        x = end;
    }
    free(pAll);
    // The sweep worked on copies, so a failure up to here leaves both lists as they were.
    if (status != PDF_OK)
        return status;
    m_sorted.Clear();
    status = m_sorted.Reserve(merged.Size());
    if (status == PDF_OK)
        status = m_sorted.Append(merged.Data(), merged.Size());
    if (status == PDF_OK)
        m_pending.Clear();
    return status;
}

// Sees merged ranges only, so Compact must have succeeded first. The search relies on these being
// sorted and disjoint.
const CPdfGenericCMap::SRange* CPdfGenericCMap::CRangeSet::Find(uint32_t nCode) const
{
    unsigned lo = 0, hi = m_sorted.Size();
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (nCode < m_sorted[mid].first)
            hi = mid;
        else if (nCode > m_sorted[mid].last)
            lo = mid + 1;
        else
            return &m_sorted[mid];
    }
    return nullptr;
}

const CPdfGenericCMap::SRange* CPdfGenericCMap::CRangeSet::Ranges(unsigned* pCount) const
{
    *pCount = m_sorted.Size();
    return m_sorted.Data();
}

CPdfGenericCMap::CPdfGenericCMap(bool bToUnicode) : m_bToUnicode(bToUnicode) {}

CPdfGenericCMap::~CPdfGenericCMap()
{
    // Frees the name copies still in the chain when a BeginUse was not matched by an EndUse.
    for (unsigned i = 0; i < m_useChain.Size(); ++i)
        free(m_useChain[i]);
}

int CPdfGenericCMap::InsertRange(CRangeSet* pSet, uint32_t first, uint32_t last, uint32_t nValue, uint32_t nSeq)
{
    return pSet->Insert({first, last, nValue, nSeq});
}

int CPdfGenericCMap::AddCodespaceRange(uint32_t first, uint32_t last, unsigned nBytes)
{
    if (nBytes < 1 || nBytes > 4 || last < first)
        return PDF_ERR_WRONG_TYPE;
    // Computed in 64 bits because a four-byte code shifts by 32. A one-byte range may end at 255
    // at most.
    uint64_t nMax = (1ull << (8 * nBytes)) - 1;
    if (last > nMax)
        return PDF_ERR_WRONG_TYPE;
    if (m_codespace.Size() >= kMaxRanges)
        return PDF_ERR_OVERFLOW;
    int status = AppendGrowing(&m_codespace, SCodespace{first, last, nBytes});
    if (status == PDF_OK)
        m_bCodespaceChanged = true;
    return status;
}

int CPdfGenericCMap::AddCidRange(uint32_t first, uint32_t last, uint32_t nCid)
{
    if (m_bToUnicode)
        return PDF_ERR_INVALID;
    // A reversed range is an error here, whereas AddBfRange accepts one and adds nothing.
    if (last < first)
        return PDF_ERR_WRONG_TYPE;
    return InsertRange(&m_mapping, first, last, nCid);
}

int CPdfGenericCMap::AddNotdefRange(uint32_t first, uint32_t last, uint32_t nCid)
{
    if (m_bToUnicode)
        return PDF_ERR_INVALID;
    if (last < first)
        return PDF_ERR_WRONG_TYPE;
    return InsertRange(&m_notdef, first, last, nCid);
}

// Keeps the UTF-16 units of a destination of several characters: [count, units...].
int CPdfGenericCMap::StoreSequence(const unsigned char* pDest, unsigned nLength, uint32_t* pSeq)
{
    unsigned nUnits = nLength / 2;
    // The extra unit is the count stored ahead of the characters.
    if (m_sequences.Size() + nUnits + 1 > kMaxSequenceUnits)
        return PDF_ERR_OVERFLOW;
    uint32_t nAt = m_sequences.Size();
    int status = AppendGrowing(&m_sequences, static_cast<unsigned short>(nUnits));
    for (unsigned i = 0; i < nUnits && status == PDF_OK; ++i)
        status = AppendGrowing(&m_sequences, static_cast<unsigned short>(pDest[2 * i] << 8 | pDest[2 * i + 1]));
    // Drops the half-written sequence, so that the store holds complete ones only.
    if (status != PDF_OK) {
        m_sequences.SetSize(nAt);
        return status;
    }
    *pSeq = nAt + 1;
    return PDF_OK;
}

namespace {

// One code point that uses up the destination (*pSeveral false), several readable ones
// (*pSeveral true), or false when the bytes are not UTF-16BE text of at most 512 bytes.
bool ReadDestination(const unsigned char* pDest, unsigned nLength, unsigned int* pCodePoint, bool* pSeveral)
{
    if (!pDest || nLength > CPdfGenericCMap::kMaxDestinationBytes || nLength % 2 != 0)
        return false;
    // An empty destination fails here, because no code point can be read from it.
    const unsigned char* p = PdfReadUtf16BECodePoint(pDest, nLength, pCodePoint);
    if (!p)
        return false;
    *pSeveral = p != pDest + nLength;
    // Reads the remaining characters only to check them. 00 66 00 69 leaves two bytes after U+0066
    // and so counts as several, while the surrogate pair D83D DE00 uses up its four bytes as one.
    while (p && p != pDest + nLength) {
        unsigned int ignored;
        p = PdfReadUtf16BECodePoint(p, static_cast<unsigned>(pDest + nLength - p), &ignored);
    }
    return p != nullptr;
}

}  // namespace

int CPdfGenericCMap::AddBfChar(uint32_t nCode, const unsigned char* pDest, unsigned nLength)
{
    return AddBfRange(nCode, nCode, pDest, nLength);
}

int CPdfGenericCMap::AddBfRange(uint32_t first, uint32_t last, const unsigned char* pDest, unsigned nLength)
{
    unsigned int nCodePoint = 0;
    bool bSeveral = false;
    if (!m_bToUnicode || !ReadDestination(pDest, nLength, &nCodePoint, &bSeveral))
        return PDF_ERR_INVALID;
    // Tested after the destination, so an unreadable one is reported even for a reversed range.
    if (last < first)
        return PDF_OK;  // holds no code
    if (!bSeveral)
        return InsertRange(&m_mapping, first, last, nCodePoint);
    uint32_t nSeq = 0;
    int status = StoreSequence(pDest, nLength, &nSeq);
    // All codes of the range share one stored sequence. The value starts at 0 and grows only when
    // a merge cuts off the front of the range, so that the remaining codes keep their steps.
    return status == PDF_OK ? InsertRange(&m_mapping, first, last, 0, nSeq) : status;
}

bool CPdfGenericCMap::GetSequence(const SRange& range, uint32_t nCode, CPdfCodePointList* pSequence) const
{
    // Needs a range with a nonzero seq. The units are copied because the last one is changed for
    // this code: a range from 0x10 to the units 0066 0069 gives 0066 006B for code 0x12.
    const unsigned short* pUnits = m_sequences.Data() + (range.seq - 1);
    unsigned nUnits = pUnits[0];
    unsigned short units[kMaxDestinationBytes / 2];
    memcpy(units, pUnits + 1, sizeof(unsigned short) * nUnits);
    uint64_t nLast = static_cast<uint64_t>(units[nUnits - 1]) + range.value + (nCode - range.first);
    if (nLast > 0xFFFF)
        return false;
    units[nUnits - 1] = static_cast<unsigned short>(nLast);
    if (pSequence)
        pSequence->Clear();
    // Decoding again catches a step that breaks the text, such as a last unit D7FF stepping to the
    // lone surrogate D800.
    return DecodeUnits(units, nUnits, pSequence);
}

bool CPdfGenericCMap::Lookup(uint32_t nCode, unsigned int* pValue, CPdfCodePointList* pSequence) const
{
    if (m_mapping.Compact() != PDF_OK)
        return false;
    const SRange* pRange = m_mapping.Find(nCode);
    if (!pRange)
        return false;
    if (pRange->seq) {
        if (!GetSequence(*pRange, nCode, pSequence))
            return false;
        *pValue = kSeveralCharacters;
        return true;
    }
    // The 64-bit sum cannot wrap, so a value past the limit is noticed. In a ToUnicode map plain
    // values stop at 0x10FFFF and cannot be mistaken for kSeveralCharacters.
    uint64_t nValue = static_cast<uint64_t>(pRange->value) + (nCode - pRange->first);
    if (nValue > (m_bToUnicode ? 0x10FFFFull : 0xFFFFFFFFull))
        return false;
    *pValue = static_cast<unsigned int>(nValue);
    return true;
}

bool CPdfGenericCMap::LookupNotdef(uint32_t nCode, unsigned int* pValue) const
{
    if (m_notdef.Compact() != PDF_OK)
        return false;
    const SRange* pRange = m_notdef.Find(nCode);
    if (!pRange)
        return false;
    *pValue = pRange->value;
    return true;
}

// Sorts the codespace ranges by byte count, then first code, and notes for every first byte
// the code length of bytes that no range holds: the byte count of the ranges whose first byte
// fits it, else the shortest byte count of all (0 without ranges).
void CPdfGenericCMap::PrepareCodespace() const
{
    qsort(m_codespace.Data(), m_codespace.Size(), sizeof(SCodespace), CompareCodespace);
    // Per byte count, how many ranges have begun minus ended at each first-byte value.
    int starts[4][257] = {};
    unsigned nShortest = 0;
    for (unsigned i = 0; i < m_codespace.Size(); ++i) {
        const SCodespace& cs = m_codespace[i];
        unsigned shift = 8 * (cs.nBytes - 1);
        // A two-byte range 8140-9FFC adds 1 at 0x81 and takes it away at 0xA0. A range reaching
        // first byte 0xFF ends at index 256, hence the 257 entries.
        ++starts[cs.nBytes - 1][cs.first >> shift];
        --starts[cs.nBytes - 1][(cs.last >> shift) + 1];
        if (!nShortest || cs.nBytes < nShortest)
            nShortest = cs.nBytes;
    }
    int running[4] = {};
    for (unsigned b = 0; b < 256; ++b) {
        m_firstByteLength[b] = static_cast<unsigned char>(nShortest);
        // Runs from four bytes down to one, so that the shortest fitting length is written last
        // and wins.
        for (unsigned k = 4; k-- > 0;) {
            running[k] += starts[k][b];
            if (running[k] > 0)
                m_firstByteLength[b] = static_cast<unsigned char>(k + 1);
        }
    }
    m_bCodespaceChanged = false;
}

const unsigned char* CPdfGenericCMap::ReadCode(const unsigned char* pBytes, unsigned nLength,
                                               unsigned int* pValue) const
{
    return ReadCode(pBytes, nLength, pValue, nullptr);
}

const unsigned char* CPdfGenericCMap::ReadCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pValue,
                                               CPdfCodePointList* pSequence) const
{
    unsigned n = nLength < 4 ? nLength : 4;
    if (n == 0)
        return nullptr;
    if (m_bCodespaceChanged)
        PrepareCodespace();
    unsigned nBytes = 0;
    uint32_t nCode = 0;
    // Shorter codes are tried first and the first match ends the search. With 00-80 in one byte
    // and 8140-9FFC in two, the byte 81 matches nothing alone, and 81 40 then matches as two
    // bytes.
    for (unsigned k = 1; k <= n && !nBytes; ++k) {
        uint32_t v = BigEndian(pBytes, k);
        // The last range of k bytes that starts at or before v.
        unsigned lo = 0, hi = m_codespace.Size();
        while (lo < hi) {
            unsigned mid = (lo + hi) / 2;
            const SCodespace& cs = m_codespace[mid];
            if (cs.nBytes < k || (cs.nBytes == k && cs.first <= v))
                lo = mid + 1;
            else
                hi = mid;
        }
        // The entry before lo may belong to a shorter byte count, so its length is checked as well
        // as its end.
        if (lo > 0 && m_codespace[lo - 1].nBytes == k && v <= m_codespace[lo - 1].last) {
            nBytes = k;
            nCode = v;
        }
    }
    // Unmatched bytes are still consumed, so that reading can go on behind them. With the ranges
    // above, 81 20 takes two bytes, and F0, which fits no first byte, takes the shortest length,
    // one. Null is returned when there are no codespace ranges or too few bytes remain.
    if (!nBytes) {
        unsigned nGuess = m_firstByteLength[pBytes[0]];
        if (!nGuess || nGuess > nLength)
            return nullptr;
        unsigned int nCid = 0;
        *pValue = LookupNotdef(BigEndian(pBytes, nGuess), &nCid) ? nCid : 0;
        return pBytes + nGuess;
    }
    unsigned int nValue = 0;
    // A mapping range whose value steps out of bounds also falls through to the notdef ranges, and
    // then to 0.
    if (!Lookup(nCode, &nValue, pSequence) && !LookupNotdef(nCode, &nValue))
        nValue = 0;
    *pValue = nValue;
    return pBytes + nBytes;
}

const CPdfGenericCMap::SRange* CPdfGenericCMap::GetRanges(bool bNotdef, unsigned* pCount) const
{
    CRangeSet& set = bNotdef ? m_notdef : m_mapping;
    // Callers should go by the count, which is 0 both for an empty set and for a failed merge.
    if (set.Compact() != PDF_OK) {
        *pCount = 0;
        return nullptr;
    }
    return set.Ranges(pCount);
}

const CPdfGenericCMap::SCodespace* CPdfGenericCMap::GetCodespaceRanges(unsigned* pCount) const
{
    if (m_bCodespaceChanged)
        PrepareCodespace();
    *pCount = m_codespace.Size();
    return m_codespace.Data();
}

int CPdfGenericCMap::BeginUse(const char* name)
{
    // Call this before running the named CMap, and EndUse after it, but only when this succeeded:
    // a failure adds no name, and an EndUse would then remove the enclosing one.
    for (unsigned i = 0; i < m_useChain.Size(); ++i)
        if (strcmp(m_useChain[i], name) == 0)
            return PDF_ERR_INVALID;
    if (m_useChain.Size() >= kMaxUseDepth)
        return PDF_ERR_OVERFLOW;
    // The chain owns its copy, so the caller's name need not outlive the call.
    char* pCopy = strdup(name);
    if (!pCopy)
        return PDF_ERR_NO_MEMORY;
    int status = m_useChain.Append(pCopy);
    if (status != PDF_OK)
        free(pCopy);
    return status;
}

void CPdfGenericCMap::EndUse()
{
    // Removes the innermost name; with an empty chain nothing happens.
    if (m_useChain.Size() > 0) {
        free(m_useChain[m_useChain.Size() - 1]);
        m_useChain.SetSize(m_useChain.Size() - 1);
    }
}
