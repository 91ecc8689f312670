#include "core/PdfFileSharedMem.h"

#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"

#include <new>
#include <pthread.h>

// The bytes in a memory file of their own, whose position is set from the clone's before every
// use; the lock keeps clones used on different threads apart.
struct CPdfFileSharedMem::SShared {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    unsigned nReferences = 1;
    CPdfFileMem* pBytes = nullptr;
};

namespace {

class CLock {
public:
    explicit CLock(pthread_mutex_t* pMutex) : m_pMutex(pMutex) { pthread_mutex_lock(m_pMutex); }
    ~CLock() { pthread_mutex_unlock(m_pMutex); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    pthread_mutex_t* m_pMutex;
};

}  // namespace

CPdfFileSharedMem* CPdfFileSharedMem::Create()
{
    SShared* pShared = new (std::nothrow) SShared();
    if (pShared)
        pShared->pBytes = CPdfFileMem::Create();
    CPdfFileSharedMem* pFile = pShared && pShared->pBytes ? new (std::nothrow) CPdfFileSharedMem(pShared) : nullptr;
    if (!pFile && pShared) {
        if (pShared->pBytes)
            pShared->pBytes->Release();
        delete pShared;
    }
    return pFile;
}

CPdfFileSharedMem::~CPdfFileSharedMem()
{
    bool bLast = false;
    {
        CLock lock(&m_pShared->mutex);
        bLast = --m_pShared->nReferences == 0;
    }
    if (bLast) {
        m_pShared->pBytes->Release();
        pthread_mutex_destroy(&m_pShared->mutex);
        delete m_pShared;
    }
}

void CPdfFileSharedMem::Release()
{
    delete this;
}

int CPdfFileSharedMem::Read(void* pBuffer, size_t nLength, size_t* pCount)
{
    *pCount = 0;
    CLock lock(&m_pShared->mutex);
    int status = m_pShared->pBytes->Seek(m_nPosition);
    if (status == PDF_OK)
        status = m_pShared->pBytes->Read(pBuffer, nLength, pCount);
    m_nPosition += *pCount;
    return status;
}

int CPdfFileSharedMem::Write(const void* pData, size_t nLength)
{
    CLock lock(&m_pShared->mutex);
    int status = m_pShared->pBytes->Seek(m_nPosition);
    if (status == PDF_OK)
        status = m_pShared->pBytes->Write(pData, nLength);
    if (status == PDF_OK)
        m_nPosition += nLength;
    return status;
}

int CPdfFileSharedMem::Seek(uint64_t nPosition)
{
    CLock lock(&m_pShared->mutex);
    int status = m_pShared->pBytes->Seek(nPosition);
    if (status == PDF_OK)
        m_nPosition = nPosition;
    return status;
}

int CPdfFileSharedMem::SeekToEnd()
{
    CLock lock(&m_pShared->mutex);
    int status = m_pShared->pBytes->SeekToEnd();
    if (status == PDF_OK)
        status = m_pShared->pBytes->Tell(&m_nPosition);
    return status;
}

int CPdfFileSharedMem::Tell(uint64_t* pPosition)
{
    *pPosition = m_nPosition;
    return PDF_OK;
}

int CPdfFileSharedMem::Flush()
{
    return PDF_OK;
}

int CPdfFileSharedMem::Truncate(uint64_t nSize)
{
    CLock lock(&m_pShared->mutex);
    int status = m_pShared->pBytes->Truncate(nSize);
    if (status == PDF_OK && m_nPosition > nSize)
        m_nPosition = nSize;
    return status;
}

int CPdfFileSharedMem::Clone(CPdfFile** ppFile)
{
    *ppFile = nullptr;
    CLock lock(&m_pShared->mutex);
    CPdfFileSharedMem* pClone = new (std::nothrow) CPdfFileSharedMem(*this, m_pShared);
    if (!pClone)
        return PDF_ERR_NO_MEMORY;
    ++m_pShared->nReferences;
    *ppFile = pClone;
    return PDF_OK;
}
