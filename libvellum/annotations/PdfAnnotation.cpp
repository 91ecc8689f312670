#include "annotations/PdfAnnotation.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfTrace.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

const char* const kSubtypeNames[] = {
    "Text",      "Link",  "FreeText", "Line",           "Square", "Circle", "Polygon", "PolyLine",
    "Highlight", "Underline", "StrikeOut", "Stamp",      "Caret",  "Ink",    "Popup",   "FileAttachment",
    "Sound",     "Movie", "Widget",   "PrinterMark",    "TrapNet", "Watermark", "3D",   "Redact",
};
const int kSubtypeCount = sizeof(kSubtypeNames) / sizeof(kSubtypeNames[0]);

// The subtypes that have an annotation class; the others load as unsupported.
bool HasClass(int nType)
{
    return nType >= 0 && nType <= PDF_ANNOT_WIDGET && nType != PDF_ANNOT_CARET && nType != PDF_ANNOT_MOVIE;
}

void Normalise(CPdfRect* r)
{
    if (r->x1 > r->x2) {
        float t = r->x1;
        r->x1 = r->x2;
        r->x2 = t;
    }
    if (r->y1 > r->y2) {
        float t = r->y1;
        r->y1 = r->y2;
        r->y2 = t;
    }
}

// The normalised box of two corners mapped by m.
CPdfRect MapBox(const CPdfMatrix& m, const CPdfPoint& p1, const CPdfPoint& p2)
{
    CPdfPoint a = m.Transform(p1), b = m.Transform(p2);
    CPdfRect r = {a.x, a.y, b.x, b.y};
    Normalise(&r);
    return r;
}

}  // namespace

int CPdfAnnotation::TypeOfSubtype(const char* pSubtype)
{
    for (int i = 0; i < kSubtypeCount; ++i)
        if (strcmp(pSubtype, kSubtypeNames[i]) == 0)
            return HasClass(i) ? i : PDF_ANNOT_UNSUPPORTED;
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
    int status = pDictionary->GetName("Subtype", &pSubtype, &resolver);
    if (status != PDF_OK)
        return status;
    int nType = TypeOfSubtype(pSubtype);
    if (nType == PDF_ANNOT_UNSUPPORTED)
        PdfTrace("WARNING: Unsupported annotation type: %s\n", pSubtype);
    CPdfAnnotation* pAnnotation = new (std::nothrow) CPdfAnnotation(nType, pDocument, nNumber, nGeneration);
    if (!pAnnotation)
        return PDF_ERR_NO_MEMORY;
    status = pAnnotation->OnLoad(pDictionary);
    if (status != PDF_OK) {
        pAnnotation->Release();
        return status;
    }
    *ppAnnotation = pAnnotation;
    return PDF_OK;
}

