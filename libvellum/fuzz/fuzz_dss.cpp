// A small document whose /DSS dictionary and stream objects come from the input (parts split
// at zero bytes): the store is read, every stream's data asked for, a VRI added for the first
// stream that loads as a certificate (or an empty one) and the store written into the pending
// update. Whatever the bytes: a status, no crash, no leak, no memory beyond the budget.
#include "FuzzFeed.h"
#include "TestBufferFile.h"
#include "TestLock.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfDocumentSecurityStore.h"
#include "signatures/PdfHash.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const uint32_t kBudget = 16u << 20;

void Check(int status)
{
    if (status > 0)
        abort();
}

std::string Document(const uint8_t* data, size_t size)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /DSS 3 0 R >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>"};
    std::string part;
    for (size_t i = 0; i <= size && objects.size() < 8; ++i) {
        if (i == size || data[i] == 0) {
            objects.push_back(part);
            part.clear();
        } else {
            part += static_cast<char>(data[i]);
        }
    }
    return BuildPdf(objects);
}

// The streams' data; the first one that is a certificate is kept for the VRI.
void ReadStreams(const CPdfDSSStreamList& list, CPdfCertificateImpl* pCert)
{
    CPdfByteVector bytes;
    for (unsigned i = 0; i < list.Size(); ++i) {
        int status = list[i]->GetData(bytes);
        Check(status);
        if (status == PDF_OK && !pCert->GetX509() && bytes.Size() > 0)
            pCert->Load(bytes.Data(), static_cast<int>(bytes.Size()));
    }
}

void Run(CPdfDocument& document)
{
    CPdfDocumentSecurityStore* pStore = new CPdfDocumentSecurityStore(&document);
    CPdfCertificateImpl* pCert = CreateCertificate();
    Check(pStore->Reload());
    ReadStreams(pStore->GetCerts(), pCert);
    ReadStreams(pStore->GetCRLs(), pCert);
    ReadStreams(pStore->GetOCSPs(), pCert);
    for (unsigned i = 0; i < pStore->GetVRICount(); ++i)
        ReadStreams(pStore->GetVRI(i)->GetCerts(), pCert);
    CPdfHash hash;
    hash.SetDigestAlgorithm(1);
    Check(hash.Compute("token", 5));
    Check(pStore->AddVRI(hash, pCert));
    Check(pStore->Serialize());
    // Written once, a second write of the same store must not fail differently.
    pStore->SetModified(true);
    Check(pStore->Serialize());
    pCert->Release();
    pStore->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bSilenced = (FuzzSilenceLog(), true);
    static const std::string s_cachePath = TempPath("fuzz-dss.cache");
    (void)s_bSilenced;
    if (size > 1 << 16)
        return 0;
    remove(s_cachePath.c_str());
    std::string pdf = Document(data, size);
    CTestBufferFile* pFile = CTestBufferFile::Create(pdf);
    if (!pFile)
        return 0;
    {
        CTestResourceManager resources(s_cachePath);
        CTestLock lock;
        CPdfDocument document(&resources, &lock, kBudget);
        int status = document.Open(pFile, 0);
        Check(status);
        if (status == PDF_OK && !document.RequiresPassword())
            Run(document);
    }
    pFile->Release();
    remove(s_cachePath.c_str());
    return 0;
}
