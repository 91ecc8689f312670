#ifndef VELLUM_CORE_PDFFILESHAREDMEM_H
#define VELLUM_CORE_PDFFILESHAREDMEM_H

#include "core/PdfFile.h"

class CPdfFileMem;

// A memory file whose clones share its bytes, each with a position of its own, so that a
// document can keep edit states in it and read them back through clones the way it does with
// a cache file on disk. The bytes live until the last clone is released.
class CPdfFileSharedMem : public CPdfFile {
public:
    // A new, empty file owned by the caller (Release ends it); null without memory.
    static CPdfFileSharedMem* Create();
    CPdfFileSharedMem(const CPdfFileSharedMem&) = delete;

    void Release() override;
    // As a memory file's; a position that another clone's Truncate left beyond the end reads
    // nothing (-998) and writes nothing (-998).
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override;
    int Write(const void* pData, size_t nLength) override;
    int Seek(uint64_t nPosition) override;
    int SeekToEnd() override;
    int Tell(uint64_t* pPosition) override;
    int Flush() override;
    int Truncate(uint64_t nSize) override;
    // Shares the bytes; the clone starts at position 0.
    int Clone(CPdfFile** ppFile) override;

private:
    struct SShared;

    explicit CPdfFileSharedMem(SShared* pShared) : m_pShared(pShared) {}
    CPdfFileSharedMem(const CPdfFileSharedMem& other, SShared* pShared) : CPdfFile(other), m_pShared(pShared) {}
    ~CPdfFileSharedMem() override;

    SShared* m_pShared;
    uint64_t m_nPosition = 0;
};

#endif
