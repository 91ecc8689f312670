/*
 * Feeds a file to the parser one byte at a time and turns the file position at each callback into
 * the offsets of two values, the /Contents string and the /ByteRange array. OnName notes one of
 * these keys, and the next value callback either uses the note or drops it. A span is stored only
 * after its first and last bytes have been read back from the file. These reads restore the
 * position, because parsing continues from it. Both getters give 0, 0 until a span has been
 * stored.
 */
#include "signatures/PdfSignatureDictionaryLoaderOffsets.h"

#include "core/PdfErrors.h"
#include "core/PdfFile.h"

#include <string.h>

namespace {

// The six white-space characters of PDF: NUL, tab, line feed, form feed, carriage return and
// space.
bool IsBlank(unsigned char c)
{
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

}  // namespace

int ParseFromFile(CPdfFile* pFile, CPdfParser::IDataHandler* pHandler)
{
    CPdfParser parser;
    parser.SetDataHandler(pHandler);
    for (;;) {
        unsigned char c = 0;
        size_t nCount = 0;
        int status = pFile->Read(&c, 1, &nCount);
        // PDF_ERR_NOT_FOUND is let through as the end of the file: with nCount at 0 the parser
        // gets an empty last chunk and can finish.
        if (status != PDF_OK && status != PDF_ERR_NOT_FOUND)
            return status;
        if (parser.Parse(&c, nCount, nCount == 0) == 0)
            return parser.GetStatus();
    }
}

CPdfSignatureDictionaryLoaderOffsets::CPdfSignatureDictionaryLoaderOffsets(CPdfFile* pFile)
    : CPdfSignatureDictionaryLoader(true, false), m_pFile(pFile)
{
}

void CPdfSignatureDictionaryLoaderOffsets::GetContentsOffsets(int64_t* pStart, int64_t* pEnd) const
{
    *pStart = m_nContentsStart;
    *pEnd = m_nContentsEnd;
}

void CPdfSignatureDictionaryLoaderOffsets::GetByteRangeOffsets(int64_t* pStart, int64_t* pEnd) const
{
    *pStart = m_nByteRangeStart;
    *pEnd = m_nByteRangeEnd;
}

bool CPdfSignatureDictionaryLoaderOffsets::Tell(CPdfParser* pParser, uint64_t* pPosition)
{
    int status = m_pFile->Tell(pPosition);
    if (status != PDF_OK)
        pParser->Stop(status);
    return status == PDF_OK;
}

bool CPdfSignatureDictionaryLoaderOffsets::ByteAt(CPdfParser* pParser, uint64_t nPosition, unsigned char* pByte)
{
    uint64_t nHere = 0;
    if (!Tell(pParser, &nHere))
        return false;
    size_t nCount = 0;
    int status = m_pFile->Seek(nPosition);
    if (status == PDF_OK)
        status = m_pFile->Read(pByte, 1, &nCount);
    // The seek back is tried even after a failed read, since ParseFromFile takes its next byte
    // from there. Its own error is reported only when the read succeeded.
    int back = m_pFile->Seek(nHere);
    if (status == PDF_OK && nCount != 1)
        status = PDF_ERR_NOT_FOUND;
    if (status == PDF_OK)
        status = back;
    if (status != PDF_OK)
        pParser->Stop(status);
    return status == PDF_OK;
}

bool CPdfSignatureDictionaryLoaderOffsets::CheckSpan(CPdfParser* pParser, uint64_t nStart, uint64_t nEnd, char open,
                                                     char close, int64_t* pStart, int64_t* pEnd)
{
    unsigned char first = 0;
    unsigned char last = 0;
    if (nEnd <= nStart + 1 || !ByteAt(pParser, nStart, &first) || !ByteAt(pParser, nEnd - 1, &last))
        return false;
    // Other delimiters are no error: the span stays unset and loading goes on. A /Contents written
    // as "(...)" is loaded this way but gets no offsets.
    if (first != static_cast<unsigned char>(open) || last != static_cast<unsigned char>(close))
        return true;
    *pStart = static_cast<int64_t>(nStart);
    *pEnd = static_cast<int64_t>(nEnd);
    return true;
}

void CPdfSignatureDictionaryLoaderOffsets::OnName(CPdfParser* pParser, const char* pName)
{
    m_nPending = kNone;
    CPdfSignatureDictionaryLoader::OnName(pParser, pName);
    // The base class must see the name first, because only then does ExpectsValue tell a key from
    // a value. In "/Contents /ByteRange" the second name is a value and starts no wait.
    if (!ExpectsValue())
        return;  // a value, or a stop
    Pending nKey = strcmp(pName, "Contents") == 0 ? kContents : strcmp(pName, "ByteRange") == 0 ? kByteRange : kNone;
    uint64_t nPosition = 0;
    if (nKey == kNone || !Tell(pParser, &nPosition))
        return;
    m_nPending = nKey;
    // The parser is at the delimiter that ended the key.
    m_nKeyEnd = nPosition > 0 ? nPosition - 1 : 0;
}

void CPdfSignatureDictionaryLoaderOffsets::OnString(CPdfParser* pParser, const char* pData, unsigned nLength)
{
    // Once a span is stored, its end is not 0, so a second /Contents cannot replace it.
    bool bContents = m_nPending == kContents && m_nContentsEnd == 0;
    m_nPending = kNone;
    if (bContents) {
        uint64_t nEnd = 0;
        if (!Tell(pParser, &nEnd))
            return;
        // The search starts at the delimiter that ended the key, since that may already be the
        // "<". With "/Contents <00>" at position 100, the key ends at the blank at 109, the "<" is
        // at 110 and the file stands at 114, giving 110 to 114. Without the blank, the "<" is at
        // 109 itself.
        uint64_t nStart = m_nKeyEnd;
        unsigned char c = 0;
        for (; nStart < nEnd; ++nStart) {
            if (!ByteAt(pParser, nStart, &c))
                return;
            if (!IsBlank(c))
                break;
        }
        if (!CheckSpan(pParser, nStart, nEnd, '<', '>', &m_nContentsStart, &m_nContentsEnd))
            return;
    }
    CPdfSignatureDictionaryLoader::OnString(pParser, pData, nLength);
}

void CPdfSignatureDictionaryLoaderOffsets::OnArrayBegin(CPdfParser* pParser)
{
    bool bByteRange = m_nPending == kByteRange && m_nByteRangeEnd == 0;
    m_nPending = kNone;
    uint64_t nPosition = 0;
    if (bByteRange) {
        if (!Tell(pParser, &nPosition))
            return;
        m_nByteRangeOpen = nPosition > 0 ? nPosition - 1 : 0;
    }
    CPdfSignatureDictionaryLoader::OnArrayBegin(pParser);
    // Tells OnObjectLoaded that the nested value it hears of next is this array; the position of
    // its "[" waits in m_nByteRangeOpen until then.
    m_bInByteRange = bByteRange;
}

void CPdfSignatureDictionaryLoaderOffsets::OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser)
{
    // The flag is taken down at once, so a later nested value is not measured. The file now stands
    // just past the "]": "[0 10 20 30]" at position 200 gives 200 to 212.
    bool bByteRange = m_bInByteRange;
    m_bInByteRange = false;
    uint64_t nEnd = 0;
    if (bByteRange &&
        (!Tell(pParser, &nEnd) ||
         !CheckSpan(pParser, m_nByteRangeOpen, nEnd, '[', ']', &m_nByteRangeStart, &m_nByteRangeEnd)))
        return;
    CPdfSignatureDictionaryLoader::OnObjectLoaded(pLoader, pParser);
}

