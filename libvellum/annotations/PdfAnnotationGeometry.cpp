/*
 * Maps an annotation's rectangle to and from the page's rotation, and draws its stored appearance
 * stream fitted to that rectangle. GenerateAppearance draws only while UsesOriginalAppearance
 * holds: an entry is picked for the mode, resolved to an object number, given a fitting matrix and
 * run under a saved device state. Hit testing and the fitting matrix both go through
 * GetBoundingBox, so they agree on where a NoRotate annotation lies. The quad point methods
 * convert between the flat /QuadPoints array and four-point records.
 */
#include "annotations/PdfAnnotation.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfXObjectStream.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>

namespace {

// Values such as 0, 360 or -90 give false, so the callers treat them as no turn at all.
bool IsQuarterTurn(int nRotation)
{
    return nRotation == 90 || nRotation == 180 || nRotation == 270;
}

// The normalised box of all four corners of (x1, y1, x2, y2) mapped by m: a turn by other than
// a quarter moves the other two corners outside the first two.
CPdfRect MapBox(const CPdfMatrix& m, float x1, float y1, float x2, float y2)
{
    const CPdfPoint corners[4] = {m.Transform({x1, y1}), m.Transform({x2, y1}), m.Transform({x2, y2}),
                                  m.Transform({x1, y2})};
    // Starting from a real corner rather than from zero keeps the origin out of boxes that do not
    // contain it.
    CPdfRect r = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const CPdfPoint& p : corners) {
        r.x1 = fminf(r.x1, p.x);
        r.y1 = fminf(r.y1, p.y);
        r.x2 = fmaxf(r.x2, p.x);
        r.y2 = fmaxf(r.y2, p.y);
    }
    return r;
}

bool IsFinite(const CPdfMatrix& m)
{
    return isfinite(m.a) && isfinite(m.b) && isfinite(m.c) && isfinite(m.d) && isfinite(m.e) && isfinite(m.f);
}

// Tells a stream from a plain dictionary while loading an object.
class CStreamProbe : public CPdfIndirectObject {
public:
    using CPdfIndirectObject::CPdfIndirectObject;
    // A stream's object is a dictionary as well, so its type alone cannot tell the two apart. The
    // flag is set before the base class carries on with its usual loading.
    void OnStreamBegin(CPdfParser* pParser) override
    {
        m_bStream = true;
        CPdfIndirectObject::OnStreamBegin(pParser);
    }
    bool m_bStream = false;
};

}  // namespace

// All three conditions must hold: a stored appearance exists, the annotation is unmodified, and no
// appearance content has been built for it. Once one fails, GetAppearanceEntry returns null and
// GenerateAppearance draws nothing.
bool CPdfAnnotation::UsesOriginalAppearance() const
{
    return m_pAppearance && !IsModified() && !m_pAppearanceContent;
}

// A NoRotate annotation pivots on its upper-left corner (x1, y2). With rectangle (100, 200, 150,
// 220) and a turn of 90 the pivot is (100, 220) and the result is (100, 220) to (120, 270): width
// and height have changed places.
void CPdfAnnotation::GetBoundingBox(int nRotation, CPdfPoint* pLowerLeft, CPdfPoint* pUpperRight) const
{
    CPdfRect r = m_rect;
    if ((m_nFlags & PDF_ANNOT_FLAG_NOROTATE) && IsQuarterTurn(nRotation))
        r = MapBox(CPdfMatrix::MakeRotationAbout(nRotation, m_rect.x1, m_rect.y2), m_rect.x1, m_rect.y1, m_rect.x2,
                   m_rect.y2);
    *pLowerLeft = {r.x1, r.y1};
    *pUpperRight = {r.x2, r.y2};
}

// Inverse of GetBoundingBox: takes two opposite corners as seen on the turned page and stores the
// unturned rectangle. For a turn of 90, corners (100, 220) and (120, 270) have their pivot at
// (100, 220) and give back (100, 200, 150, 220).
int CPdfAnnotation::SetBoundingBox(int nRotation, const CPdfPoint& a, const CPdfPoint& b)
{
    if (!(m_nFlags & PDF_ANNOT_FLAG_NOROTATE) || !IsQuarterTurn(nRotation))
        return SetRect(a.x, a.y, b.x, b.y);
    // This has to come before the sorting below, because fminf and fmaxf drop a NaN when the other
    // argument is a number and would hide the bad input.
    if (!isfinite(a.x) || !isfinite(a.y) || !isfinite(b.x) || !isfinite(b.y))
        return PDF_ERR_WRONG_TYPE;
    const float xmin = fminf(a.x, b.x), ymin = fminf(a.y, b.y), xmax = fmaxf(a.x, b.x), ymax = fmaxf(a.y, b.y);
    // The corner that shows the stored upper-left one, turned back the other way.
    const CPdfPoint pivot = nRotation == 90 ? CPdfPoint{xmin, ymin} : nRotation == 180 ? CPdfPoint{xmax, ymin}
                                                                                         : CPdfPoint{xmax, ymax};
    // 360 - nRotation undoes the turn: 90 is undone by 270, while 180 undoes itself.
    const CPdfMatrix back = CPdfMatrix::MakeRotationAbout(360 - nRotation, pivot.x, pivot.y);
    const CPdfRect r = MapBox(back, xmin, ymin, xmax, ymax);
    return SetRect(r.x1, r.y1, r.x2, r.y2);
}

