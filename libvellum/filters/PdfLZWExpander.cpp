/*
 * Turns a stream of LZW codes back into bytes. PutByte gathers input bits until a whole code is
 * there, Expand appends that code's string to the output, and AddEntry then defines the next table
 * entry. An entry holds a prefix code and one last byte, so a string is read by following prefixes
 * down to a literal. Init must succeed before the first PutByte, since the tables are allocated
 * there.
 */
#include "filters/PdfLZWExpander.h"

#include "core/PdfTrace.h"

#include <stdlib.h>

CPdfLZWExpander::~CPdfLZWExpander()
{
    free(m_pPrefix);
    free(m_pSuffix);
}

bool CPdfLZWExpander::Init(bool earlyChange)
{
    // Zeroed, so that codes used before they are defined read defined values.
    m_pPrefix = static_cast<unsigned short*>(calloc(kTableSize, sizeof(unsigned short)));
    m_pSuffix = static_cast<unsigned char*>(calloc(kTableSize, 1));
    m_bEarlyChange = earlyChange;
    return m_pPrefix && m_pSuffix;
}

int CPdfLZWExpander::PutByte(unsigned char byte, size_t nLimit)
{
    m_nBits = (m_nBits << 8) | byte;
    m_nBitCount += 8;
    // Codes have at least 9 bits, so one input byte completes at most one code.
    if (m_nBitCount < m_nCodeWidth)
        return kGoOn;
    m_nBitCount -= m_nCodeWidth;
    unsigned code = (m_nBits >> m_nBitCount) & ((1u << m_nCodeWidth) - 1);
    m_nBits &= (1u << m_nBitCount) - 1;
    if (code == 256) {
        m_nCodeWidth = 9;
        m_nNextCode = 258;
        m_nPrevCode = kNoCode;
        return kGoOn;
    }
    if (code == 257)
        return kEndOfData;
    // The first code after the start or a Clear has no predecessor, so it adds no table entry.
    if (m_nPrevCode == kNoCode) {
        m_nPrevCode = code;
        m_nFirstChar = static_cast<unsigned char>(code);
        return m_output.AppendByte(m_nFirstChar, nLimit) == 0 ? kGoOn : kNoMemory;
    }
    int result = Expand(code, nLimit);
    if (result != kGoOn)
        return result;
    // Must follow Expand, which sets m_nFirstChar, the last byte of the new entry.
    AddEntry();
    m_nPrevCode = code;
    return kGoOn;
}

int CPdfLZWExpander::Expand(unsigned code, size_t nLimit)
{
    // The string is collected backwards, from its last byte to its first.
    unsigned char* top = m_stack + kMaxString;
    unsigned c = code;
    // The code being defined right now: the previous string plus its own first byte. After code
    // 65, code 258 gives 65 65.
    if (code >= m_nNextCode) {
        *--top = m_nFirstChar;
        c = m_nPrevCode;
    }
    for (;;) {
        if (top == m_stack) {
            PdfTrace("Fatal error during code expansion.\n");
            return kBadCode;
        }
        if (c <= 255)
            break;
        *--top = m_pSuffix[c];
        c = m_pPrefix[c];
    }
    *--top = static_cast<unsigned char>(c);
    m_nFirstChar = *top;
    size_t n = static_cast<size_t>(m_stack + kMaxString - top);
    return m_output.Append(top, n, nLimit) == 0 ? kGoOn : kNoMemory;
}

void CPdfLZWExpander::AddEntry()
{
    // Entry 4094 is the last one stored, so the width stays at 12 bits until a Clear.
    if (m_nNextCode > 4094)
        return;
    m_pPrefix[m_nNextCode] = static_cast<unsigned short>(m_nPrevCode);
    m_pSuffix[m_nNextCode] = m_nFirstChar;
    ++m_nNextCode;
    // With early change, 10-bit codes start once m_nNextCode is 511, otherwise at 512.
    unsigned switchAt = m_nNextCode + (m_bEarlyChange ? 1 : 0);
    if (switchAt == 512 || switchAt == 1024 || switchAt == 2048)
        ++m_nCodeWidth;
}
