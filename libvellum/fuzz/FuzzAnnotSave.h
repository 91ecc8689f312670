// The save check of the annotation fuzzers: a saved annotation, loaded and saved again,
// must write the same dictionary but for /M and /AP.
#ifndef VELLUM_FUZZ_FUZZANNOTSAVE_H
#define VELLUM_FUZZ_FUZZANNOTSAVE_H

#include "ObjectHelpers.h"

#include "annotations/PdfAnnotation.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"

#include <stdlib.h>

// Statuses are zero or negative; a positive one is a fault.
inline void Check(int status)
{
    if (status > 0)
        abort();
}

// The dictionary of object n without the entries a second save may change.
inline CPdfObject* SavedAnnotation(CPdfDocument* pDocument, int nNumber)
{
    CPdfDictionaryHolder dict;
    if (PdfLoadDictionary(pDocument, nNumber, 0, dict.Out()) != PDF_OK)
        abort();
    CPdfObject* pCopy = nullptr;
    if (dict.Get()->Clone(&pCopy) != PDF_OK)
        return nullptr;
    static_cast<CPdfDictionary*>(pCopy)->RemoveValue("M");
    static_cast<CPdfDictionary*>(pCopy)->RemoveValue("AP");
    return pCopy;
}

// Saves the annotation (object n), which this releases, then loads it again and saves it once more.
inline void SaveTwiceAlike(CPdfDocument& document, CPdfAnnotation* a, int nNumber)
{
    const int status = a->Serialize();
    a->Release();
    Check(status);
    if (status != PDF_OK)
        return;
    CPdfObject* pFirst = SavedAnnotation(&document, nNumber);
    if (CPdfAnnotation::CreateFromObject(&document, nNumber, 0, &a) != PDF_OK)
        abort();
    a->SetModified(true);
    Check(a->Serialize());
    a->Release();
    CPdfObject* pSecond = SavedAnnotation(&document, nNumber);
    if (pFirst && pSecond && !SameValue(pFirst, pSecond))
        abort();
    if (pFirst)
        pFirst->Release();
    if (pSecond)
        pSecond->Release();
}

#endif
