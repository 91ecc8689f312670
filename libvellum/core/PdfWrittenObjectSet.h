#ifndef VELLUM_CORE_PDFWRITTENOBJECTSET_H
#define VELLUM_CORE_PDFWRITTENOBJECTSET_H

#include "core/PdfMap.h"

#include <stdint.h>

// CPdfWriter::BeginObject and the stream writer open every object with CR LF; an object's
// cross-reference offset is that of its "N G obj", this many bytes after the frame's start.
const uint64_t kPdfObjectFrameLead = 2;

// Where one object of a save ended up: at a file offset, or as the object at nValue of the
// object stream nStream.
struct SPdfWrittenObject {
    uint32_t nNumber;
    uint32_t nGeneration;
    uint64_t nValue;
    bool bInObjectStream;
    uint32_t nStream;

    // A free entry: offset 0 holds the file's header, never an object.
    bool IsFree() const { return !bInObjectStream && nValue == 0; }
};

struct CPdfUInt64Order {
    static int Compare(uint64_t a, uint64_t b) { return (a > b) - (a < b); }
};

// The objects written by one save, walked in order of number and then generation; the
// cross-reference section is made from it. Offsets count from the file's header: bytes before
// "%PDF-" (nHeaderPosition of them, copied with the original file) are not part of the PDF.
class CPdfWrittenObjectSet {
public:
    typedef CPdfMap<uint64_t, SPdfWrittenObject, CPdfUInt64Order> Map;
    typedef Map::Node Node;

    explicit CPdfWrittenObjectSet(uint64_t nHeaderPosition = 0) : m_nHeaderPosition(nHeaderPosition) {}

    bool Contains(uint32_t nNumber, uint32_t nGeneration) const { return m_map.Find(Key(nNumber, nGeneration)) != nullptr; }
    // An object at a position of the target file; an object already in the set keeps its
    // first place.
    int AddAtOffset(uint32_t nNumber, uint32_t nGeneration, uint64_t nPosition);
    // The offset a section gives for a position of the target file.
    uint64_t OffsetOf(uint64_t nPosition) const { return nPosition - m_nHeaderPosition; }
    int AddInObjectStream(uint32_t nNumber, uint32_t nStream, uint32_t nIndex);
    // A free entry (object 0 of a complete file).
    int AddFree(uint32_t nNumber, uint32_t nGeneration);
    unsigned Count() const { return m_map.Count(); }
    // 0 for an empty set.
    uint32_t HighestNumber() const { return m_nHighest; }
    Node* First() const { return m_map.First(); }
    static Node* Next(Node* node) { return Map::Next(node); }

private:
    static uint64_t Key(uint32_t nNumber, uint32_t nGeneration) { return (uint64_t(nNumber) << 32) | nGeneration; }
    int Add(const SPdfWrittenObject& object);

    Map m_map;
    uint64_t m_nHeaderPosition;
    uint32_t m_nHighest = 0;
};

#endif
