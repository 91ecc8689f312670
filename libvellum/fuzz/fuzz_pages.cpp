// Random bytes as a document: the page count, every page's boxes and rotation, the position
// of each page found, and the catalog's name trees looked up and walked. Hostile trees must
// end with a status, never loop or run out of stack.
#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfFileSpecification.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfNameTree.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"

#include <initializer_list>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

// Loads the input into a memory file, opens it as a document and, if that succeeds, walks its
// pages and then its name trees. Failing statuses from hostile data are mostly skipped, and an
// abort comes only when a value the library reported as good breaks a rule. The document lives in
// an inner scope, so it is gone before the file is released.
void Check(bool ok)
{
    if (!ok)
        abort();
}

// Pages beyond these are not opened: the walk itself is what is tried.
const int kMaxPages = 64;

void ReadPages(CPdfDocument& document)
{
    if (document.InitPageCount() != PDF_OK)
        return;
    int nCount = document.GetPageCount();
    Check(nCount >= 0);
    for (int i = 0; i < nCount && i < kMaxPages; ++i) {
        CPdfPage* page = new CPdfPage();
        if (page->Open(&document, i) == PDF_OK) {
            // Together these leave 0, 90, 180 and 270: a /Rotate of -90 must not come back as -90,
            // nor 450 as 450.
            Check(page->GetRotation() % 90 == 0 && page->GetRotation() >= 0 && page->GetRotation() < 360);
            Check(isfinite(page->GetUserUnit()) && page->GetUserUnit() > 0);
            float w = 0, h = 0;
            Check(page->GetContentSize(&w, &h) == PDF_OK);
            CPdfMatrix m;
            page->MakeTransformMappingContentToRect(&m, 0, 0, 100, 100);
            int nIndex = -1;
            // Only the sign is checked, not equality with i, since a hostile tree can list one
            // page object at several positions.
            if (document.GetPageIndex(page->GetObjectNumber(), page->GetGeneration(), &nIndex) == PDF_OK)
                Check(nIndex >= 0);
            CPdfDictionary* resources = nullptr;
            if (page->GetResources(&resources) == PDF_OK && resources)
                resources->Release();
        }
        // Runs for pages that failed to open too, as the object was created either way.
        page->Release();
    }
}

void WalkNameTrees(CPdfDocument& document)
{
    CPdfDictionary* catalog = document.GetCatalog() ? document.GetCatalog()->GetDictionary() : nullptr;
    // Declared at function level because names is used through the whole loop below and is not
    // released here, unlike the resources in ReadPages.
    CPdfIndirectObject namesResolver(&document);
    CPdfDictionary* names = nullptr;
    if (!catalog || catalog->GetDictionary("Names", &names, &namesResolver) != PDF_OK)
        return;
    for (const char* which : {"EmbeddedFiles", "Dests", "JavaScript"}) {
        CPdfIndirectObject treeResolver(&document);
        CPdfDictionary* root = nullptr;
        if (names->GetDictionary(which, &root, &treeResolver) != PDF_OK)
            continue;
        CPdfNameTree tree(&document, root);
        tree.Find("a", 1);
        CPdfNameTreeIterator it(&tree);
        CPdfIndirectObject keyResolver(&document);
        CPdfFileSpecification spec;
        // A failed LoadNode or Next ends the walk of this tree, and the loop moves on to the next
        // name.
        for (int status = it.LoadNode(); status == PDF_OK && !it.IsEnd(); status = it.Next()) {
            const char* key = nullptr;
            unsigned length = 0;
            // Looks up each key while the iterator stands in the middle of the same tree; the
            // result is ignored, since a badly ordered tree may not find its own keys.
            if (it.GetKey(&key, &length, &keyResolver) == PDF_OK)
                tree.Find(key, length);
            spec.Load(&document, it.GetValue());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPdfFileMem* file = CPdfFileMem::Create();
    Check(file && file->Write(data, size) == PDF_OK);
    {
        // The budget is 16 MiB, as 1 << 24 is 16777216.
        CPdfDocument document(nullptr, nullptr, 1u << 24);
        if (document.Open(file, 0) == PDF_OK) {
            ReadPages(document);
            WalkNameTrees(document);
        }
    }
    file->Release();
    return 0;
}
