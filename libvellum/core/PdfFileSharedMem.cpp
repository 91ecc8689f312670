/*
 * Creates in-memory files and their clones over one set of shared bytes; when the file object
 * cannot be allocated, the fresh bytes are deleted.
 */
#include "core/PdfFileSharedMem.h"

#include "core/PdfErrors.h"

#include <new>

CPdfFileSharedMem* CPdfFileSharedMem::Create()
{
    SBytes* pBytes = NewBytes(true);
    CPdfFileSharedMem* pFile = pBytes ? new (std::nothrow) CPdfFileSharedMem(pBytes) : nullptr;
    if (!pFile)
        DeleteBytes(pBytes);
    return pFile;
}

int CPdfFileSharedMem::Clone(CPdfFile** ppFile)
{
    *ppFile = new (std::nothrow) CPdfFileSharedMem(*this);
    return *ppFile ? PDF_OK : PDF_ERR_NO_MEMORY;
}
