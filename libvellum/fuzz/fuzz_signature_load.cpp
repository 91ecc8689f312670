// A one-page document with one signature field whose /V, /SV and /Lock, the catalog's /Perms and
// a few further objects come from the input (parts split at zero bytes). The document opens, its
// signatures load into the cache, and all of them are verified against the fixed test root,
// twice: whatever the bytes, a status, no crash, no leak, and a cache whose walks end.
#include "TestBufferFile.h"
#include "TestFixedRoot.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"

#include <openssl/err.h>

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const uint32_t kBudget = 16u << 20;

void Check(bool ok)
{
    if (!ok)
        abort();
}

std::string Document(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i <= size && parts.size() < 8; ++i) {
        if (i == size || data[i] == 0) {
            parts.push_back(part);
            part.clear();
        } else {
            part += static_cast<char>(data[i]);
        }
    }
    parts.resize(8);
    auto valueOr = [](const std::string& text, const char* empty) { return text.empty() ? std::string(empty) : text; };
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> /Perms " +
            valueOr(parts[3], "null") + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>",
        "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /T (S) /V " + valueOr(parts[0], "5 0 R") +
            " /SV " + valueOr(parts[1], "null") + " /Lock " + valueOr(parts[2], "null") + " >>",
    };
    for (size_t i = 4; i < parts.size(); ++i)
        objects.push_back(valueOr(parts[i], "null"));
    return BuildPdf(objects);
}

// Every walk of the cache visits each signature once and ends.
void Walk(CPdfSignatureCache* pCache)
{
    unsigned nSteps = 0;
    for (CPdfSignature* p = pCache->FindNext(nullptr); p; p = pCache->FindNext(p))
        Check(++nSteps <= pCache->GetCount());
    nSteps = 0;
    for (CPdfSignature* p = pCache->FindPrev(nullptr); p; p = pCache->FindPrev(p))
        Check(++nSteps <= pCache->GetCount());
    nSteps = 0;
    for (CPdfSignature* p = pCache->FindNextTimeStamped(nullptr); p; p = pCache->FindNextTimeStamped(p))
        Check(++nSteps <= pCache->GetCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTestFixedRootScope root;
    CTestBufferFile* pFile = CTestBufferFile::Create(Document(data, size));
    {
        CTestResourceManager resources;
        CPdfDocument document(&resources, nullptr, kBudget);
        if (document.Open(pFile, 0) == PDF_OK) {
            Check(document.VerifyAllSignatures(false, nullptr, nullptr) <= 0);
            CPdfSignatureCache* pCache = document.GetSignatureCache();
            Check(pCache != nullptr);
            Walk(pCache);
            Check(document.VerifyAllSignatures(true, nullptr, nullptr) <= 0);
            int nStatus = document.GetSignaturesStatus();
            Check(nStatus >= 0 && nStatus <= 3);
            Check(pCache->GetCount() == 0 || document.GetSignatureState() == 2);
        }
    }
    pFile->Release();
    Check(ERR_peek_error() == 0);
    return 0;
}
