/*
 * Passes calls on to the wrapped file until a budget of writes is used up, then answers the gated
 * ones with the chosen status. Only Write spends the budget; Seek, SeekToEnd, Flush and Truncate
 * just test it through Failing. Read, Tell and Clone bypass the gate.
 */
#include "TestFailingFile.h"

// Copying the base part gives the wrapper the document values that the wrapped file already holds.
CTestFailingFile::CTestFailingFile(CPdfFile* pInner, long nAllowedWrites, int nStatus)
    : CPdfFile(*pInner), m_pInner(pInner), m_nAllowed(nAllowedWrites), m_nStatus(nStatus)
{
}

CTestFailingFile::~CTestFailingFile()
{
    m_pInner->Release();
}

void CTestFailingFile::FailAfter(long nAllowedWrites, int nStatus)
{
    // The limit is kept as a total: after 5 writes, allowing 2 more stores 7, and the eighth Write
    // fails.
    m_nAllowed = nAllowedWrites == kNever ? kNever : m_nWrites + nAllowedWrites;
    m_nStatus = nStatus;
}

bool CTestFailingFile::Failing()
{
    if (m_nAllowed == kNever || m_nWrites < m_nAllowed)
        return false;
    // Stays set even when a later FailAfter lets writes through again.
    m_bFailed = true;
    return true;
}

void CTestFailingFile::Release()
{
    delete this;
}

int CTestFailingFile::Read(void* pBuffer, size_t nLength, size_t* pCount)
{
    return m_pInner->Read(pBuffer, nLength, pCount);
}

int CTestFailingFile::Write(const void* pData, size_t nLength)
{
    if (Failing())
        return m_nStatus;
    // Counted before the inner call, so a write that the wrapped file itself rejects is counted
    // too.
    ++m_nWrites;
    return m_pInner->Write(pData, nLength);
}

int CTestFailingFile::Seek(uint64_t nPosition)
{
    return Failing() ? m_nStatus : m_pInner->Seek(nPosition);
}

int CTestFailingFile::SeekToEnd()
{
    return Failing() ? m_nStatus : m_pInner->SeekToEnd();
}

int CTestFailingFile::Tell(uint64_t* pPosition)
{
    return m_pInner->Tell(pPosition);
}

int CTestFailingFile::Flush()
{
    return Failing() ? m_nStatus : m_pInner->Flush();
}

int CTestFailingFile::Truncate(uint64_t nSize)
{
    return Failing() ? m_nStatus : m_pInner->Truncate(nSize);
}

int CTestFailingFile::Clone(CPdfFile** ppFile)
{
    return m_pInner->Clone(ppFile);
}
