#include "TestDocumentSave.h"

#include "TestDiskFile.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <unistd.h>

int SaveDocumentTo(CPdfDocument* pDocument, const std::string& path, CPdfCancellationSignal* pCancel,
                   CPdfProgressListener* pProgress)
{
    unlink(path.c_str());
    CTestDiskFile* pTarget = nullptr;
    int status = CTestDiskFile::Open(path.c_str(), "w+b", &pTarget);
    if (status != PDF_OK)
        return status;
    status = pDocument->Save(pTarget, pCancel, pProgress);
    int nFlush = pTarget->Flush();
    pTarget->Release();
    return status != PDF_OK ? status : nFlush;
}
