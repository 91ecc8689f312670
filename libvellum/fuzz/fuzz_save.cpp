// Random and mutated PDF files opened with a fresh edit-state cache file, edited (a new stream
// and the catalog naming it), saved incrementally into memory, then rewritten in full with the
// document's own encryption or none; each output is opened again and its catalog and page count
// read. Whatever the bytes, every step must end with a status: no crash, no hang, no leak and
// no memory beyond the document's budget. A save that succeeded must give a file that opens
// again without a password the source did not need.
#include "FuzzFeed.h"
#include "TestBufferFile.h"
#include "TestLock.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"
#include "filters/PdfSecurityHandler.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

const uint32_t kBudget = 16u << 20;

void Check(int status)
{
    if (status > 0)
        abort();
}

// What a memory file holds; empty when it cannot be read back.
std::string Contents(CPdfFileMem* pFile)
{
    std::string bytes;
    uint64_t nSize = 0;
    if (pFile->SeekToEnd() != PDF_OK || pFile->Tell(&nSize) != PDF_OK || pFile->Seek(0) != PDF_OK)
        return bytes;
    bytes.resize(static_cast<size_t>(nSize));
    size_t nRead = 0;
    if (nSize && (pFile->Read(&bytes[0], bytes.size(), &nRead) != PDF_OK || nRead != bytes.size()))
        bytes.clear();
    return bytes;
}

// A saved file opened in a fresh, read-only document: its catalog and page count.
void Reopen(const std::string& bytes)
{
    CTestBufferFile* pFile = CTestBufferFile::Create(bytes);
    if (!pFile)
        return;
    {
        CTestResourceManager resources;
        CPdfDocument document(&resources, nullptr, kBudget);
        int status = document.Open(pFile, 0);
        Check(status);
        if (status != PDF_OK || document.RequiresPassword())
            abort();
        Check(document.LoadCatalog());
        Check(document.InitPageCount());
    }
    pFile->Release();
}

// A new stream, named by the catalog under a key of its own: one changed object and one new
// one, the same for every input.
int Edit(CPdfDocument& document, CPdfUpdate* pUpdate)
{
    static const char kContent[] = "q 1 0 0 1 0 0 cm Q\n";
    CPdfDictionary* pStream = CPdfDictionary::Create();
    if (!pStream)
        return PDF_ERR_NO_MEMORY;
    uint32_t nNumber = 0, nGeneration = 0;
    int status = pUpdate->AddStream(pStream, kContent, sizeof(kContent) - 1, &nNumber, &nGeneration, true);
    pStream->Release();
    CPdfCatalog* pCatalog = document.GetCatalog();
    if (status != PDF_OK || !pCatalog || !pCatalog->GetDictionary())
        return status;
    status = pCatalog->GetDictionary()->SetReference("VellumFuzz", static_cast<int>(nNumber),
                                                     static_cast<int>(nGeneration));
    if (status == PDF_OK) {
        pCatalog->SetModified(true);
        status = pCatalog->Serialize();
    }
    return status;
}

// The handler that makes the next save a full rewrite: the document's own encryption, else
// none.
int RequestFullRewrite(CPdfDocument& document, CPdfUpdate* pUpdate, IPdfResourceManager* pResources)
{
    CPdfSecurityHandler* pOwn = document.GetSecurityHandler();
    if (pOwn && pOwn->IsEncrypted())
        return pUpdate->SetOutputSecurityHandler(pOwn);
    const CPdfByteVector& id = document.GetFirstId();
    CPdfSecurityHandler* pPlain = nullptr;
    int status = CPdfSecurityHandler::CreateNew(&document, pResources, id.Data(), id.Size(), CPdfSecurityHandler::kPlain,
                                                &pPlain);
    if (status == PDF_OK) {
        status = pUpdate->SetOutputSecurityHandler(pPlain);
        pPlain->Release();
    }
    return status;
}

// Saves into memory and opens the output again when the save succeeded.
int SaveAndReopen(CPdfDocument& document)
{
    CPdfFileMem* pTarget = CPdfFileMem::Create();
    if (!pTarget)
        return PDF_ERR_NO_MEMORY;
    int status = document.Save(pTarget, nullptr, nullptr);
    Check(status);
    if (status == PDF_OK)
        Reopen(Contents(pTarget));
    pTarget->Release();
    return status;
}

void EditAndSave(CPdfDocument& document, IPdfResourceManager* pResources)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = document.GetUpdate(&pUpdate);
    Check(status);
    if (status != PDF_OK)
        return;
    Check(Edit(document, pUpdate));
    SaveAndReopen(document);
    status = RequestFullRewrite(document, pUpdate, pResources);
    Check(status);
    if (status == PDF_OK)
        SaveAndReopen(document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bSilenced = (FuzzSilenceLog(), true);
    // One cache path per process, removed before each input so that every document starts
    // with an empty cache file.
    static const std::string s_cachePath = TempPath("fuzz-save.cache");
    (void)s_bSilenced;
    remove(s_cachePath.c_str());
    CTestBufferFile* pFile = CTestBufferFile::Create(data, size);
    if (!pFile)
        return 0;
    {
        CTestResourceManager resources(s_cachePath);
        CTestLock lock;
        CPdfDocument document(&resources, &lock, kBudget);
        int status = document.Open(pFile, 0);
        Check(status);
        if (status == PDF_OK && !document.RequiresPassword())
            EditAndSave(document, &resources);
    }
    pFile->Release();
    remove(s_cachePath.c_str());
    return 0;
}
