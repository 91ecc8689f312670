#ifndef VELLUM_FILTERS_PDFLZWEXPANDER_H
#define VELLUM_FILTERS_PDFLZWEXPANDER_H

#include "filters/PdfFilterBuffer.h"

#include <stddef.h>

// LZW code expander: codes of 9 to 12 bits, most significant bit first, Clear 256, end of data
// 257. The decoded bytes collect in an output buffer.
class CPdfLZWExpander {
public:
    enum { kGoOn = 0, kEndOfData = 1, kNoMemory = 2, kBadCode = 3 };

    CPdfLZWExpander() = default;
    CPdfLZWExpander(const CPdfLZWExpander&) = delete;
    CPdfLZWExpander& operator=(const CPdfLZWExpander&) = delete;
    ~CPdfLZWExpander();

    // Allocates the code tables; false when that fails. With early change the code width grows
    // one code sooner.
    bool Init(bool earlyChange);
    // Takes one input byte; kNoMemory also when the output would pass `nLimit` bytes.
    int PutByte(unsigned char byte, size_t nLimit);

protected:
    CPdfFilterBuffer m_output;

private:
    enum { kNoCode = 0xFFFF, kTableSize = 4096, kMaxString = 4095 };

    int Expand(unsigned code, size_t nLimit);
    void AddEntry();

    unsigned m_nCodeWidth = 9;
    unsigned m_nBits = 0;
    unsigned m_nBitCount = 0;
    unsigned m_nPrevCode = kNoCode;
    unsigned char m_nFirstChar = 0;
    unsigned m_nNextCode = 258;
    unsigned short* m_pPrefix = nullptr;
    unsigned char* m_pSuffix = nullptr;
    bool m_bEarlyChange = true;
    unsigned char m_stack[kMaxString];
};

#endif
