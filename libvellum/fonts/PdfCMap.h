#ifndef VELLUM_FONTS_PDFCMAP_H
#define VELLUM_FONTS_PDFCMAP_H

#include "core/PdfVector.h"

#include <stdint.h>

// Code points handed out for a code that maps to several characters (a ligature's "ff").
typedef CPdfVector<unsigned int, 8> CPdfCodePointList;

// Turns the bytes of a shown string into codes and codes into values: CIDs (encodings) or
// Unicode code points (ToUnicode maps).
class CPdfCMap {
public:
    // Reads the code at the start of the bytes: the pointer just past it, or null when no code
    // can be read (the value is then not written).
    virtual const unsigned char* ReadCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pValue) const = 0;
    // 0 horizontal, 1 vertical.
    virtual int GetWMode() const = 0;
    virtual ~CPdfCMap() = default;
};

// Two-byte codes that are their own CIDs.
class CPdfCMapIdentityH : public CPdfCMap {
public:
    const unsigned char* ReadCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pValue) const override;
    int GetWMode() const override { return 0; }
};

class CPdfCMapIdentityV : public CPdfCMapIdentityH {
public:
    int GetWMode() const override { return 1; }
};

// One code point of UTF-16BE bytes: the pointer past it, or null for fewer than two bytes, a
// lone or reversed surrogate.
const unsigned char* PdfReadUtf16BECodePoint(const unsigned char* pBytes, unsigned nLength, unsigned int* pCodePoint);

// A table-driven CMap: codespace ranges, mapping ranges (cid ranges of an encoding, bf ranges
// of a ToUnicode map) and notdef ranges. A later range replaces what it overlaps of earlier
// ones. Filled by a CMap program or by its add operations, then read.
class CPdfGenericCMap : public CPdfCMap {
public:
    // Hostile-input bounds: ranges of one kind, and the UTF-16 units of several-character
    // destinations; -992 beyond them.
    static constexpr unsigned kMaxRanges = 1u << 20;
    static constexpr unsigned kMaxSequenceUnits = 1u << 24;
    // A bf destination holds at most this many bytes.
    static constexpr unsigned kMaxDestinationBytes = 512;
    // The one value that stands for a destination of several characters.
    static constexpr unsigned int kSeveralCharacters = 0xFFFFFF;
    // usecmap nesting.
    static constexpr unsigned kMaxUseDepth = 8;

    // A mapping or notdef range in code order. seq is 0 for a plain value; otherwise the range
    // maps to a UTF-16 sequence (seq - 1 indexes its length in the sequence store) whose last
    // unit steps by value + (code - first).
    struct SRange {
        uint32_t first;
        uint32_t last;
        uint32_t value;
        uint32_t seq;
    };
    struct SCodespace {
        uint32_t first;
        uint32_t last;
        unsigned nBytes;
    };

    explicit CPdfGenericCMap(bool bToUnicode);
    CPdfGenericCMap(const CPdfGenericCMap&) = delete;
    CPdfGenericCMap& operator=(const CPdfGenericCMap&) = delete;
    ~CPdfGenericCMap() override;

    // A code of the codespace and its value: the mapping, else the notdef range's CID, else 0
    // (0xFFFFFF for several characters). Bytes that match no codespace range still make a code
    // of the length their first byte suggests, valued by the notdef ranges.
    const unsigned char* ReadCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pValue) const override;
    // The same; a code of several characters also puts them into *pSequence.
    const unsigned char* ReadCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pValue,
                                  CPdfCodePointList* pSequence) const;
    int GetWMode() const override { return m_nWMode; }
    void SetWMode(int nWMode) { m_nWMode = nWMode; }
    bool IsToUnicode() const { return m_bToUnicode; }

    // The mapping of a code, without the codespace: false when no mapping range holds it (a bf
    // value past U+10FFFF counts as none). Several characters give 0xFFFFFF and, with a list,
    // the characters.
    bool Lookup(uint32_t nCode, unsigned int* pValue, CPdfCodePointList* pSequence = nullptr) const;
    // The notdef range's CID of a code; false when none holds it.
    bool LookupNotdef(uint32_t nCode, unsigned int* pValue) const;

    int AddCodespaceRange(uint32_t first, uint32_t last, unsigned nBytes);
    int AddCidRange(uint32_t first, uint32_t last, uint32_t nCid);
    int AddNotdefRange(uint32_t first, uint32_t last, uint32_t nCid);
    // A destination of UTF-16BE bytes; -999 when it cannot be read or the map is not ToUnicode.
    int AddBfChar(uint32_t nCode, const unsigned char* pDest, unsigned nLength);
    int AddBfRange(uint32_t first, uint32_t last, const unsigned char* pDest, unsigned nLength);

    // The ranges in code order (mapping, or notdef with bNotdef) and the codespace ranges.
    const SRange* GetRanges(bool bNotdef, unsigned* pCount) const;
    const SCodespace* GetCodespaceRanges(unsigned* pCount) const;
    // The characters of one code of a sequence range; false when its last unit steps past U+FFFF.
    bool GetSequence(const SRange& range, uint32_t nCode, CPdfCodePointList* pSequence) const;

    // The chain of usecmap names being run into this map: -999 for a name already in it (a
    // CMap that uses itself), -992 beyond kMaxUseDepth, -1000 on memory.
    int BeginUse(const char* name);
    void EndUse();

private:
    // One kind of ranges: disjoint ones in code order plus newer ones not yet merged in.
    class CRangeSet {
    public:
        CRangeSet() = default;
        CRangeSet(const CRangeSet&) = delete;
        CRangeSet& operator=(const CRangeSet&) = delete;

        int Insert(const SRange& range);
        // Merges the pending ranges in, later ones over earlier ones.
        int Compact();
        const SRange* Find(uint32_t nCode) const;
        const SRange* Ranges(unsigned* pCount) const;

    private:
        CPdfVector<SRange, 64> m_sorted;
        CPdfVector<SRange, 64> m_pending;
    };

    int InsertRange(CRangeSet* pSet, uint32_t first, uint32_t last, uint32_t nValue, uint32_t nSeq = 0);
    int StoreSequence(const unsigned char* pDest, unsigned nLength, uint32_t* pSeq);
    void PrepareCodespace() const;

    int m_nWMode = 0;
    bool m_bToUnicode;
    // Merged on the first read after a change.
    mutable CRangeSet m_mapping;
    mutable CRangeSet m_notdef;
    // Sorted, with the first-byte table, on the first read after a change.
    mutable CPdfVector<SCodespace, 8> m_codespace;
    mutable unsigned char m_firstByteLength[256] = {};
    mutable bool m_bCodespaceChanged = false;
    CPdfVector<unsigned short, 256> m_sequences;
    CPdfVector<char*, 8> m_useChain;
};

#endif
