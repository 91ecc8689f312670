/*
 * Passes each decoded chunk to the stream's own CMap parser and returns that parser's status
 * unchanged.
 */
#include "fonts/PdfCMapStream.h"

#include "core/PdfDocument.h"

CPdfCMapStream::CPdfCMapStream(CPdfDocument* pDocument, CPdfGenericCMap* pTarget)
    : CPdfStream(pDocument), m_parser(pDocument, pTarget)
{
}

int CPdfCMapStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast)
{
    return m_parser.Feed(pData, nLength, bLast);
}
