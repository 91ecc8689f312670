/*
 * Runs a document's save into a disk file, and picks the security handler an update writes with,
 * which decides how the output is encrypted.
 */
#include "TestDocumentSave.h"

#include "TestDiskFile.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfUpdate.h"
#include "filters/PdfSecurityHandler.h"
#include "filters/PdfStandardSecurityHandler.h"

#include <unistd.h>

int SaveDocumentTo(CPdfDocument* pDocument, const std::string& path, CPdfCancellationSignal* pCancel,
                   CPdfProgressListener* pProgress)
{
    // The old file is unlinked rather than cut by the open, so an object still open on it keeps
    // its bytes. The result is not checked, since there may be no old file.
    unlink(path.c_str());
    CTestDiskFile* pTarget = nullptr;
    int status = CTestDiskFile::Open(path.c_str(), "w+b", &pTarget);
    if (status != PDF_OK)
        return status;
    status = pDocument->Save(pTarget, pCancel, pProgress);
    // The flush runs even after a failed save, and before Release, which could not report it; the
    // save's own failure takes precedence.
    int nFlush = pTarget->Flush();
    pTarget->Release();
    return status != PDF_OK ? status : nFlush;
}

int RequestFullRewrite(CPdfDocument* pDocument, CPdfUpdate* pUpdate, IPdfResourceManager* pResources)
{
    CPdfSecurityHandler* pOwn = pDocument->GetSecurityHandler();
    if (pOwn && pOwn->IsEncrypted())
        return pUpdate->SetOutputSecurityHandler(pOwn);
    const CPdfByteVector& id = pDocument->GetFirstId();
    CPdfSecurityHandler* pPlain = nullptr;
    int status = CPdfSecurityHandler::CreateNew(pDocument, pResources, id.Data(), id.Size(), CPdfSecurityHandler::kPlain,
                                                &pPlain);
    if (status == PDF_OK) {
        status = pUpdate->SetOutputSecurityHandler(pPlain);
        // Drops the reference from CreateNew whether or not the update took the handler.
        pPlain->Release();
    }
    return status;
}

int RequestEncryption(CPdfDocument* pDocument, CPdfUpdate* pUpdate, IPdfResourceManager* pResources,
                      const char* userPassword, const char* ownerPassword, bool bEncryptMetadata, int nMethod,
                      int nKeyLengthBits)
{
    const CPdfByteVector& id = pDocument->GetFirstId();
    CPdfSecurityHandler* pHandler = nullptr;
    int status = CPdfSecurityHandler::CreateNew(pDocument, pResources, id.Data(), id.Size(),
                                                CPdfSecurityHandler::kStandard, &pHandler);
    if (status != PDF_OK)
        return status;
    // Every permission granted (bits 1 and 2 are reserved as 0).
    const int nAllPermissions = -4;
    // The cast relies on kStandard making a CPdfStandardSecurityHandler. -4 is 0xFFFFFFFC, with
    // just the lowest two bits clear. The handler reaches the update only once SetEncryption has
    // succeeded.
    status = static_cast<CPdfStandardSecurityHandler*>(pHandler)->SetEncryption(
        userPassword, ownerPassword, nAllPermissions, bEncryptMetadata, nMethod, nKeyLengthBits);
    if (status == PDF_OK)
        status = pUpdate->SetOutputSecurityHandler(pHandler);
    pHandler->Release();
    return status;
}
