/*
 * Turns subtype names and type numbers into annotation objects through one table that pairs a type
 * number with a creator function. Loading goes from the /Subtype name to a number, then to a row,
 * then to an object that reads its dictionary. Making a new annotation starts from the number and
 * is stricter about which rows it accepts. The table is process-wide and can be changed, so a
 * replaced creator affects both paths from then on. An object that fails to load or initialise is
 * released here and the caller's pointer is null.
 */
#include "annotations/PdfAnnotation.h"
#include "annotations/PdfFileAttachmentAnnotation.h"
#include "annotations/PdfFreeTextAnnotation.h"
#include "annotations/PdfInkAnnotation.h"
#include "annotations/PdfLinkAnnotation.h"
#include "annotations/PdfPopupAnnotation.h"
#include "annotations/PdfShapeAnnotation.h"
#include "annotations/PdfSoundAnnotation.h"
#include "annotations/PdfStampAnnotation.h"
#include "annotations/PdfTextAnnotation.h"
#include "annotations/PdfTextMarkupAnnotation.h"
#include "annotations/PdfUnsupportedAnnotation.h"
#include "annotations/PdfWidgetAnnotation.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfTrace.h"
#include "core/PdfUpdate.h"

#include <new>
#include <string.h>

namespace {

// Indexed by type number, so the order must match PdfAnnotationType: entry 18 is "Widget" because
// PDF_ANNOT_WIDGET is 18.
const char* const kSubtypeNames[] = {
    "Text",      "Link",      "FreeText",  "Line",  "Square", "Circle", "Polygon", "PolyLine",
    "Highlight", "Underline", "StrikeOut", "Stamp", "Caret",  "Ink",    "Popup",   "FileAttachment",
    "Sound",     "Movie",     "Widget",    "PrinterMark", "TrapNet", "Watermark", "3D", "Redact",
};
// 24 names, for types 0 to 23; PDF_ANNOT_NONE is 24 and therefore has no name.
const int kSubtypeCount = sizeof(kSubtypeNames) / sizeof(kSubtypeNames[0]);

// One row per annotation class, in the order stored subtypes are compared. A row without a
// creator loads as an unsupported annotation of its type number and cannot be made new.
struct SClassRow {
    int nType;
    // Read by CreateNew alone. Polygons and polylines have it false: they load with their own
    // class but cannot be made new.
    bool bCreatable;
    PdfAnnotationCreator pCreate;
};

// Not const, because InstallCreator overwrites creators in place. Types with a name but no row,
// such as PDF_ANNOT_CARET, are treated as unsupported when loaded.
SClassRow g_classes[] = {
    {PDF_ANNOT_LINK, true, CPdfLinkAnnotation::Create},
    {PDF_ANNOT_HIGHLIGHT, true, CPdfTextMarkupAnnotation::Create},
    {PDF_ANNOT_UNDERLINE, true, CPdfTextMarkupAnnotation::Create},
    {PDF_ANNOT_STRIKEOUT, true, CPdfTextMarkupAnnotation::Create},
    {PDF_ANNOT_POPUP, true, CPdfPopupAnnotation::Create},
    {PDF_ANNOT_LINE, true, CPdfShapeAnnotation::Create},
    {PDF_ANNOT_SQUARE, true, CPdfShapeAnnotation::Create},
    {PDF_ANNOT_CIRCLE, true, CPdfShapeAnnotation::Create},
    {PDF_ANNOT_POLYLINE, false, CPdfShapeAnnotation::Create},
    {PDF_ANNOT_POLYGON, false, CPdfShapeAnnotation::Create},
    {PDF_ANNOT_FREETEXT, true, CPdfFreeTextAnnotation::Create},
    {PDF_ANNOT_TEXT, true, CPdfTextAnnotation::Create},
    {PDF_ANNOT_INK, true, CPdfInkAnnotation::Create},
    {PDF_ANNOT_WIDGET, true, CPdfWidgetAnnotation::Create},
    {PDF_ANNOT_STAMP, true, CPdfStampAnnotation::Create},
    {PDF_ANNOT_FILEATTACHMENT, true, CPdfFileAttachmentAnnotation::Create},
    {PDF_ANNOT_SOUND, true, CPdfSoundAnnotation::Create},
};

// Points into the live table, so a write through the result changes the row for later calls. Null
// for a type without a row, -1 included.
SClassRow* FindRow(int nType)
{
    for (SClassRow& row : g_classes)
        if (row.nType == nType)
            return &row;
    return nullptr;
}

// For loading only: a missing row or creator falls back to the unsupported class, so the
// annotation still gets an object. Null means that no object could be made, which the caller
// reports as out of memory.
CPdfAnnotation* Construct(const SClassRow* pRow, int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    if (pRow && pRow->pCreate)
        return pRow->pCreate(nType, pDocument, nNumber, nGeneration);
    return new (std::nothrow) CPdfUnsupportedAnnotation(nType, pDocument, nNumber, nGeneration);
}

}  // namespace

