// Random and mutated PDF files opened with a fresh edit-state cache file, edited (a new stream
// and the catalog naming it) and saved incrementally into memory; then opened again over that
// cache file, saved incrementally once more, rewritten in full with the document's own
// encryption or none, and once more with new AES encryption. Each output is opened again and
// its catalog and page count read. Whatever the bytes, every step must end with a status: no crash, no hang, no leak and
// no memory beyond the document's budget. A save that succeeded must give a file that opens
// again without a password the source did not need.
#include "FuzzFeed.h"
#include "TestBufferFile.h"
#include "TestDocumentSave.h"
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
const char kUserPassword[] = "user";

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

// A saved file opened in a fresh, read-only document with the password (when it needs one):
// its catalog and page count.
void Reopen(const std::string& bytes, const char* password)
{
    CTestBufferFile* pFile = CTestBufferFile::Create(bytes);
    if (!pFile)
        return;
    {
        CTestResourceManager resources;
        CPdfDocument document(&resources, nullptr, kBudget);
        int status = document.Open(pFile, 0);
        Check(status);
        if (status == PDF_OK && document.RequiresPassword())
            status = password ? document.SetPassword(password) : PDF_ERR_ACCESS_DENIED;
        if (status != PDF_OK)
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

// Saves into memory and opens the output again when the save succeeded.
void SaveAndReopen(CPdfDocument& document, const char* password)
{
    CPdfFileMem* pTarget = CPdfFileMem::Create();
    if (!pTarget)
        return;
    int status = document.Save(pTarget, nullptr, nullptr);
    Check(status);
    if (status == PDF_OK)
        Reopen(Contents(pTarget), password);
    pTarget->Release();
}

// The edit, saved incrementally.
void EditAndSave(CPdfDocument& document, IPdfResourceManager*)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = document.GetUpdate(&pUpdate);
    Check(status);
    if (status != PDF_OK)
        return;
    Check(Edit(document, pUpdate));
    SaveAndReopen(document, nullptr);
}

// The document opened again over the cache file the edit left (which replays it): saved
// incrementally once more, then rewritten in full, without new encryption and with it.
void RewriteAfterReopen(CPdfDocument& document, IPdfResourceManager* pResources)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = document.GetUpdate(&pUpdate);
    Check(status);
    if (status != PDF_OK)
        return;
    SaveAndReopen(document, nullptr);
    status = RequestFullRewrite(&document, pUpdate, pResources);
    Check(status);
    if (status == PDF_OK)
        SaveAndReopen(document, nullptr);
    // Metadata left in the clear takes a path of its own.
    status = RequestEncryption(&document, pUpdate, pResources, kUserPassword, "owner", false, PDF_CRYPT_AESV2, 128);
    Check(status);
    if (status == PDF_OK)
        SaveAndReopen(document, kUserPassword);
}

// Opens the bytes as a document with the edit-state cache file and, when it needs no password,
// runs the step on it.
void WithDocument(const uint8_t* data, size_t size, const std::string& cachePath,
                  void (*step)(CPdfDocument&, IPdfResourceManager*))
{
    CTestBufferFile* pFile = CTestBufferFile::Create(data, size);
    if (!pFile)
        return;
    {
        CTestResourceManager resources(cachePath);
        CTestLock lock;
        CPdfDocument document(&resources, &lock, kBudget);
        int status = document.Open(pFile, 0);
        Check(status);
        if (status == PDF_OK && !document.RequiresPassword())
            step(document, &resources);
    }
    pFile->Release();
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
    WithDocument(data, size, s_cachePath, EditAndSave);
    WithDocument(data, size, s_cachePath, RewriteAfterReopen);
    remove(s_cachePath.c_str());
    return 0;
}
