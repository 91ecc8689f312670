#ifndef VELLUM_CORE_PDFFILESHAREDMEM_H
#define VELLUM_CORE_PDFFILESHAREDMEM_H

#include "core/PdfFileMem.h"

// A memory file whose clones share its bytes, each with a position of its own, so that a
// document can keep edit states in it and read them back through clones the way it does with
// a cache file on disk. The bytes live until the last clone is released; a lock keeps clones
// used on different threads apart.
class CPdfFileSharedMem : public CPdfFileMem {
public:
    // A new, empty file owned by the caller (Release ends it); null without memory.
    static CPdfFileSharedMem* Create();

    // Shares the bytes; the clone starts at position 0.
    int Clone(CPdfFile** ppFile) override;

private:
    explicit CPdfFileSharedMem(SBytes* pBytes) : CPdfFileMem(pBytes) {}
    CPdfFileSharedMem(const CPdfFileSharedMem& other) = default;
    ~CPdfFileSharedMem() override = default;
};

#endif
