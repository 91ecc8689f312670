#include "core/PdfPage.h"

#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfMap.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfTrace.h"

#include <math.h>

namespace {

// US Letter, for pages that name no media box anywhere.
const CPdfRect kDefaultMediaBox = {0, 0, 612, 792};

float Clamp(float v, float a, float b)
{
    float lo = fminf(a, b), hi = fmaxf(a, b);
    return v < lo ? lo : (v > hi ? hi : v);
}

bool CatalogReady(CPdfDocument* pDocument)
{
    return pDocument && pDocument->LoadCatalog() == PDF_OK && pDocument->GetCatalog()->GetDictionary();
}

// The value itself, or for a reference the object it names (held by the resolver); null when
// that cannot be loaded.
CPdfObject* Follow(CPdfDocument* pDocument, CPdfObject* pValue, CPdfIndirectObject* pResolver)
{
    if (pValue->GetType() != PDF_TYPE_REFERENCE)
        return pValue;
    int n = 0, g = 0;
    static_cast<CPdfSimpleObject*>(pValue)->GetReference(&n, &g);
    return pDocument->LoadObject(n, g, pResolver) == PDF_OK ? pResolver->GetObject() : nullptr;
}

}  // namespace

CPdfPage::~CPdfPage()
{
    Close();
}

int CPdfPage::Open(CPdfDocument* pDocument, int nIndex)
{
    if (IsOpen())
        return PDF_ERR_BUSY;
    if (!CatalogReady(pDocument))
        return PDF_ERR_NOT_FOUND;
    m_pDocument = pDocument;
    int nNumber = 0, nGeneration = 0;
    int status = pDocument->FindPage(nIndex, &nNumber, &nGeneration);
    if (status != PDF_OK)
        return status;
    m_nNumber = nNumber;
    m_nGeneration = nGeneration;
    return Reload();
}

int CPdfPage::OpenObject(CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    if (IsOpen())
        return PDF_ERR_BUSY;
    if (nNumber == 0)
        return PDF_ERR_WRONG_TYPE;
    if (!CatalogReady(pDocument))
        return PDF_ERR_NOT_FOUND;
    m_pDocument = pDocument;
    m_nNumber = nNumber;
    m_nGeneration = nGeneration;
    return PDF_OK;
}

int CPdfPage::Close()
{
    m_nNumber = 0;
    m_nGeneration = 0;
    return PDF_OK;
}

int CPdfPage::Serialize()
{
    return PDF_OK;
}

bool CPdfPage::OnWarning(int nStatus)
{
    PdfTrace("Unhandled warning: %d", nStatus);
    return false;
}

int CPdfPage::LoadPageDictionary(CPdfDictionary** ppDict)
{
    if (!IsOpen() || !m_pDocument)
        return PDF_ERR_INVALID;
    return PdfLoadDictionary(m_pDocument, m_nNumber, m_nGeneration, ppDict);
}

int CPdfPage::Reload()
{
    CPdfDictionaryHolder page;
    int status = LoadPageDictionary(page.Out());
    if (status != PDF_OK)
        return PDF_ERR_INVALID;
    status = GetCropBox(&m_cropBox.x1, &m_cropBox.y1, &m_cropBox.x2, &m_cropBox.y2);
    if (status == PDF_OK)
        status = LoadUserUnit();
    if (status == PDF_OK)
        status = LoadRotation();
    return status;
}

