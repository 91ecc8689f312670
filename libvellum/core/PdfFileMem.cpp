#include "core/PdfFileMem.h"

#include "core/PdfErrors.h"

#include <new>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

const size_t kGrowthStep = 1000;

}  // namespace

CPdfFileMem* CPdfFileMem::Create()
{
    return new (std::nothrow) CPdfFileMem();
}

CPdfFileMem::~CPdfFileMem()
{
    free(m_pData);
}

void CPdfFileMem::Release()
{
    delete this;
}

int CPdfFileMem::Read(void* pBuffer, size_t nLength, size_t* pCount)
{
    size_t nAvailable = m_nSize - m_nPosition;
    size_t nCount = nLength < nAvailable ? nLength : nAvailable;
    if (nCount)
        memcpy(pBuffer, m_pData + m_nPosition, nCount);
    m_nPosition += nCount;
    *pCount = nCount;
    return nCount < nLength ? PDF_ERR_NOT_FOUND : PDF_OK;
}

int CPdfFileMem::Reserve(size_t nEnd)
{
    if (nEnd <= m_nCapacity)
        return PDF_OK;
    if (nEnd / kGrowthStep >= SIZE_MAX / kGrowthStep)
        return PDF_ERR_NO_MEMORY;
    // The next step above the end, or half as much again as now, whichever is more, so that
    // many small writes cost amortised constant time; the step alone when that cannot be had.
    size_t nStepped = (nEnd / kGrowthStep + 1) * kGrowthStep;
    size_t nGeometric = m_nCapacity <= SIZE_MAX / 3 * 2 ? m_nCapacity + m_nCapacity / 2 : SIZE_MAX;
    size_t nCapacity = nGeometric > nStepped ? nGeometric : nStepped;
    void* p = realloc(m_pData, nCapacity);
    if (!p && nCapacity != nStepped) {
        nCapacity = nStepped;
        p = realloc(m_pData, nCapacity);
    }
    if (!p)
        return PDF_ERR_NO_MEMORY;
    m_pData = static_cast<unsigned char*>(p);
    m_nCapacity = nCapacity;
    return PDF_OK;
}

int CPdfFileMem::Write(const void* pData, size_t nLength)
{
    if (nLength > SIZE_MAX - m_nPosition)
        return PDF_ERR_NO_MEMORY;
    size_t nEnd = m_nPosition + nLength;
    int status = Reserve(nEnd);
    if (status != PDF_OK)
        return status;
    if (nLength)
        memcpy(m_pData + m_nPosition, pData, nLength);
    m_nPosition = nEnd;
    if (nEnd > m_nSize)
        m_nSize = nEnd;
    return PDF_OK;
}

int CPdfFileMem::Seek(uint64_t nPosition)
{
    if (nPosition > m_nSize)
        return PDF_ERR_NOT_FOUND;
    m_nPosition = static_cast<size_t>(nPosition);
    return PDF_OK;
}

int CPdfFileMem::SeekToEnd()
{
    m_nPosition = m_nSize;
    return PDF_OK;
}

int CPdfFileMem::Tell(uint64_t* pPosition)
{
    *pPosition = m_nPosition;
    return PDF_OK;
}

int CPdfFileMem::Flush()
{
    return PDF_OK;
}

int CPdfFileMem::Truncate(uint64_t nSize)
{
    if (nSize > SIZE_MAX)
        return PDF_ERR_NO_MEMORY;
    size_t nEnd = static_cast<size_t>(nSize);
    if (nEnd > m_nSize) {
        int status = Reserve(nEnd);
        if (status != PDF_OK)
            return status;
        memset(m_pData + m_nSize, 0, nEnd - m_nSize);
    }
    m_nSize = nEnd;
    if (m_nPosition > m_nSize)
        m_nPosition = m_nSize;
    return PDF_OK;
}

int CPdfFileMem::Clone(CPdfFile** ppFile)
{
    *ppFile = nullptr;
    return PDF_ERR_UNSUPPORTED;
}