CPdfAnnotation::CPdfAnnotation(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
    : m_pDocument(pDocument), m_nType(nType), m_nNumber(nNumber), m_nGeneration(nGeneration)
{
}

CPdfAnnotation::~CPdfAnnotation()
{
    Clear();
}

void CPdfAnnotation::Clear()
{
    if (m_pAppearance)
        m_pAppearance->Release();
    m_pAppearance = nullptr;
    free(m_pAppearanceState);
    m_pAppearanceState = nullptr;
    m_nFlags = 0;
    m_nPageNumber = 0;
    m_nPageGeneration = 0;
    SetModified(false);
}

// Writing annotations back comes with the classes of the annotation types.
int CPdfAnnotation::Serialize()
{
    return IsModified() ? PDF_ERR_NOT_IMPLEMENTED : PDF_OK;
}

int CPdfAnnotation::Reload()
{
    const int nPage = m_nPageNumber, nPageGeneration = m_nPageGeneration;
    Clear();
    CPdfDictionaryHolder dict;
    int status = PdfLoadDictionary(m_pDocument, m_nNumber, m_nGeneration, dict.Out());
    if (status == PDF_OK)
        status = OnLoad(dict.Get());
    if (m_nPageNumber == 0)
        SetPage(nPage, nPageGeneration);
    return status;
}

int CPdfAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = LoadRect(pDictionary);
    if (status == PDF_OK)
        status = LoadAppearance(pDictionary);
    if (status == PDF_OK)
        status = LoadAppearanceState(pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfObject* pFlags = pDictionary->Find("F");
    int nFlags = 0;
    if (pFlags && pFlags->GetType() == PDF_TYPE_INTEGER && static_cast<CPdfSimpleObject*>(pFlags)->GetInteger(&nFlags) == PDF_OK)
        m_nFlags = nFlags;
    return PDF_OK;
}

int CPdfAnnotation::LoadRect(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pRect = nullptr;
    int status = pDictionary->GetArray("Rect", &pRect, &resolver);
    if (status != PDF_OK)
        return status;
    if (pRect->Size() != 4)
        return PDF_ERR_WRONG_TYPE;
    float v[4];
    status = pRect->GetReals(v, 4, &resolver);
    if (status != PDF_OK)
        return status;
    for (float f : v)
        if (!isfinite(f))
            return PDF_ERR_WRONG_TYPE;
    m_rect = {v[0], v[1], v[2], v[3]};
    Normalise(&m_rect);
    return PDF_OK;
}

int CPdfAnnotation::LoadAppearance(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pAP = nullptr;
    if (pDictionary->GetDictionary("AP", &pAP, &resolver) != PDF_OK)
        return PDF_OK;
    static const char* const kKeys[] = {"N", "D", "R"};
    for (const char* pKey : kKeys) {
        CPdfObject* pEntry = pAP->Find(pKey);
        if (!pEntry)
            continue;
        int status = StoreAppearanceEntry(pKey, pEntry);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfAnnotation::StoreAppearanceEntry(const char* pKey, CPdfObject* pEntry)
{
    if (!m_pAppearance && !(m_pAppearance = CPdfDictionary::Create()))
        return PDF_ERR_NO_MEMORY;
    if (pEntry->GetType() == PDF_TYPE_REFERENCE)
        return m_pAppearance->SetValue(pKey, pEntry);
    if (pEntry->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_WRONG_TYPE;
    // Only states that name a stream are kept: a state written as something else (an empty
    // dictionary, as some producers write for an unused state) has no appearance, and the
    // annotation with its other states still loads.
    CPdfDictionary* pStates = CPdfDictionary::Create();
    if (!pStates)
        return PDF_ERR_NO_MEMORY;
    CPdfDictionary* pStored = static_cast<CPdfDictionary*>(pEntry);
    int status = PDF_OK;
    for (CPdfDictionary::Entry* e = pStored->First(); e && status == PDF_OK; e = CPdfDictionary::Next(e))
        if (e->value && e->value->GetType() == PDF_TYPE_REFERENCE)
            status = pStates->SetValue(e->key, e->value);
    if (status == PDF_OK)
        status = m_pAppearance->SetValue(pKey, pStates);
    pStates->Release();
    return status;
}

// A stored /AS is what the file says, not an edit: loading does not mark the annotation
// modified, which would otherwise stop it drawing its stored appearance.
int CPdfAnnotation::LoadAppearanceState(CPdfDictionary* pDictionary)
{
    CPdfObject* pState = pDictionary->Find("AS");
    const char* pName = nullptr;
    if (!pState || pState->GetType() != PDF_TYPE_NAME || static_cast<CPdfSimpleObject*>(pState)->GetName(&pName) != PDF_OK)
        return PDF_OK;
    m_pAppearanceState = strdup(pName);
    return m_pAppearanceState ? PDF_OK : PDF_ERR_NO_MEMORY;
}

bool CPdfAnnotation::UsesOriginalAppearance() const
{
    return m_pAppearance && !IsModified();
}

void CPdfAnnotation::GetBoundingBox(int nRotation, CPdfPoint* pLowerLeft, CPdfPoint* pUpperRight) const
{
    CPdfRect r = m_rect;
    if ((m_nFlags & PDF_ANNOT_FLAG_NOROTATE) && (nRotation == 90 || nRotation == 180 || nRotation == 270))
        r = MapBox(CPdfMatrix::MakeRotationAbout(nRotation, m_rect.x1, m_rect.y2), {m_rect.x1, m_rect.y1},
                   {m_rect.x2, m_rect.y2});
    *pLowerLeft = {r.x1, r.y1};
    *pUpperRight = {r.x2, r.y2};
}

bool CPdfAnnotation::HitTest(const CPdfPoint& point, float fTolerance, int nRotation) const
{
    (void)fTolerance;
    CPdfPoint ll, ur;
    GetBoundingBox(nRotation, &ll, &ur);
    return point.x >= ll.x && point.x <= ur.x && point.y >= ll.y && point.y <= ur.y;
}

CPdfObject* CPdfAnnotation::GetAppearanceEntry(int nMode) const
{
    if (!UsesOriginalAppearance())
        return nullptr;
    CPdfObject* pEntry = nullptr;
    if (nMode == 1)
        pEntry = m_pAppearance->Find("R");
    else if (nMode == 2)
        pEntry = m_pAppearance->Find("D");
    return pEntry ? pEntry : m_pAppearance->Find("N");
}

int CPdfAnnotation::GetAppearanceMatrix(int nNumber, int nGeneration, int nRotation, CPdfMatrix* pMatrix) const
{
    CPdfDictionaryHolder dict;
    int status = PdfLoadDictionary(m_pDocument, nNumber, nGeneration, dict.Out());
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pBBox = nullptr;
    if (dict.Get()->GetArray("BBox", &pBBox, &resolver) != PDF_OK || pBBox->Size() < 4)
        return PDF_ERR_INVALID;
    float bbox[4];
    status = pBBox->GetReals(bbox, 4, &resolver);
    if (status != PDF_OK)
        return status;
    if (bbox[0] == bbox[2] || bbox[1] == bbox[3])
        return PDF_OK;
    CPdfMatrix form = {1, 0, 0, 1, 0, 0};
    CPdfIndirectObject matrixResolver(m_pDocument);
    CPdfArray* pFormMatrix = nullptr;
    if (dict.Get()->GetArray("Matrix", &pFormMatrix, &matrixResolver) == PDF_OK) {
        float m[6];
        status = pFormMatrix->GetReals(m, 6, &matrixResolver);
        if (status != PDF_OK)
            return status;
        form = {m[0], m[1], m[2], m[3], m[4], m[5]};
    }
    CPdfPoint ll, ur;
    GetBoundingBox(nRotation, &ll, &ur);
    const CPdfRect b = MapBox(form, {bbox[0], bbox[1]}, {bbox[2], bbox[3]});
    const float sx = (ll.x - ur.x) / (b.x1 - b.x2), sy = (ll.y - ur.y) / (b.y1 - b.y2);
    CPdfMatrix m = {sx, 0, 0, sy, (0 - b.x1) * sx + ll.x, (0 - b.y1) * sy + ll.y};
    if (m_nFlags & PDF_ANNOT_FLAG_NOROTATE)
        m = CPdfMatrix::Multiply(CPdfMatrix::MakeRotationAbout(nRotation, (b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2), m);
    *pMatrix = m;
    return PDF_OK;
}

int CPdfAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    return UsesOriginalAppearance() ? DrawOriginalAppearance(pDevice, nMode, nRotation) : PDF_OK;
}

int CPdfAnnotation::DrawOriginalAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    CPdfObject* pEntry = GetAppearanceEntry(nMode);
    if (!pEntry)
        return PDF_OK;
    if (pEntry->GetType() == PDF_TYPE_DICTIONARY) {
        if (!m_pAppearanceState)
            return PDF_ERR_INVALID;
        pEntry = static_cast<CPdfDictionary*>(pEntry)->Find(m_pAppearanceState);
        if (!pEntry)
            return PDF_OK;
    }
    int nNumber = 0, nGeneration = 0;
    if (pEntry->GetType() != PDF_TYPE_REFERENCE)
        return PDF_ERR_INVALID;
    static_cast<CPdfSimpleObject*>(pEntry)->GetReference(&nNumber, &nGeneration);
    CPdfMatrix m = {1, 0, 0, 1, 0, 0};
    int status = GetAppearanceMatrix(nNumber, nGeneration, nRotation, &m);
    if (status != PDF_OK)
        return status;
    status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    pDevice->m_pState->m_CTM = CPdfMatrix::Multiply(m, pDevice->m_pState->m_CTM);
    // The appearance is a form; until forms are drawn it stays undrawn.
    pDevice->m_nIncomplete = 1;
    return pDevice->RestoreState();
}
