/*
 * Keeps a file's bytes in one growing heap block and implements the file operations on it. The
 * block belongs to a counted record that copies of an object share, and the last object to go
 * frees it. Operations that touch the bytes take the record's lock first, which has an effect only
 * for shared bytes. Writes reserve room, copy, then advance the position and, if needed, the size.
 */
#include "core/PdfFileMem.h"

#include "core/PdfErrors.h"

#include <new>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

const size_t kGrowthStep = 1000;

}  // namespace

// The size never exceeds the capacity, and the count starts at 1 for the first owner. Whether the
// bytes are shared is fixed at construction, so all users agree on locking.
struct CPdfFileMem::SBytes {
    explicit SBytes(bool bSharedBytes) : bShared(bSharedBytes) {}

    unsigned char* pData = nullptr;
    size_t nCapacity = 0;
    size_t nSize = 0;
    const bool bShared;
    unsigned nReferences = 1;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

// Holds the lock of shared bytes for a scope; bytes of one file need none.
class CPdfFileMem::CLock {
public:
    explicit CLock(SBytes* pBytes) : m_pMutex(pBytes->bShared ? &pBytes->mutex : nullptr)
    {
        if (m_pMutex)
            pthread_mutex_lock(m_pMutex);
    }
    ~CLock()
    {
        if (m_pMutex)
            pthread_mutex_unlock(m_pMutex);
    }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    pthread_mutex_t* m_pMutex;
};

CPdfFileMem::SBytes* CPdfFileMem::NewBytes(bool bShared)
{
    return new (std::nothrow) SBytes(bShared);
}

void CPdfFileMem::DeleteBytes(SBytes* pBytes)
{
    if (!pBytes)
        return;
    free(pBytes->pData);
    pthread_mutex_destroy(&pBytes->mutex);
    delete pBytes;
}

CPdfFileMem* CPdfFileMem::Create()
{
    SBytes* pBytes = NewBytes(false);
    CPdfFileMem* pFile = pBytes ? new (std::nothrow) CPdfFileMem(pBytes) : nullptr;
    // DeleteBytes accepts null, so this covers a failure of either allocation.
    if (!pFile)
        DeleteBytes(pBytes);
    return pFile;
}

CPdfFileMem::CPdfFileMem(const CPdfFileMem& other) : CPdfFile(other), m_pBytes(other.m_pBytes)
{
    CLock lock(m_pBytes);
    ++m_pBytes->nReferences;
}

CPdfFileMem::~CPdfFileMem()
{
    bool bLast = false;
    {
        // The inner scope releases the lock before DeleteBytes destroys the mutex it belongs to.
        CLock lock(m_pBytes);
        bLast = --m_pBytes->nReferences == 0;
    }
    if (bLast)
        DeleteBytes(m_pBytes);
}

void CPdfFileMem::Release()
{
    delete this;
}

size_t CPdfFileMem::Capacity() const
{
    CLock lock(m_pBytes);
    return m_pBytes->nCapacity;
}

int CPdfFileMem::Read(void* pBuffer, size_t nLength, size_t* pCount)
{
    CLock lock(m_pBytes);
    *pCount = 0;
    // Another object on the same bytes may have truncated them below this position; without the
    // check the subtraction would wrap.
    if (m_nPosition > m_pBytes->nSize)
        return PDF_ERR_NOT_FOUND;
    size_t nAvailable = m_pBytes->nSize - m_nPosition;
    size_t nCount = nLength < nAvailable ? nLength : nAvailable;
    if (nCount)
        memcpy(pBuffer, m_pBytes->pData + m_nPosition, nCount);
    m_nPosition += nCount;
    *pCount = nCount;
    // With 10 bytes, position 8 and length 5, two bytes are copied, the position becomes 10 and
    // -998 is returned.
    return nCount < nLength ? PDF_ERR_NOT_FOUND : PDF_OK;
}

// The caller must hold the lock. Only the capacity grows; the size is left to the caller.
int CPdfFileMem::Reserve(size_t nEnd)
{
    if (nEnd <= m_pBytes->nCapacity)
        return PDF_OK;
    if (nEnd / kGrowthStep >= SIZE_MAX / kGrowthStep)
        return PDF_ERR_NO_MEMORY;
    // The next step above the end, or half as much again as now, whichever is more, so that
    // many small writes cost amortised constant time; the step alone when that cannot be had.
    size_t nStepped = (nEnd / kGrowthStep + 1) * kGrowthStep;
    size_t nNow = m_pBytes->nCapacity;
    size_t nGeometric = nNow <= SIZE_MAX / 3 * 2 ? nNow + nNow / 2 : SIZE_MAX;
    // From 1000 bytes, an end of 1001 gives 2000 by steps against 1500; from 10000, an end of
    // 10001 gives 11000 against 15000, so 15000 is taken.
    size_t nCapacity = nGeometric > nStepped ? nGeometric : nStepped;
    void* p = realloc(m_pBytes->pData, nCapacity);
    // A failed realloc leaves the old block intact, so a smaller request can follow and the data
    // survives if that fails too.
    if (!p && nCapacity != nStepped) {
        nCapacity = nStepped;
        p = realloc(m_pBytes->pData, nCapacity);
    }
    if (!p)
        return PDF_ERR_NO_MEMORY;
    m_pBytes->pData = static_cast<unsigned char*>(p);
    m_pBytes->nCapacity = nCapacity;
    return PDF_OK;
}

int CPdfFileMem::Write(const void* pData, size_t nLength)
{
    CLock lock(m_pBytes);
    if (m_nPosition > m_pBytes->nSize)
        return PDF_ERR_NOT_FOUND;
    if (nLength > SIZE_MAX - m_nPosition)
        return PDF_ERR_NO_MEMORY;
    size_t nEnd = m_nPosition + nLength;
    int status = Reserve(nEnd);
    if (status != PDF_OK)
        return status;
    if (nLength)
        memcpy(m_pBytes->pData + m_nPosition, pData, nLength);
    m_nPosition = nEnd;
    // Overwriting in the middle must not shrink the file.
    if (nEnd > m_pBytes->nSize)
        m_pBytes->nSize = nEnd;
    return PDF_OK;
}

int CPdfFileMem::Seek(uint64_t nPosition)
{
    CLock lock(m_pBytes);
    // The end itself is allowed, for appending; going beyond it would leave a gap of undefined
    // bytes.
    if (nPosition > m_pBytes->nSize)
        return PDF_ERR_NOT_FOUND;
    m_nPosition = static_cast<size_t>(nPosition);
    return PDF_OK;
}

int CPdfFileMem::SeekToEnd()
{
    CLock lock(m_pBytes);
    m_nPosition = m_pBytes->nSize;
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
    CLock lock(m_pBytes);
    size_t nEnd = static_cast<size_t>(nSize);
    if (nEnd > m_pBytes->nSize) {
        int status = Reserve(nEnd);
        if (status != PDF_OK)
            return status;
        // Needed even when Reserve had nothing to do, since spare capacity can hold bytes from
        // before an earlier cut.
        memset(m_pBytes->pData + m_pBytes->nSize, 0, nEnd - m_pBytes->nSize);
    }
    m_pBytes->nSize = nEnd;
    if (m_nPosition > m_pBytes->nSize)
        m_nPosition = m_pBytes->nSize;
    return PDF_OK;
}

int CPdfFileMem::Clone(CPdfFile** ppFile)
{
    *ppFile = nullptr;
    return PDF_ERR_UNSUPPORTED;
}
