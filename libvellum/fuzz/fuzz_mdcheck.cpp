// A fixed signed document with the input appended as a later section: the current document is
// opened over both, the signed revision over the base alone, and the detector compares them
// under a DocMDP P 1 and a FieldMDP Include reference. Whatever the bytes: a status, no crash, no
// hang, no leak.
#include "FuzzFeed.h"
#include "ObjectHelpers.h"
#include "TestBufferFile.h"
#include "TestResourceManager.h"
#include "TestRevisions.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "signatures/PdfRevision.h"
#include "signatures/PdfSignatureReference.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

namespace {

// Builds a file from a fixed base plus the input, opens it as the current document, reopens the
// base part as a revision, and runs modification detection between the two. Detection runs once
// per signature reference, each with its own detector. A positive status aborts anywhere, while
// zero and negative ones are accepted outcomes.
const uint32_t kBudget = 16u << 20;

const char* const kReferences[] = {
    "<< /TransformMethod /DocMDP /TransformParams << /P 1 >> >>",
    ("<< /TransformMethod /FieldMDP /TransformParams << /Action /Include /Fields [(name) (group.inner)] >> "
     "/Data 1 0 R >>"),
};

void Check(int status)
{
    if (status > 0)
        abort();
}

void Detect(CPdfDocument& current, CPdfDocument* pSigned)
{
    for (const char* text : kReferences) {
        CPdfObject* pDict = LoadValue(text);
        CPdfSignatureReference* pReference = nullptr;
        int status = CPdfSignatureReference::Create(&current, static_cast<CPdfDictionary*>(pDict), &pReference);
        // The local reference is dropped whether or not Create succeeded, and before detection
        // starts, so pDict must not be used below.
        if (pDict)
            pDict->Release();
        if (status == PDF_OK) {
            status = pReference->DetectModifications(pSigned, &current, nullptr);
            Check(status);
            const CPdfModificationDetector& detector = pReference->GetDetector();
            // Two rules hold here: detection returns PDF_OK exactly when the detector's status has
            // left PDF_MD_NOT_CHECKED, and the result list stays within its cap.
            if ((status == PDF_OK) != (detector.GetStatus() != PDF_MD_NOT_CHECKED) ||
                detector.GetResultCount() > CPdfModificationDetector::kMaxResults)
                abort();
        }
        if (pReference)
            pReference->Release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bSilenced = (FuzzSilenceLog(), true);
    static const std::string s_base = BuildRevisionBase();
    (void)s_bSilenced;
    // Exactly 65536 bytes still run; one more is skipped.
    if (size > 1 << 16)
        return 0;
    std::string bytes = s_base + std::string(reinterpret_cast<const char*>(data), size);
    CTestBufferFile* pFile = CTestBufferFile::Create(bytes);
    if (!pFile)
        return 0;
    {
        // The inner scope destroys the document, then the resource manager, before pFile is
        // released below.
        CTestResourceManager resources;
        CPdfDocument current(&resources, nullptr, kBudget);
        int status = current.Open(pFile, 0);
        Check(status);
        if (status == PDF_OK && !current.RequiresPassword() && current.InitPageCount() == PDF_OK) {
            CPdfRevision* pRevision = nullptr;
            // The base length marks where the signed revision ends, so the appended input belongs
            // to the current document alone.
            status = OpenRevision(&current, s_base.size(), false, &pRevision);
            Check(status);
            if (status == PDF_OK)
                Detect(current, pRevision->GetDocument());
            // Deleted while current is still alive; a null pointer from a failed open is harmless.
            delete pRevision;
        }
    }
    pFile->Release();
    return 0;
}
