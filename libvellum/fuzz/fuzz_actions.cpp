// Random bytes as a document: every object that looks like an action is created, every value
// that can be a destination is loaded, and the names of the catalog's /Dests are looked up.
// Cycles, shared /Next graphs and reference chains must end with a status, never loop, grow
// without bound or run out of stack.
#include "annotations/PdfAction.h"
#include "annotations/PdfActionTypes.h"
#include "annotations/PdfDestination.h"
#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <initializer_list>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

// Objects beyond this number are not tried: each one is what is tried.
const int kMaxObjects = 256;

// Counts pAction and everything below it, so an action with two childless followers gives 1 + 1 +
// 1 = 3. An action reachable by two paths is counted twice. The level check comes before the
// recursion, so a cycle aborts once it passes kMaxNesting instead of exhausting the stack.
unsigned CountActions(const CPdfAction* pAction, unsigned nLevel)
{
    Check(nLevel <= CPdfAction::kMaxNesting);
    unsigned n = 1;
    for (unsigned i = 0; i < pAction->GetNextCount(); ++i)
        n += CountActions(pAction->GetNext(i), nLevel + 1);
    return n;
}

void CheckDestination(const CPdfDestination& d)
{
    int a = 0, b = 0;
    const char* p = nullptr;
    bool bName = d.GetName(&p, &a);
    bool bReference = d.GetPageReference(&a, &b);
    // This getter runs last because all three write to a: the range test below needs the page
    // index there, not a name length or object number.
    bool bIndex = d.GetPageIndex(&a);
    Check(bName == (d.GetKind() == PDF_DEST_NAMED));
    Check(!(bReference && bIndex));
    // Kinds from PDF_DEST_XYZ upwards must say which page they show, by reference or by a
    // non-negative index.
    if (d.GetKind() >= PDF_DEST_XYZ)
        Check(bReference || (bIndex && a >= 0));
}

// Tries one value in three roles: as an action if it is a dictionary, then whatever its type as a
// destination and as the target of a go-to action. Objects that do not load with generation 0 are
// skipped.
void TryObject(CPdfDocument& document, int nNumber)
{
    CPdfIndirectObject object(&document);
    if (document.LoadObject(nNumber, 0, &object) != PDF_OK || !object.GetObject())
        return;
    CPdfObject* pValue = object.GetObject();
    if (pValue->GetType() == PDF_TYPE_DICTIONARY) {
        CPdfAction* pAction = nullptr;
        if (CPdfAction::Create(&document, static_cast<CPdfDictionary*>(pValue), &pAction) == PDF_OK) {
            Check(CountActions(pAction, 0) <= CPdfAction::kMaxActions);
            delete pAction;
        }
    }
    CPdfDestination destination;
    // The status is ignored on purpose: even after a failed load the destination must pass the
    // consistency checks.
    destination.Load(&document, pValue);
    CheckDestination(destination);
    CPdfAction* pGoTo = nullptr;
    if (CPdfActionGoTo::CreateFromDestination(&document, pValue, &pGoTo) == PDF_OK) {
        Check(pGoTo->GetType() == PDF_ACTION_GOTO && pGoTo->GetNextCount() == 0);
        delete pGoTo;
    }
}

void LookUpNames(CPdfDocument& document)
{
    CPdfDestination d;
    for (const char* name : {"a", "b", "Chapter1", ""}) {
        d.LoadNamed(&document, name, static_cast<int>(strlen(name)));
        // Found or not, a lookup must not leave a destination that is itself just another name.
        Check(d.GetKind() != PDF_DEST_NAMED);
        CheckDestination(d);
    }
    CPdfDictionary* pCatalog = document.GetCatalog() ? document.GetCatalog()->GetDictionary() : nullptr;
    CPdfIndirectObject resolver(&document);
    CPdfDictionary* pDests = nullptr;
    if (!pCatalog || pCatalog->GetDictionary("Dests", &pDests, &resolver) != PDF_OK)
        return;
    unsigned n = 0;
    // The entry e only decides when to stop; n moves in step with it and selects the key. At most
    // 64 keys are tried.
    for (CPdfDictionary::Entry* e = pDests->First(); e && n < 64; e = CPdfDictionary::Next(e), ++n) {
        const char* key = pDests->GetKey(n);
        if (key && d.LoadNamed(&document, key, static_cast<int>(strlen(key))) == PDF_OK)
            Check(d.GetKind() >= PDF_DEST_XYZ);
        CheckDestination(d);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPdfFileMem* file = CPdfFileMem::Create();
    Check(file && file->Write(data, size) == PDF_OK);
    {
        CPdfDocument document(nullptr, nullptr, 1u << 24);
        if (document.Open(file, 0) == PDF_OK) {
            // Object 0 heads the free list in a PDF, so numbering starts at 1: a count of 10 tries
            // objects 1 to 9, a count of 1000 stops at 256.
            int nObjects = static_cast<int>(document.GetXRefTable().Count());
            for (int i = 1; i < nObjects && i <= kMaxObjects; ++i)
                TryObject(document, i);
            LookUpNames(document);
        }
    }
    file->Release();
    return 0;
}