// The test is made against the box as shown at nRotation, and points exactly on an edge count as
// hits.
bool CPdfAnnotation::HitTest(const CPdfPoint& point, float fTolerance, int nRotation) const
{
    (void)fTolerance;
    CPdfPoint ll, ur;
    GetBoundingBox(nRotation, &ll, &ur);
    return point.x >= ll.x && point.x <= ur.x && point.y >= ll.y && point.y <= ur.y;
}

// Mode 1 asks for /R and mode 2 for /D; other modes, and a missing /R or /D, fall back to /N. The
// result is null when the stored appearance is not in use or has no /N either.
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

// An entry may also refer to its dictionary of states instead of holding it.
int CPdfAnnotation::ResolveAppearanceStream(CPdfObject* pEntry, int* pNumber, int* pGeneration) const
{
    *pNumber = 0;
    *pGeneration = 0;
    // Declared at function level because pStates may point to the object it loaded, which is still
    // read after the reference branch ends.
    CStreamProbe probe(m_pDocument);
    CPdfObject* pStates = pEntry;
    if (pEntry->GetType() == PDF_TYPE_REFERENCE) {
        int n = 0, g = 0;
        static_cast<CPdfSimpleObject*>(pEntry)->GetReference(&n, &g);
        int status = m_pDocument->LoadObject(n, g, &probe);
        if (status != PDF_OK)
            return status;
        pStates = probe.GetObject();
        // A stream is the appearance itself, so its own number is the answer. An object that is
        // missing or not a dictionary is passed on the same way, which leaves the failure to
        // whoever loads it next.
        if (probe.m_bStream || !pStates || pStates->GetType() != PDF_TYPE_DICTIONARY) {
            *pNumber = n;
            *pGeneration = g;
            return PDF_OK;
        }
    }
    if (pStates->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    // A dictionary of states cannot be used without a current state, so this is an error, whereas
    // a state that is merely absent from the dictionary returns PDF_OK with number 0.
    if (!m_pAppearanceState)
        return PDF_ERR_INVALID;
    CPdfObject* pState = static_cast<CPdfDictionary*>(pStates)->Find(m_pAppearanceState);
    // A state without a stream of its own draws nothing.
    if (!pState || pState->GetType() != PDF_TYPE_REFERENCE)
        return PDF_OK;
    return static_cast<CPdfSimpleObject*>(pState)->GetReference(pNumber, pGeneration);
}

// Computes the matrix that fits the form's box to the annotation's box. The form's own /Matrix is
// used only to find the transformed box and is not multiplied into the result. On errors and for
// boxes without area *pMatrix is left untouched, so the caller must initialise it;
// DrawOriginalAppearance passes the identity.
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
    // A box with no width or height would make the scale below divide by zero.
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
    // The box is measured after /Matrix, since that is the space in which the form's content
    // arrives.
    const CPdfRect b = MapBox(form, bbox[0], bbox[1], bbox[2], bbox[3]);
    // A NoRotate form is first turned about its centre; the turned box is what fills the
    // annotation's (scaling the unturned one would swap its sides on a quarter turn).
    CPdfMatrix turn = {1, 0, 0, 1, 0, 0};
    if (m_nFlags & PDF_ANNOT_FLAG_NOROTATE)
        turn = CPdfMatrix::MakeRotationAbout(nRotation, (b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
    const CPdfRect t = MapBox(turn, b.x1, b.y1, b.x2, b.y2);
    // A /Matrix that flattens the box leaves nothing to scale.
    if (t.x1 == t.x2 || t.y1 == t.y2)
        return PDF_OK;
    // Example without a turn: box (0, 0, 20, 10) and annotation (100, 200) to (140, 220) give sx =
    // -40 / -20 = 2 and sy = -20 / -10 = 2, with offsets 100 and 200. The offsets subtract the
    // box's own corner first, so a form that does not start at the origin still lands on ll.
    const float sx = (ll.x - ur.x) / (t.x1 - t.x2), sy = (ll.y - ur.y) / (t.y1 - t.y2);
    const CPdfMatrix m = CPdfMatrix::Multiply(turn, {sx, 0, 0, sy, (0 - t.x1) * sx + ll.x, (0 - t.y1) * sy + ll.y});
    // A tiny box can pass the equality test above and still overflow the scale to infinity.
    if (!IsFinite(m))
        return PDF_ERR_INVALID;
    *pMatrix = m;
    return PDF_OK;
}

int CPdfAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    return UsesOriginalAppearance() ? DrawOriginalAppearance(pDevice, nMode, nRotation) : PDF_OK;
}

// A missing entry or object number 0 means there is nothing to draw and counts as success. Every
// failure up to SaveState returns with the device unchanged; after it, control always reaches
// RestoreState.
int CPdfAnnotation::DrawOriginalAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    CPdfObject* pEntry = GetAppearanceEntry(nMode);
    if (!pEntry)
        return PDF_OK;
    int nNumber = 0, nGeneration = 0;
    int status = ResolveAppearanceStream(pEntry, &nNumber, &nGeneration);
    if (status != PDF_OK || nNumber == 0)
        return status;
    CPdfMatrix m = {1, 0, 0, 1, 0, 0};
    status = GetAppearanceMatrix(nNumber, nGeneration, nRotation, &m);
    if (status != PDF_OK)
        return status;
    // The fitting matrix comes first and the device's current matrix second, so the form goes to
    // annotation space and then to the device. The product is tested again because two finite
    // matrices can still overflow.
    const CPdfMatrix ctm = CPdfMatrix::Multiply(m, pDevice->m_pState->m_CTM);
    if (!IsFinite(ctm))
        return PDF_ERR_INVALID;
    status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    pDevice->m_pState->m_CTM = ctm;
    {
        // Appearance streams are forms also when they do not say so.
        CPdfOperatorExecutor executor(m_pDocument, pDevice);
        CPdfXObjectStream stream(&executor, pDevice);
        stream.SetDefaultForm(true);
        status = CPdfXObjectStream::DrawObject(nNumber, nGeneration, &stream);
    }
    // The device's state comes back whatever the drawing did.
    const int restored = pDevice->RestoreState();
    // A drawing error takes precedence over a restore error.
    return status != PDF_OK ? status : restored;
}

