#include "core/PdfFile.h"

#include "core/PdfErrors.h"
#include "core/PdfVersion.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const size_t kHeaderScanLength = 1023;
const char kHeader[] = "%PDF-";
const size_t kHeaderLength = sizeof(kHeader) - 1;
const size_t kVersionLength = 3;

// The backward keyword search reads the file in blocks of this size less the keyword's length
// (the rest of the window holds the start of the block after, for keywords that straddle two
// blocks). Any size finds the same occurrence; a few KiB keep a search through a large damaged
// file from turning into hundreds of thousands of tiny reads.
const size_t kWindowSize = 4096;

const size_t kFormatBufferSize = 1000;

// Parse starts with small reads (most objects are short) and doubles them while the handler
// wants more, up to a size that keeps large streams from costing a read per kilobyte.
const size_t kFirstParseChunk = 1000;
const size_t kMaxParseChunk = 64u << 10;

bool IsPdfWhiteSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

// The offset after "startxref": white space (the line end included), then decimal digits up to
// kMaxSize. The tokeniser is not involved: a plain number is all that may stand here. False
// when there is no number, it is too large, or it runs to the end of a full read and so may go
// on beyond it.
bool ReadStartXRefNumber(const unsigned char* p, size_t nCount, size_t nRequested, uint64_t* pValue)
{
    size_t i = 0;
    while (i < nCount && IsPdfWhiteSpace(p[i]))
        ++i;
    size_t nFirstDigit = i;
    uint64_t value = 0;
    for (; i < nCount && p[i] >= '0' && p[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(p[i] - '0');
        if (value > CPdfFile::kMaxSize)
            return false;
    }
    if (i == nFirstDigit || (i == nCount && nCount == nRequested))
        return false;
    *pValue = value;
    return true;
}

}  // namespace

int CPdfFile::ReadHeader(CPdfVersion* pVersion)
{
    m_nHeaderOffset = 0;
    int status = Seek(0);
    if (status != PDF_OK)
        return status;
    unsigned char buffer[kHeaderScanLength];
    size_t nCount = 0;
    status = Read(buffer, sizeof(buffer), &nCount);
    if (status != PDF_OK && status != PDF_ERR_NOT_FOUND)
        return status;
    // The header must be followed by its three version bytes inside what was read.
    for (size_t p = 0; p + kHeaderLength + kVersionLength <= nCount; ++p) {
        if (memcmp(buffer + p, kHeader, kHeaderLength) != 0)
            continue;
        m_nHeaderOffset = p;
        char text[kVersionLength + 1];
        memcpy(text, buffer + p + kHeaderLength, kVersionLength);
        text[kVersionLength] = 0;
        return pVersion->Parse(text);
    }
    return PDF_ERR_FORMAT;
}

int CPdfFile::GetSize(uint64_t* pSize)
{
    uint64_t nPosition = 0;
    int status = Tell(&nPosition);
    if (status != PDF_OK)
        return status;
    status = SeekToEnd();
    if (status != PDF_OK)
        return status;
    uint64_t nSize = 0;
    status = Tell(&nSize);
    int nBack = Seek(nPosition);
    if (status != PDF_OK)
        return status;
    if (nBack != PDF_OK)
        return nBack;
    if (nSize > kMaxSize)
        return PDF_ERR_OVERFLOW;
    *pSize = nSize;
    return PDF_OK;
}

int CPdfFile::IsEmpty(bool* pEmpty)
{
    uint64_t nSize = 0;
    int status = GetSize(&nSize);
    if (status == PDF_OK)
        *pEmpty = nSize == 0;
    return status;
}

int CPdfFile::GetFilePosition(uint64_t nOffset, uint64_t* pPosition) const
{
    if (nOffset > kMaxSize - m_nHeaderOffset)
        return PDF_ERR_NOT_FOUND;
    *pPosition = m_nHeaderOffset + nOffset;
    return PDF_OK;
}

