#ifndef VELLUM_CORE_PDFFILEMEM_H
#define VELLUM_CORE_PDFFILEMEM_H

#include "core/PdfFile.h"

// A growable memory buffer behind the file interface; the writer serialises objects into it.
// Its data cannot be shared, so Clone gives -997 (CPdfFileSharedMem is the memory file whose
// clones share the bytes).
class CPdfFileMem : public CPdfFile {
public:
    // A new, empty file owned by the caller (Release ends it); null without memory.
    static CPdfFileMem* Create();

    void Release() override;
    // A position that a sharing file's Truncate left beyond the end reads nothing (-998).
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override;
    // Extends the data as needed; -1000 with nothing written when the memory cannot be had,
    // -998 at a position beyond the end.
    int Write(const void* pData, size_t nLength) override;
    // -998 beyond the size: a memory file never has holes.
    int Seek(uint64_t nPosition) override;
    int SeekToEnd() override;
    int Tell(uint64_t* pPosition) override;
    int Flush() override;
    // New bytes are zero; a position beyond the new size moves back to it (no holes).
    int Truncate(uint64_t nSize) override;
    int Clone(CPdfFile** ppFile) override;

    size_t Capacity() const;

protected:
    // The bytes, with a lock and a count of the files over them when they are shared.
    struct SBytes;

    // null without memory.
    static SBytes* NewBytes(bool bShared);
    static void DeleteBytes(SBytes* pBytes);
    explicit CPdfFileMem(SBytes* pBytes) : m_pBytes(pBytes) {}
    // A second file over the same shared bytes, at position 0.
    CPdfFileMem(const CPdfFileMem& other);
    ~CPdfFileMem() override;

private:
    class CLock;

    // Room for nEnd bytes.
    int Reserve(size_t nEnd);

    SBytes* m_pBytes;
    size_t m_nPosition = 0;
};

#endif