// A missing or unreadable array is not an error and leaves pQuads as it was. Quads are appended
// without clearing the vector first, and those read before a failure stay in it.
int CPdfAnnotation::ReadQuadPoints(CPdfDictionary* pDictionary, CPdfVector<CPdfQuadrilateral, 10>* pQuads) const
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pPoints = nullptr;
    if (pDictionary->GetArray("QuadPoints", &pPoints, &resolver) != PDF_OK)
        return PDF_OK;
    // Integer division drops an incomplete last quad: 19 numbers give 2 quads and the last 3 are
    // ignored.
    const unsigned nQuads = pPoints->Size() / 8;
    int status = pQuads->Reserve(nQuads);
    for (unsigned i = 0; i < nQuads && status == PDF_OK; ++i) {
        float v[8];
        CPdfIndirectObject entryResolver(m_pDocument);
        for (unsigned k = 0; k < 8 && status == PDF_OK; ++k)
            status = pPoints->GetReal(8 * i + k, &v[k], &entryResolver);
        if (status == PDF_OK)
            status = pQuads->Append({{{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}}});
    }
    return status;
}

int CPdfAnnotation::WriteQuadPoints(CPdfDictionary* pDictionary, const CPdfVector<CPdfQuadrilateral, 10>& quads)
{
    CPdfArray* pPoints = CPdfArray::Create();
    if (!pPoints)
        return PDF_ERR_NO_MEMORY;
    int status = PDF_OK;
    // Even k takes x and odd k takes y of point k / 2, so k = 5 writes p[2].y. This is the order
    // ReadQuadPoints expects.
    for (unsigned i = 0; i < quads.Size() && status == PDF_OK; ++i)
        for (unsigned k = 0; k < 8 && status == PDF_OK; ++k)
            status = pPoints->AddReal(k % 2 ? quads[i].p[k / 2].y : quads[i].p[k / 2].x);
    if (status == PDF_OK)
        status = pDictionary->SetValue("QuadPoints", pPoints);
    // Reached on success and failure alike, so the reference obtained from Create is given up
    // exactly once.
    pPoints->Release();
    return status;
}
