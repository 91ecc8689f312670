#ifndef VELLUM_TESTS_SUPPORT_TESTFAILINGFILE_H
#define VELLUM_TESTS_SUPPORT_TESTFAILINGFILE_H

#include "core/PdfFile.h"

// Wraps another file and makes writing fail on cue: after a number of successful writes (a
// Printf counts as the writes it makes), every Write, Flush, Seek, SeekToEnd and Truncate
// gives the chosen status, as a full disk or a removed card would. Reads, Tell and clones
// (which are plain clones of the wrapped file) keep working, so what did reach the file can
// be examined. Takes over the wrapped file.
class CTestFailingFile : public CPdfFile {
public:
    static const long kNever = -1;

    explicit CTestFailingFile(CPdfFile* pInner, long nAllowedWrites = kNever, int nStatus = -982);
    CTestFailingFile(const CTestFailingFile&) = delete;

    // From now on: nAllowedWrites more writes succeed (kNever: all of them).
    void FailAfter(long nAllowedWrites, int nStatus = -982);
    // Writes that reached the wrapped file so far.
    long Writes() const { return m_nWrites; }
    bool HasFailed() const { return m_bFailed; }

    void Release() override;
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override;
    int Write(const void* pData, size_t nLength) override;
    int Seek(uint64_t nPosition) override;
    int SeekToEnd() override;
    int Tell(uint64_t* pPosition) override;
    int Flush() override;
    int Truncate(uint64_t nSize) override;
    int Clone(CPdfFile** ppFile) override;

private:
    ~CTestFailingFile() override;
    // True (and the failure noted) once the allowed writes are used up.
    bool Failing();

    CPdfFile* m_pInner;
    long m_nAllowed;
    int m_nStatus;
    long m_nWrites = 0;
    bool m_bFailed = false;
};

#endif