// Any other value ends the wait for the value of /Contents or /ByteRange.

void CPdfSignatureDictionaryLoaderOffsets::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    m_nPending = kNone;
    CPdfSignatureDictionaryLoader::OnKeyword(pParser, pKeyword);
}

// In "/Contents 5 0 R" the 5 ends the wait, so a value given by reference gets no span.
void CPdfSignatureDictionaryLoaderOffsets::OnInteger(CPdfParser* pParser, int nValue)
{
    m_nPending = kNone;
    CPdfSignatureDictionaryLoader::OnInteger(pParser, nValue);
}

void CPdfSignatureDictionaryLoaderOffsets::OnReal(CPdfParser* pParser, float fValue)
{
    m_nPending = kNone;
    CPdfSignatureDictionaryLoader::OnReal(pParser, fValue);
}

void CPdfSignatureDictionaryLoaderOffsets::OnBoolean(CPdfParser* pParser, int bValue)
{
    m_nPending = kNone;
    CPdfSignatureDictionaryLoader::OnBoolean(pParser, bValue);
}

void CPdfSignatureDictionaryLoaderOffsets::OnNull(CPdfParser* pParser)
{
    m_nPending = kNone;
    CPdfSignatureDictionaryLoader::OnNull(pParser);
}

void CPdfSignatureDictionaryLoaderOffsets::OnDictionaryBegin(CPdfParser* pParser)
{
    m_nPending = kNone;
    CPdfSignatureDictionaryLoader::OnDictionaryBegin(pParser);
}