int CPdfAnnotation::InstallCreator(int nType, PdfAnnotationCreator pCreator, PdfAnnotationCreator* pPrevious)
{
    SClassRow* pRow = FindRow(nType);
    if (!pRow)
        return PDF_ERR_WRONG_TYPE;
    if (pPrevious)
        *pPrevious = pRow->pCreate;
    // A null creator is accepted: the type then loads as unsupported and CreateNew refuses it.
    // Handing the previous creator back in a second call restores the row.
    pRow->pCreate = pCreator;
    return PDF_OK;
}

int CPdfAnnotation::TypeOfSubtype(const char* pSubtype)
{
    // Goes through the rows and not the names, so "Caret" gives -1 although kSubtypeNames contains
    // it. pSubtype must not be null, as strcmp reads it directly.
    for (const SClassRow& row : g_classes)
        if (strcmp(pSubtype, kSubtypeNames[row.nType]) == 0)
            return row.nType;
    return PDF_ANNOT_UNSUPPORTED;
}

const char* CPdfAnnotation::SubtypeName(int nType)
{
    return nType >= 0 && nType < kSubtypeCount ? kSubtypeNames[nType] : nullptr;
}

int CPdfAnnotation::CreateFromObject(CPdfDocument* pDocument, int nNumber, int nGeneration,
                                     CPdfAnnotation** ppAnnotation)
{
    *ppAnnotation = nullptr;
    CPdfDictionaryHolder dict;
    int status = PdfLoadDictionary(pDocument, nNumber, nGeneration, dict.Out());
    return status == PDF_OK ? CreateFromDictionary(pDocument, dict.Get(), nNumber, nGeneration, ppAnnotation) : status;
}

int CPdfAnnotation::CreateFromDictionary(CPdfDocument* pDocument, CPdfDictionary* pDictionary, int nNumber,
                                         int nGeneration, CPdfAnnotation** ppAnnotation)
{
    *ppAnnotation = nullptr;
    CPdfIndirectObject resolver(pDocument);
    const char* pSubtype = nullptr;
    // A dictionary whose subtype cannot be read fails with that status, before an object is made.
    int status = pDictionary->GetName("Subtype", &pSubtype, &resolver);
    if (status != PDF_OK)
        return status;
    const int nType = TypeOfSubtype(pSubtype);
    // An unknown subtype is no error: it is logged, and the object is built with type -1 and
    // loaded like the others.
    if (nType == PDF_ANNOT_UNSUPPORTED)
        PdfTrace("WARNING: Unsupported annotation type: %s\n", pSubtype);
    CPdfAnnotation* pAnnotation = Construct(FindRow(nType), nType, pDocument, nNumber, nGeneration);
    if (!pAnnotation)
        return PDF_ERR_NO_MEMORY;
    // Loading must not count as an edit, or an annotation that was merely opened would be marked
    // modified and stamped with a new date.
    status = pAnnotation->LoadUntracked(pDictionary);
    if (status != PDF_OK) {
        pAnnotation->Release();
        return status;
    }
    *ppAnnotation = pAnnotation;
    return PDF_OK;
}

int CPdfAnnotation::CreateNew(int nType, CPdfDocument* pDocument, CPdfAnnotation** ppAnnotation)
{
    *ppAnnotation = nullptr;
    uint32_t nNumber = 0, nGeneration = 0;
    // Reserved before the type is examined, so a document without an edit state reports that error
    // whatever type was asked for.
    int status = PdfReserveObjectNumber(pDocument, &nNumber, &nGeneration);
    if (status != PDF_OK)
        return status;
    // Tested ahead of the row lookup, which would find no row for 24 and answer with the
    // unsupported error instead.
    if (nType == PDF_ANNOT_NONE)
        return PDF_ERR_WRONG_TYPE;
    const SClassRow* pRow = FindRow(nType);
    // There is no fallback class here, unlike in Construct. Type 12 fails for want of a row, type
    // 6 because its row is not creatable.
    if (!pRow || !pRow->bCreatable || !pRow->pCreate)
        return PDF_ERR_UNSUPPORTED;
    *ppAnnotation = pRow->pCreate(nType, pDocument, static_cast<int>(nNumber), static_cast<int>(nGeneration));
    return *ppAnnotation ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfAnnotation::CreateNewInRect(int nType, CPdfDocument* pDocument, const CPdfPoint& a, const CPdfPoint& b,
                                    CPdfAnnotation** ppAnnotation)
{
    int status = CreateNew(nType, pDocument, ppAnnotation);
    if (status != PDF_OK)
        return status;
    // A virtual call, so the class just created decides how the two points set it up.
    status = (*ppAnnotation)->InitFromPoints(a, b);
    // The new annotation is given up if its points are refused, for instance when a corner is not
    // finite; the caller gets the error and a null pointer.
    if (status != PDF_OK) {
        (*ppAnnotation)->Release();
        *ppAnnotation = nullptr;
    }
    return status;
}