int CPdfPage::GetInheritedAttribute(const char* pKey, CPdfObject** ppValue)
{
    CPdfDictionaryHolder node;
    if (LoadPageDictionary(node.Out()) != PDF_OK)
        return PDF_ERR_INVALID;
    CPdfSet<int, CPdfIntOrder> visited;
    int status = visited.Insert(m_nNumber);
    for (unsigned nLevel = 0; status == PDF_OK; ++nLevel) {
        if (CPdfObject* pValue = node.Get()->Find(pKey)) {
            pValue->Retain();
            *ppValue = pValue;
            return PDF_OK;
        }
        int nParent = 0, nGeneration = 0;
        if (node.Get()->GetReference("Parent", &nParent, &nGeneration) != PDF_OK)
            return PDF_ERR_NOT_FOUND;
        // A /Parent chain that comes back or does not end is a malformed tree.
        if (nLevel >= kPdfMaxParentChain || visited.Find(nParent))
            return PDF_ERR_INVALID;
        status = visited.Insert(nParent);
        if (status != PDF_OK)
            return status;
        status = PdfLoadDictionary(m_pDocument, nParent, nGeneration, node.Out());
        if (status == PDF_ERR_INVALID)
            return status;
        if (status != PDF_OK)
            return PDF_ERR_NOT_FOUND;
    }
    return status;
}

int CPdfPage::GetBox(const char* pKey, float* pX1, float* pY1, float* pX2, float* pY2)
{
    CPdfObject* pValue = nullptr;
    int status = GetInheritedAttribute(pKey, &pValue);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfObject* pBox = Follow(m_pDocument, pValue, &resolver);
    float v[4] = {0, 0, 0, 0};
    status = PDF_ERR_INVALID;
    if (pBox && pBox->GetType() == PDF_TYPE_ARRAY && static_cast<CPdfArray*>(pBox)->Size() == 4) {
        CPdfArray* pArray = static_cast<CPdfArray*>(pBox);
        status = PDF_OK;
        for (unsigned i = 0; i < 4 && status == PDF_OK; ++i)
            status = pArray->GetReal(i, &v[i]) == PDF_OK && isfinite(v[i]) ? PDF_OK : PDF_ERR_INVALID;
    }
    pValue->Release();
    if (status != PDF_OK)
        return status;
    *pX1 = v[0];
    *pY1 = v[1];
    *pX2 = v[2];
    *pY2 = v[3];
    return PDF_OK;
}

int CPdfPage::GetMediaBox(float* pX1, float* pY1, float* pX2, float* pY2)
{
    CPdfRect media = kDefaultMediaBox;
    if (GetBox("MediaBox", &media.x1, &media.y1, &media.x2, &media.y2) != PDF_OK)
        media = kDefaultMediaBox;
    *pX1 = media.x1;
    *pY1 = media.y1;
    *pX2 = media.x2;
    *pY2 = media.y2;
    return PDF_OK;
}

int CPdfPage::GetCropBox(float* pX1, float* pY1, float* pX2, float* pY2)
{
    CPdfRect media, crop;
    GetMediaBox(&media.x1, &media.y1, &media.x2, &media.y2);
    // An unreadable crop box is no better than none: the media box shows.
    if (GetBox("CropBox", &crop.x1, &crop.y1, &crop.x2, &crop.y2) != PDF_OK)
        crop = media;
    *pX1 = Clamp(crop.x1, media.x1, media.x2);
    *pY1 = Clamp(crop.y1, media.y1, media.y2);
    *pX2 = Clamp(crop.x2, media.x1, media.x2);
    *pY2 = Clamp(crop.y2, media.y1, media.y2);
    return PDF_OK;
}

int CPdfPage::LoadRotation()
{
    m_nRotation = 0;
    CPdfObject* pValue = nullptr;
    int status = GetInheritedAttribute("Rotate", &pValue);
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfObject* pNumber = Follow(m_pDocument, pValue, &resolver);
    long long nRotate = 0;
    float fRotate = 0;
    if (pNumber && !pNumber->IsContainer() && static_cast<CPdfSimpleObject*>(pNumber)->GetReal(&fRotate) == PDF_OK) {
        int nInteger = 0;
        if (static_cast<CPdfSimpleObject*>(pNumber)->GetInteger(&nInteger) == PDF_OK)
            nRotate = nInteger;
        else if (isfinite(fRotate) && fRotate == floorf(fRotate))
            nRotate = static_cast<long long>(fmodf(fRotate, 360.0f));
    }
    pValue->Release();
    // In 64 bits, so that no /Rotate value overflows.
    long long nNormal = nRotate % 360;
    if (nNormal < 0)
        nNormal += 360;
    m_nRotation = nNormal % 90 == 0 ? static_cast<int>(nNormal) : 0;
    return PDF_OK;
}

