#ifndef VELLUM_CORE_PDFXREFTABLE_H
#define VELLUM_CORE_PDFXREFTABLE_H

#include "core/PdfMap.h"
#include "core/PdfVector.h"

#include <stdint.h>

class CPdfDictionary;
class CPdfFile;

// Where one object lives: at an offset (relative to the header), or at an index inside an
// object stream.
struct SPdfXRefEntry {
    uint32_t nValue;     // offset, or index inside the object stream
    bool bCompressed;
    uint32_t nAux;       // known stream data length (0: /Length decides), or the object stream
};

struct CPdfXRefKeyOrder {
    static int Compare(uint64_t a, uint64_t b) { return (a > b) - (a < b); }
};

// The cross-reference table of a document: entries by (number, generation), the newest
// trailer, and the repair scan that rebuilds the entries of a damaged file.
class CPdfXRefTable {
public:
    typedef CPdfMap<uint64_t, SPdfXRefEntry, CPdfXRefKeyOrder> Map;
    typedef Map::Node Node;

    // Object numbers and counts above this are refused: no real file comes near it, and it
    // keeps every count and offset sum far from overflow.
    static const uint32_t kMaxObjectNumber = 8388607;

    CPdfXRefTable() = default;
    CPdfXRefTable(const CPdfXRefTable&) = delete;
    CPdfXRefTable& operator=(const CPdfXRefTable&) = delete;
    ~CPdfXRefTable() { Clear(); }

    static uint64_t Key(uint32_t nNumber, uint32_t nGeneration) { return (uint64_t(nNumber) << 32) | nGeneration; }
    static uint32_t Number(const Node* node) { return static_cast<uint32_t>(node->key >> 32); }
    static uint32_t Generation(const Node* node) { return static_cast<uint32_t>(node->key); }

    // Frees the entries and the trailer; the flags stay.
    void Reset();
    void Clear() { Reset(); }
    const Node* Find(uint32_t nNumber, uint32_t nGeneration) const { return m_entries.Find(Key(nNumber, nGeneration)); }
    const Node* First() const { return m_entries.First(); }
    static const Node* Next(const Node* node) { return Map::Next(const_cast<Node*>(node)); }
    unsigned Count() const { return m_entries.Count(); }

    CPdfDictionary* GetTrailer() const { return m_pTrailer; }
    void SetTrailer(CPdfDictionary* pTrailer);
    // Adds an uncompressed entry unless the key is there (the first definition wins) or a newer
    // section freed the number. Offset 0 is the header: such an entry names no object.
    int AddEntry(uint32_t nNumber, uint32_t nGeneration, uint32_t nOffset);
    int AddCompressedEntry(uint32_t nNumber, uint32_t nGeneration, uint32_t nStream, uint32_t nIndex);
    // Adds an entry unless the key is there or the number was freed, or with bReplace
    // overwrites it whatever the older sections said.
    int InsertEntry(uint32_t nNumber, uint32_t nGeneration, bool bCompressed, uint32_t nAux, uint32_t nValue,
                    bool bReplace = false);
    // A free entry of the section being read: it hides the entries of older sections.
    int AddSectionFree(uint32_t nNumber);
    // Whether a section freed the number (object-stream headers must not bring it back).
    bool IsFreed(uint32_t nNumber) const { return m_freed.Find(nNumber) != nullptr; }
    // Remembers a data length measured for an uncompressed entry.
    void SetKnownLength(uint32_t nNumber, uint32_t nGeneration, uint32_t nLength);

    // Reads the sections from "startxref" along /Prev, repairing when they are damaged and
    // repair is allowed. nEnd 0 is the whole file.
    int Load(CPdfFile* pFile, uint64_t nLowerBound, uint64_t nEnd);
    int LoadSections(CPdfFile* pFile, uint64_t nLowerBound, uint64_t nEnd);
    // Rebuilds the entries by scanning the file for "n g obj" up to nEnd; switches repair off.
    // Without a trailer or a catalog among the objects found, succeeds only when object
    // streams were found, and leaves the trailer to be made from what they hold.
    int Repair(CPdfFile* pFile, uint64_t nStart, uint64_t nEnd);
    // The data length of the stream object at nPosition, found from its "endstream" rather
    // than its /Length; -999 when there is no stream data to measure.
    static int MeasureStreamLength(CPdfFile* pFile, uint64_t nPosition, uint32_t* pLength);
    // Whether every uncompressed entry's offset holds its own "n g obj" header.
    int Verify(CPdfFile* pFile);
    // Raises the trailer's /Size above the highest object number of the entries.
    int UpdateSize();

    bool IsRepairAllowed() const { return m_bRepairAllowed; }
    void DisallowRepair() { m_bRepairAllowed = false; }
    void AllowRepair() { m_bRepairAllowed = true; }
    bool IsRepaired() const { return m_bRepaired; }
    // Whether the object is one of the xref streams read: their strings are stored in the clear.
    bool IsXRefStream(uint32_t nNumber, uint32_t nGeneration) const;
    // Numbers of the object streams the last repair scan found, in file order.
    const CPdfVector<uint32_t, 16>& RepairedObjectStreams() const { return m_objectStreams; }

private:
    int ReadSection(CPdfFile* pFile, uint64_t nPosition, uint64_t nSize, bool bNewest, CPdfDictionary** ppDict);
    int ReadXRefStream(CPdfFile* pFile, uint64_t nPosition, uint64_t nSize, CPdfDictionary** ppDict);
    int LoadTrailerOnly(CPdfFile* pFile, uint64_t nEnd);
    int ReadTrailerAt(CPdfFile* pFile, CPdfDictionary** ppDict);
    int CommitSectionFrees();

    Map m_entries;
    CPdfDictionary* m_pTrailer = nullptr;
    bool m_bRepairAllowed = true;
    bool m_bRepaired = false;
    bool m_bTrailerOnly = false;
    CPdfVector<uint32_t, 16> m_objectStreams;
    CPdfVector<uint64_t, 16> m_xrefStreams;
    CPdfVector<uint32_t, 16> m_sectionFrees;
    CPdfSet<uint32_t, CPdfXRefKeyOrder> m_freed;
};

#endif
