/*
 * Implements a read-only file over a shared, immutable byte vector. Position is the only state
 * that changes, and it stays between 0 and the size, which the subtraction in Read relies on.
 */
#include "TestBufferFile.h"

#include "core/PdfErrors.h"

#include <string.h>

#include <new>

CTestBufferFile* CTestBufferFile::Create(const void* pData, size_t nSize)
{
    try {
        const unsigned char* p = static_cast<const unsigned char*>(pData);
        return new CTestBufferFile(std::make_shared<const std::vector<unsigned char>>(p, p + nSize));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CTestBufferFile::Release()
{
    // The destructor is private, so objects live on the heap and end here; the bytes go with the
    // last clone.
    delete this;
}

int CTestBufferFile::Read(void* pBuffer, size_t nLength, size_t* pCount)
{
    // With 10 bytes, position 8 and a request for 5, this copies 2, sets the count to 2 and
    // returns PDF_ERR_NOT_FOUND.
    size_t nAvailable = m_bytes->size() - m_nPosition;
    size_t nCount = nLength < nAvailable ? nLength : nAvailable;
    if (nCount)
        memcpy(pBuffer, m_bytes->data() + m_nPosition, nCount);
    m_nPosition += nCount;
    *pCount = nCount;
    return nCount < nLength ? PDF_ERR_NOT_FOUND : PDF_OK;
}

int CTestBufferFile::Write(const void*, size_t)
{
    return PDF_ERR_WRITE;
}

int CTestBufferFile::Seek(uint64_t nPosition)
{
    if (nPosition > m_bytes->size())
        return PDF_ERR_NOT_FOUND;
    m_nPosition = static_cast<size_t>(nPosition);
    return PDF_OK;
}

int CTestBufferFile::SeekToEnd()
{
    m_nPosition = m_bytes->size();
    return PDF_OK;
}

int CTestBufferFile::Tell(uint64_t* pPosition)
{
    *pPosition = m_nPosition;
    return PDF_OK;
}

int CTestBufferFile::Flush()
{
    return PDF_OK;
}

int CTestBufferFile::Clone(CPdfFile** ppFile)
{
    *ppFile = new (std::nothrow) CTestBufferFile(*this, 0);
    return *ppFile ? PDF_OK : PDF_ERR_NO_MEMORY;
}