int CPdfFile::FindLastKeyword(const char* keyword, uint64_t nEnd, uint64_t* pPosition)
{
    uint64_t nSize = 0;
    int status = GetSize(&nSize);
    if (status != PDF_OK)
        return status;
    // Bytes past the end of the file do not exist: an end beyond it is the file's end.
    if (nEnd == 0 || nEnd > nSize)
        nEnd = nSize;
    m_nEndLimit = nEnd;

    const size_t k = strlen(keyword);
    const size_t nBlock = kWindowSize - k;
    unsigned char window[kWindowSize];
    // Bytes at window[nBlock...] that follow the current block in the file.
    size_t nCarry = 0;
    uint64_t end = nEnd;
    while (end > 0) {
        size_t nWant = end < nBlock ? static_cast<size_t>(end) : nBlock;
        uint64_t start = end - nWant;
        unsigned char* pBlock = window + nBlock - nWant;
        status = Seek(start);
        if (status != PDF_OK)
            return status;
        size_t nCount = 0;
        status = Read(pBlock, nWant, &nCount);
        if (status != PDF_OK && status != PDF_ERR_NOT_FOUND)
            return status;
        if (nCount == 0)
            return PDF_ERR_NOT_FOUND;
        if (nCount < nWant) {
            // What follows the short block in the file is unknown: drop the carried bytes.
            memmove(window + nBlock - nCount, pBlock, nCount);
            nCarry = 0;
        }
        const unsigned char* pStart = window + nBlock - nCount;
        size_t nValid = nCount + nCarry;
        for (size_t i = nValid >= k ? nValid - k + 1 : 0; i-- > 0;) {
            if (memcmp(pStart + i, keyword, k) == 0) {
                *pPosition = start + i;
                return PDF_OK;
            }
        }
        nCarry = nCount < k ? nCount : k;
        memmove(window + nBlock, pStart, nCarry);
        end = start;
    }
    return PDF_ERR_NOT_FOUND;
}

int CPdfFile::FindStartXRef(uint64_t nEnd)
{
    static const char kKeyword[] = "startxref";
    uint64_t nKeyword = 0;
    int status = FindLastKeyword(kKeyword, nEnd, &nKeyword);
    if (status != PDF_OK)
        return status;
    return ReadStartXRefOffset(nKeyword + sizeof(kKeyword) - 1);
}

int CPdfFile::ReadStartXRefOffset(uint64_t nAfterKeyword)
{
    int status = Seek(nAfterKeyword);
    if (status != PDF_OK)
        return status;
    unsigned char buffer[100];
    size_t nCount = 0;
    status = Read(buffer, sizeof(buffer), &nCount);
    if (status != PDF_OK && status != PDF_ERR_NOT_FOUND)
        return status;
    uint64_t nOffset = 0;
    uint64_t nPosition = 0;
    if (!ReadStartXRefNumber(buffer, nCount, sizeof(buffer), &nOffset) ||
        GetFilePosition(nOffset, &nPosition) != PDF_OK || Seek(nPosition) != PDF_OK)
        return PDF_ERR_NOT_FOUND;
    unsigned char keyword[4];
    status = Read(keyword, sizeof(keyword), &nCount);
    if (status != PDF_OK)
        return status;
    m_nXRefPosition = nPosition;
    m_bClassicXRef = memcmp(keyword, "xref", sizeof(keyword)) == 0;
    return Seek(nPosition);
}

int CPdfFile::FindTrailer(uint64_t nEnd)
{
    uint64_t nKeyword = 0;
    int status = FindLastKeyword("trailer", nEnd, &nKeyword);
    if (status != PDF_OK)
        return status;
    return Seek(nKeyword);
}

int CPdfFile::Truncate(uint64_t)
{
    return PDF_ERR_UNSUPPORTED;
}

// Formats into a 1000-byte buffer, or a heap buffer of the exact size for longer text.
int CPdfFile::Printf(const char* format, ...)
{
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int nLength = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (nLength < 0)
        return PDF_ERR_INVALID;
    if (static_cast<size_t>(nLength) < sizeof(buffer))
        return Write(buffer, static_cast<size_t>(nLength));
    size_t nSize = static_cast<size_t>(nLength) + 1;
    char* pText = static_cast<char*>(malloc(nSize));
    if (!pText)
        return PDF_ERR_NO_MEMORY;
    va_start(args, format);
    int nAgain = vsnprintf(pText, nSize, format, args);
    va_end(args);
    int status = nAgain == nLength ? Write(pText, static_cast<size_t>(nLength)) : PDF_ERR_INVALID;
    free(pText);
    return status;
}

int CPdfFile::Parse(CPdfParser::IDataHandler* pHandler)
{
    CPdfParser parser;
    parser.SetDataHandler(pHandler);
    unsigned char* pBuffer = static_cast<unsigned char*>(malloc(kMaxParseChunk));
    if (!pBuffer)
        return PDF_ERR_NO_MEMORY;
    size_t nChunk = kFirstParseChunk;
    int status = PDF_OK;
    for (;;) {
        uint64_t nPosition = 0;
        status = Tell(&nPosition);
        if (status != PDF_OK)
            break;
        size_t nCount = 0;
        status = Read(pBuffer, nChunk, &nCount);
        if (status != PDF_OK && status != PDF_ERR_NOT_FOUND)
            break;
        if (nCount == 0) {
            status = PDF_ERR_FORMAT;
            break;
        }
        if (parser.Parse(pBuffer, nCount, false) == 0) {
            status = Seek(nPosition + parser.GetConsumed());
            if (status == PDF_OK)
                status = parser.GetStatus();
            break;
        }
        nChunk = nChunk * 2 < kMaxParseChunk ? nChunk * 2 : kMaxParseChunk;
    }
    free(pBuffer);
    return status;
}
