/*
 * Collects decoded pieces in one heap block that grows as they arrive. A clear resets only the
 * length, so a stream decoded again writes over the block it already has.
 */
#include "graphics/PdfBufferedStream.h"

#include "core/PdfErrors.h"
#include "core/PdfObjectSource.h"
#include "filters/PdfFilter.h"

#include <stdlib.h>
#include <string.h>

CPdfBufferedStream::CPdfBufferedStream(IPdfObjectSource* pDocument) : CPdfStream(pDocument) {}

CPdfBufferedStream::~CPdfBufferedStream()
{
    free(m_pData);
}

void CPdfBufferedStream::OnClear()
{
    CPdfStream::OnClear();
    m_nLength = 0;
}

size_t PdfStreamOutputLimit(IPdfObjectSource* pDocument)
{
    return CPdfFilter::StreamLimit(pDocument ? pDocument->GetMemoryBudget() : 0);
}

int CPdfBufferedStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool)
{
    if (nLength == 0)
        return PDF_OK;
    size_t nLimit = PdfStreamOutputLimit(GetDocument());
    // Subtracting from the limit avoids the wrap that adding a huge nLength to m_nLength could
    // cause.
    if (nLength > nLimit - m_nLength)
        return PDF_ERR_NO_MEMORY;
    size_t nNeeded = m_nLength + nLength;
    if (nNeeded > m_nCapacity) {
        // Doubling keeps many small pieces from copying the buffer over and over.
        size_t nCapacity = m_nCapacity < nLimit / 2 ? m_nCapacity * 2 : nLimit;
        // Doubling a capacity of 0 gives 0, so a first piece of 10 bytes gets 500 when the limit
        // allows.
        if (nCapacity < m_nCapacity + kMinimumGrowth)
            nCapacity = m_nCapacity + kMinimumGrowth;
        if (nCapacity < nNeeded)
            nCapacity = nNeeded;
        if (nCapacity > nLimit)
            nCapacity = nLimit;
        // A failed realloc leaves the old block allocated, so m_pData must keep pointing to it
        // until the call succeeds.
        unsigned char* p = static_cast<unsigned char*>(realloc(m_pData, nCapacity));
        if (!p)
            return PDF_ERR_NO_MEMORY;
        m_pData = p;
        m_nCapacity = nCapacity;
    }
    memcpy(m_pData + m_nLength, pData, nLength);
    m_nLength = nNeeded;
    return PDF_OK;
}
