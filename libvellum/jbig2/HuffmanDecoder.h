#ifndef VELLUM_JBIG2_HUFFMANDECODER_H
#define VELLUM_JBIG2_HUFFMANDECODER_H

#include "jbig2/Array.h"
#include "jbig2/SharedRef.h"
#include "jbig2/StreamReader.h"

#include <stdint.h>

namespace jbig2 {

// One line of a Huffman table: values rangeLow .. rangeLow + 2^rangeLength - 1 behind a
// prefix code. Special range lengths mark the end, out-of-band and lower-range lines.
struct CHuffmanLine {
    enum : int32_t { kEnd = -1, kOutOfBand = -2, kLowerRange = -3 };
    int32_t rangeLow;
    int32_t prefixLength;
    int32_t rangeLength;
    int32_t code;
};

typedef CArray<CHuffmanLine> CHuffmanTable;

// A decoded integer; valid 0 means out-of-band.
struct CDecodedValue {
    int32_t value;
    int32_t valid;
};

// Builds a table from lines with prefix lengths: lines of length 0 are dropped, the rest
// sorted by prefix length (stable), given canonical codes and closed with an end line.
// kErrRegion when a length exceeds 32 or the code lengths do not form a prefix code.
int AssignHuffmanCodes(const CHuffmanLine* lines, size_t count, CHuffmanTable* pTable);

// Standard table B.n (1 to 15), closed by its end line; null for other n.
const CHuffmanLine* GetStandardTable(int n);

// Huffman decoding over the decoder's reader, so bits and bytes move one position.
class CHuffmanDecoder {
public:
    explicit CHuffmanDecoder(const CSharedRef<CStreamReader>& reader) : m_reader(reader) {}

    // A value outside int32 sets the sticky error kErrRegion and gives {0, 1}.
    CDecodedValue Decode(const CHuffmanLine* table);
    int GetError() const { return m_nError; }

private:
    CSharedRef<CStreamReader> m_reader;
    int m_nError = 0;
};

}  // namespace jbig2

#endif
