#ifndef VELLUM_CORE_PDFFILEMEM_H
#define VELLUM_CORE_PDFFILEMEM_H

#include "core/PdfFile.h"

// A growable memory buffer behind the file interface; the writer serialises objects into it.
// Its data cannot be shared, so Clone gives -997.
class CPdfFileMem : public CPdfFile {
public:
    // A new, empty file owned by the caller (Release ends it); null without memory.
    static CPdfFileMem* Create();

    void Release() override;
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override;
    // Extends the data as needed; -1000 with nothing written when the memory cannot be had.
    int Write(const void* pData, size_t nLength) override;
    // -998 beyond the size: a memory file never has holes.
    int Seek(uint64_t nPosition) override;
    int SeekToEnd() override;
    int Tell(uint64_t* pPosition) override;
    int Flush() override;
    // New bytes are zero; a position beyond the new size moves back to it (no holes).
    int Truncate(uint64_t nSize) override;
    int Clone(CPdfFile** ppFile) override;

    size_t Capacity() const { return m_nCapacity; }

private:
    CPdfFileMem() = default;
    ~CPdfFileMem() override;

    // Room for nEnd bytes.
    int Reserve(size_t nEnd);

    unsigned char* m_pData = nullptr;
    size_t m_nCapacity = 0;
    size_t m_nSize = 0;
    size_t m_nPosition = 0;
};

#endif