int CPdfPage::LoadUserUnit()
{
    m_fUserUnit = 1.0f;
    CPdfDictionaryHolder page;
    if (LoadPageDictionary(page.Out()) != PDF_OK)
        return PDF_OK;
    CPdfIndirectObject resolver(m_pDocument);
    float fUnit = 0;
    // A unit that is not finite and positive would make every size meaningless.
    if (page.Get()->GetReal("UserUnit", &fUnit, &resolver) == PDF_OK && isfinite(fUnit) && fUnit > 0)
        m_fUserUnit = fUnit;
    return PDF_OK;
}

bool CPdfPage::GetRotationMatrix(CPdfMatrix* pMatrix) const
{
    switch (m_nRotation) {
    case 90:
        *pMatrix = CPdfMatrix{0, -1, 1, 0, 0, 0};
        return true;
    case 180:
        *pMatrix = CPdfMatrix{-1, 0, 0, -1, 0, 0};
        return true;
    case 270:
        *pMatrix = CPdfMatrix{0, 1, -1, 0, 0, 0};
        return true;
    default:
        return false;
    }
}

int CPdfPage::GetContentSize(float* pWidth, float* pHeight)
{
    CPdfRect crop;
    int status = GetCropBox(&crop.x1, &crop.y1, &crop.x2, &crop.y2);
    if (status != PDF_OK)
        return status;
    float w = fabsf(crop.x2 - crop.x1) * m_fUserUnit, h = fabsf(crop.y2 - crop.y1) * m_fUserUnit;
    bool bTurned = m_nRotation == 90 || m_nRotation == 270;
    *pWidth = bTurned ? h : w;
    *pHeight = bTurned ? w : h;
    return PDF_OK;
}

int CPdfPage::MakeTransformMappingContentToRect(CPdfMatrix* pMatrix, float x, float y, float width, float height)
{
    if (!IsOpen())
        return PDF_ERR_INVALID;
    CPdfMatrix r = {1, 0, 0, 1, 0, 0};
    GetRotationMatrix(&r);
    const CPdfRect& box = m_cropBox;
    float ax = box.x1 * r.a + box.y1 * r.c + r.e, ay = box.x1 * r.b + box.y1 * r.d + r.f;
    float bx = box.x2 * r.a + box.y2 * r.c + r.e, by = box.x2 * r.b + box.y2 * r.d + r.f;
    float minX = fminf(ax, bx), minY = fminf(ay, by);
    float spanX = fmaxf(ax, bx) - minX, spanY = fmaxf(ay, by) - minY;
    // A crop box without area maps onto nothing.
    if (!(spanX > 0) || !(spanY > 0))
        return PDF_ERR_INVALID;
    float sx = width / spanX, sy = -height / spanY;
    *pMatrix = CPdfMatrix{r.a * sx, r.b * sy, r.c * sx, r.d * sy, (r.e - minX) * sx + x, (r.f - minY) * sy + y + height};
    return PDF_OK;
}

int CPdfPage::GetResources(CPdfDictionary** ppResources)
{
    *ppResources = nullptr;
    CPdfObject* pValue = nullptr;
    int status = GetInheritedAttribute("Resources", &pValue);
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfObject* pResources = Follow(m_pDocument, pValue, &resolver);
    status = PDF_ERR_INVALID;
    if (pResources && pResources->GetType() == PDF_TYPE_DICTIONARY) {
        pResources->Retain();
        *ppResources = static_cast<CPdfDictionary*>(pResources);
        status = PDF_OK;
    }
    pValue->Release();
    return status;
}
