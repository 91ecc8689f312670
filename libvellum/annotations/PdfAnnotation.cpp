#include "annotations/PdfAnnotation.h"

#include "annotations/PdfContentObject.h"
#include "annotations/PdfContentPage.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "core/PdfPageTree.h"
#include "core/PdfTrace.h"
#include "core/PdfUpdate.h"
#include "fonts/PdfDocEncoding.h"

#include <initializer_list>
#include <math.h>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

size_t TextLength(const PdfAnnotationChar* p)
{
    size_t n = 0;
    while (p[n])
        ++n;
    return n;
}

bool SameText(const PdfAnnotationChar* a, const PdfAnnotationChar* b)
{
    size_t i = 0;
    for (; a[i] && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

PdfAnnotationChar* CopyText(const PdfAnnotationChar* p)
{
    const size_t n = TextLength(p) + 1;
    PdfAnnotationChar* pCopy = static_cast<PdfAnnotationChar*>(malloc(n * sizeof(PdfAnnotationChar)));
    if (pCopy)
        memcpy(pCopy, p, n * sizeof(PdfAnnotationChar));
    return pCopy;
}

void FreeText(PdfAnnotationChar** pp)
{
    free(*pp);
    *pp = nullptr;
}

void SetText(PdfAnnotationChar** pp, PdfAnnotationChar* pText)
{
    free(*pp);
    *pp = pText;
}

template <typename T>
void ReleaseObject(T** pp)
{
    if (*pp)
        (*pp)->Release();
    *pp = nullptr;
}

const char* const kBorderStyles[] = {"S", "D", "B", "I", "U"};
const char* const kLineEndings[] = {"None", "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow"};

float Clamp01(float v)
{
    return v > 0 ? (v < 1 ? v : 1) : 0;  // NaN fails the first test: 0
}

}  // namespace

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
    ReleaseObject(&m_pStoredAppearance);
    ReleaseObject(&m_pAppearance);
    ReleaseObject(&m_pLoaded);
    ReleaseObject(&m_pAppearanceContent);
    free(m_pAppearanceState);
    m_pAppearanceState = nullptr;
    FreeText(&m_pName);
    FreeText(&m_pContents);
    FreeText(&m_pModificationDate);
    m_nFlags = 0;
    m_fHorizontalRadius = 0;
    m_fVerticalRadius = 0;
    m_fBorderWidth = 1.0f;
    m_nBorderStyle = PDF_BORDER_SOLID;
    m_color.Clear();
    m_dash.Clear();
    m_nPageNumber = 0;
    m_nPageGeneration = 0;
    SetModified(false);
}

void CPdfAnnotation::SetModified(bool bModified)
{
    if (m_bTrackingSuppressed && bModified)
        return;
    CPdfSerializable::SetModified(bModified);
    if (!bModified)
        return;
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local))
        return;
    char date[40];
    int n = snprintf(date, sizeof date, "D:%.4d%.2d%.2d%.2d%.2d%.2d", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (n > 0 && static_cast<size_t>(n) < sizeof date)
        SetText(&m_pModificationDate, DecodeTextString(date, static_cast<size_t>(n)));
}

int CPdfAnnotation::LoadUntracked(CPdfDictionary* pDictionary)
{
    CPdfObject* pCopy = nullptr;
    int status = pDictionary->Clone(&pCopy);
    if (status != PDF_OK)
        return status;
    ReleaseObject(&m_pLoaded);
    m_pLoaded = static_cast<CPdfDictionary*>(pCopy);
    m_bTrackingSuppressed = true;
    status = OnLoad(pDictionary);
    m_bTrackingSuppressed = false;
    SetModified(false);
    return status;
}

// ---- loading ----

int CPdfAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = LoadRect(pDictionary);
    if (status == PDF_OK)
        status = LoadColor(pDictionary);
    if (status == PDF_OK)
        status = LoadAppearance(pDictionary);
    if (status == PDF_OK)
        status = LoadAppearanceState(pDictionary);
    if (status == PDF_OK)
        status = LoadTexts(pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfObject* pFlags = pDictionary->Find("F");
    int nFlags = 0;
    if (pFlags && pFlags->GetType() == PDF_TYPE_INTEGER && static_cast<CPdfSimpleObject*>(pFlags)->GetInteger(&nFlags) == PDF_OK)
        m_nFlags = nFlags;
    status = LoadBorder(pDictionary);
    return status == PDF_OK ? LoadPage(pDictionary) : status;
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
    m_rect = {fminf(v[0], v[2]), fminf(v[1], v[3]), fmaxf(v[0], v[2]), fmaxf(v[1], v[3])};
    return PDF_OK;
}

int CPdfAnnotation::LoadColor(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pColor = nullptr;
    if (pDictionary->GetArray("C", &pColor, &resolver) != PDF_OK)
        return PDF_OK;
    m_color.Clear();
    return ReadRealArray(m_pDocument, pColor, &m_color);
}

int CPdfAnnotation::LoadAppearance(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pAP = nullptr;
    if (pDictionary->GetDictionary("AP", &pAP, &resolver) != PDF_OK)
        return PDF_OK;
    CPdfObject* pCopy = nullptr;
    int status = pAP->Clone(&pCopy);
    if (status != PDF_OK)
        return status;
    ReleaseObject(&m_pStoredAppearance);
    m_pStoredAppearance = static_cast<CPdfDictionary*>(pCopy);
    static const char* const kKeys[] = {"N", "D", "R"};
    for (const char* pKey : kKeys) {
        CPdfObject* pEntry = pAP->Find(pKey);
        if (!pEntry)
            continue;
        status = StoreAppearanceEntry(pKey, pEntry);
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

int CPdfAnnotation::LoadAppearanceState(CPdfDictionary* pDictionary)
{
    CPdfObject* pState = pDictionary->Find("AS");
    const char* pName = nullptr;
    if (!pState || pState->GetType() != PDF_TYPE_NAME || static_cast<CPdfSimpleObject*>(pState)->GetName(&pName) != PDF_OK)
        return PDF_OK;
    return SetAppearanceState(pName);
}

int CPdfAnnotation::LoadTexts(CPdfDictionary* pDictionary)
{
    struct {
        const char* pKey;
        PdfAnnotationChar** ppMember;
    } const kTexts[] = {{"Contents", &m_pContents}, {"M", &m_pModificationDate}, {"NM", &m_pName}};
    for (const auto& t : kTexts) {
        int status = LoadTextEntry(pDictionary, t.pKey, t.ppMember);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfAnnotation::LoadTextEntry(CPdfDictionary* pDictionary, const char* pKey, PdfAnnotationChar** ppMember)
{
    CPdfIndirectObject resolver(m_pDocument);
    const char* pBytes = nullptr;
    unsigned nLength = 0;
    if (pDictionary->GetString(pKey, &pBytes, &nLength, &resolver) != PDF_OK)
        return PDF_OK;
    PdfAnnotationChar* pText = DecodeTextString(pBytes, nLength);
    if (!pText)
        return PDF_ERR_NO_MEMORY;
    SetText(ppMember, pText);
    return PDF_OK;
}

int CPdfAnnotation::LoadBorder(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pStyle = nullptr;
    if (SupportsBorderStyle() && pDictionary->GetDictionary("BS", &pStyle, &resolver) == PDF_OK) {
        ReadBorderStyle(pStyle);
        return PDF_OK;
    }
    CPdfArray* pBorder = nullptr;
    if (pDictionary->GetArray("Border", &pBorder, &resolver) != PDF_OK)
        return PDF_OK;
    float v[3];
    int status = pBorder->GetReals(v, 3, &resolver);
    if (status != PDF_OK)
        return status;
    m_fHorizontalRadius = v[0];
    m_fVerticalRadius = v[1];
    m_fBorderWidth = v[2];
    CPdfIndirectObject dashResolver(m_pDocument);
    CPdfArray* pDash = nullptr;
    if (pBorder->Size() > 3 && pBorder->GetArray(3, &pDash, &dashResolver) == PDF_OK) {
        m_nBorderStyle = PDF_BORDER_DASHED;
        m_dash.Clear();
        CPdfVector<float, 4> dash;
        status = ReadRealArray(m_pDocument, pDash, &dash);
        for (unsigned i = 0; status == PDF_OK && i < dash.Size(); ++i)
            status = m_dash.Append(dash[i]);
    }
    return status;
}

void CPdfAnnotation::ReadBorderStyle(CPdfDictionary* pStyle)
{
    CPdfIndirectObject resolver(m_pDocument);
    m_fBorderWidth = 1.0f;
    float fWidth = 0;
    if (pStyle->GetReal("W", &fWidth, &resolver) == PDF_OK)
        m_fBorderWidth = fWidth;
    const char* pName = nullptr;
    if (pStyle->GetName("S", &pName, &resolver) == PDF_OK) {
        m_nBorderStyle = PDF_BORDER_SOLID;
        for (int i = 0; i < 5; ++i)
            if (strcmp(pName, kBorderStyles[i]) == 0)
                m_nBorderStyle = i;
    }
    CPdfArray* pDash = nullptr;
    if (pStyle->GetArray("D", &pDash, &resolver) == PDF_OK) {
        m_dash.Clear();
        CPdfVector<float, 4> dash;
        ReadRealArray(m_pDocument, pDash, &dash);
        for (unsigned i = 0; i < dash.Size() && m_dash.Append(dash[i]) == PDF_OK; ++i) {
        }
    }
}

int CPdfAnnotation::LoadPage(CPdfDictionary* pDictionary)
{
    CPdfObject* pPage = pDictionary->Find("P");
    if (!pPage)
        return PDF_OK;
    if (pPage->GetType() != PDF_TYPE_REFERENCE)
        return PDF_ERR_INVALID;
    return static_cast<CPdfSimpleObject*>(pPage)->GetReference(&m_nPageNumber, &m_nPageGeneration);
}

// ---- saving ----

int CPdfAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    const char* pSubtype = SubtypeName(m_nType);
    if (!pSubtype)
        return PDF_ERR_WRONG_TYPE;
    int status = pDictionary->SetName("Type", "Annot");
    if (status == PDF_OK)
        status = pDictionary->SetName("Subtype", pSubtype);
    const float rect[4] = {m_rect.x1, m_rect.y1, m_rect.x2, m_rect.y2};
    if (status == PDF_OK)
        status = pDictionary->SetReals("Rect", rect, 4);
    if (status == PDF_OK)
        status = SetTextString(pDictionary, "Contents", m_pContents);
    if (status == PDF_OK)
        status = SetTextString(pDictionary, "NM", m_pName);
    if (status == PDF_OK)
        status = WriteModificationDate(pDictionary);
    if (status == PDF_OK)
        status = pDictionary->SetInteger("F", m_nFlags);
    if (status == PDF_OK)
        status = m_pAppearanceState ? pDictionary->SetName("AS", m_pAppearanceState) : pDictionary->RemoveValue("AS");
    if (status == PDF_OK)
        status = WriteBorder(pDictionary);
    if (status != PDF_OK)
        return status;
    const unsigned nColor = m_color.Size();
    if (nColor == 1 || nColor == 3 || nColor == 4)
        return pDictionary->SetReals("C", m_color.Data(), nColor);
    return pDictionary->RemoveValue("C");
}

int CPdfAnnotation::WriteBorder(CPdfDictionary* pDictionary) const
{
    // A direct /BS of the stored dictionary would override /Border for its readers: its width
    // follows the annotation's.
    CPdfObject* pStyle = pDictionary->Find("BS");
    if (pStyle && pStyle->GetType() == PDF_TYPE_DICTIONARY) {
        int status = static_cast<CPdfDictionary*>(pStyle)->SetReal("W", m_fBorderWidth);
        if (status != PDF_OK)
            return status;
    }
    if (m_fHorizontalRadius == 0 && m_fVerticalRadius == 0 && m_fBorderWidth == 1.0f &&
        m_nBorderStyle == PDF_BORDER_SOLID)
        return pDictionary->RemoveValue("Border");
    if (m_nBorderStyle > PDF_BORDER_DASHED)
        PdfTrace("WARNING: Unsupported annotation border style");
    CPdfArray* pBorder = CPdfArray::Create();
    if (!pBorder)
        return PDF_ERR_NO_MEMORY;
    int status = pBorder->AddReal(m_fHorizontalRadius);
    if (status == PDF_OK)
        status = pBorder->AddReal(m_fVerticalRadius);
    if (status == PDF_OK)
        status = pBorder->AddReal(m_fBorderWidth);
    if (status == PDF_OK && m_dash.Size() > 0) {
        CPdfArray* pDash = CPdfArray::Create();
        status = pDash ? PDF_OK : PDF_ERR_NO_MEMORY;
        for (unsigned i = 0; status == PDF_OK && i < m_dash.Size(); ++i)
            status = pDash->AddReal(m_dash[i]);
        if (status == PDF_OK)
            status = pBorder->AddValue(pDash);
        if (pDash)
            pDash->Release();
    }
    if (status == PDF_OK)
        status = pDictionary->SetValue("Border", pBorder);
    pBorder->Release();
    return status;
}

int CPdfAnnotation::WriteModificationDate(CPdfDictionary* pDictionary)
{
    return m_pModificationDate ? SetTextString(pDictionary, "M", m_pModificationDate) : PDF_OK;
}

int CPdfAnnotation::Serialize()
{
    if (!IsModified())
        return PDF_OK;
    CPdfObject* pCopy = nullptr;
    int status = m_pLoaded ? m_pLoaded->Clone(&pCopy) : ((pCopy = CPdfDictionary::Create()) ? PDF_OK : PDF_ERR_NO_MEMORY);
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pDictionary = static_cast<CPdfDictionary*>(pCopy);
    status = OnSerialize(pDictionary);
    if (status == PDF_OK)
        status = WriteObject(pDictionary);
    if (status == PDF_OK) {
        // What is stored now is where the next save starts.
        ReleaseObject(&m_pLoaded);
        m_pLoaded = pDictionary;
        SetModified(false);
        return PDF_OK;
    }
    pDictionary->Release();
    return status;
}

int CPdfAnnotation::WriteObject(CPdfDictionary* pDictionary)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    if (m_nNumber != 0)
        return pUpdate->WriteObject(static_cast<uint32_t>(m_nNumber), static_cast<uint32_t>(m_nGeneration), pDictionary,
                                    false);
    uint32_t nNumber = 0, nGeneration = 0;
    status = pUpdate->AddObject(pDictionary, &nNumber, &nGeneration, false);
    if (status == PDF_OK) {
        m_nNumber = static_cast<int>(nNumber);
        m_nGeneration = static_cast<int>(nGeneration);
    }
    return status;
}

int CPdfAnnotation::Reload()
{
    const CPdfRect rect = m_rect;
    const int nPage = m_nPageNumber, nPageGeneration = m_nPageGeneration;
    // An annotation written straight into /Annots has no object to read again: its loaded
    // dictionary is what is stored.
    CPdfDictionary* pDirect = m_nNumber == 0 ? m_pLoaded : nullptr;
    if (pDirect)
        pDirect->Retain();
    Clear();
    int status = PDF_OK;
    if (pDirect) {
        status = LoadUntracked(pDirect);
        pDirect->Release();
    } else {
        CPdfIndirectObject object(m_pDocument);
        status = m_nNumber == 0 ? PDF_ERR_NOT_FOUND : m_pDocument->LoadObject(m_nNumber, m_nGeneration, &object);
        if (status == PDF_ERR_NOT_FOUND)
            return InitFromPoints({rect.x1, rect.y1}, {rect.x2, rect.y2});
        if (status != PDF_OK)
            return status;
        CPdfObject* pObject = object.GetObject();
        if (!pObject || pObject->GetType() != PDF_TYPE_DICTIONARY)
            return PDF_ERR_INVALID;
        status = LoadUntracked(static_cast<CPdfDictionary*>(pObject));
    }
    if (m_nPageNumber == 0)
        SetPage(nPage, nPageGeneration);
    return status;
}

// ---- setters ----

int CPdfAnnotation::InitFromPoints(const CPdfPoint& a, const CPdfPoint& b)
{
    if (!isfinite(a.x) || !isfinite(a.y) || !isfinite(b.x) || !isfinite(b.y))
        return PDF_ERR_WRONG_TYPE;
    m_rect = {fminf(a.x, b.x), fminf(a.y, b.y), fmaxf(a.x, b.x), fmaxf(a.y, b.y)};
    SetModified(true);
    return PDF_OK;
}

int CPdfAnnotation::OnBoxChanged(const CPdfPoint&, const CPdfPoint&)
{
    return PDF_OK;
}

int CPdfAnnotation::SetRect(float x1, float y1, float x2, float y2)
{
    if (!isfinite(x1) || !isfinite(y1) || !isfinite(x2) || !isfinite(y2))
        return PDF_ERR_WRONG_TYPE;
    const CPdfRect old = m_rect;
    m_rect = {fminf(x1, x2), fminf(y1, y2), fmaxf(x1, x2), fmaxf(y1, y2)};
    SetModified(true);
    if (m_rect.IsEqual(old))
        return PDF_OK;
    return OnBoxChanged({old.x1, old.y1}, {old.x2, old.y2});
}

int CPdfAnnotation::SetAppearanceState(const char* pName)
{
    if (!pName) {
        free(m_pAppearanceState);
        m_pAppearanceState = nullptr;
        SetModified(true);
        return PDF_OK;
    }
    if (m_pAppearanceState && strcmp(m_pAppearanceState, pName) == 0)
        return PDF_OK;
    free(m_pAppearanceState);
    m_pAppearanceState = strdup(pName);
    if (!m_pAppearanceState)
        return PDF_ERR_NO_MEMORY;
    SetModified(true);
    return PDF_OK;
}

int CPdfAnnotation::AssignText(const PdfAnnotationChar* pText, PdfAnnotationChar** ppMember)
{
    if (!pText) {
        if (*ppMember) {
            SetModified(true);
            FreeText(ppMember);
        }
        return PDF_OK;
    }
    if (*ppMember && SameText(pText, *ppMember))
        return PDF_OK;
    SetModified(true);
    SetText(ppMember, CopyText(pText));
    return *ppMember ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfAnnotation::SetContents(const PdfAnnotationChar* pText)
{
    return AssignText(pText, &m_pContents);
}

void CPdfAnnotation::SetFlag(int nBit, bool bOn)
{
    SetFlags(bOn ? (m_nFlags | nBit) : (m_nFlags & ~nBit));
}

void CPdfAnnotation::SetFlags(int nFlags)
{
    if (nFlags == m_nFlags)
        return;
    m_nFlags = nFlags;
    SetModified(true);
}

int CPdfAnnotation::SetBorder(float fHorizontalRadius, float fVerticalRadius, float fWidth)
{
    for (float f : {fHorizontalRadius, fVerticalRadius, fWidth})
        if (!isfinite(f) || f < 0)
            return PDF_ERR_WRONG_TYPE;
    m_fHorizontalRadius = fHorizontalRadius;
    m_fVerticalRadius = fVerticalRadius;
    m_fBorderWidth = fWidth;
    SetModified(true);
    return PDF_OK;
}

int CPdfAnnotation::SetBorderDash(const float* pValues, unsigned nCount)
{
    for (unsigned i = 0; i < nCount; ++i)
        if (!isfinite(pValues[i]) || pValues[i] < 0)
            return PDF_ERR_WRONG_TYPE;
    int status = m_dash.Reserve(nCount);
    if (status != PDF_OK)
        return status;
    m_dash.Clear();
    m_dash.Append(pValues, nCount);
    m_nBorderStyle = nCount > 0 ? PDF_BORDER_DASHED : PDF_BORDER_SOLID;
    SetModified(true);
    return PDF_OK;
}

int CPdfAnnotation::SetColorRGB(uint8_t r, uint8_t g, uint8_t b)
{
    SetModified(true);
    return AssignRGB(&m_color, r, g, b);
}

int CPdfAnnotation::AssignRGB(CPdfVector<float, 4>* pColor, uint8_t r, uint8_t g, uint8_t b)
{
    int status = pColor->Reserve(3);
    if (status != PDF_OK)
        return status;
    pColor->Clear();
    for (uint8_t v : {r, g, b})
        pColor->Append(v / 255.0f);
    return PDF_OK;
}

// ---- reading ----

bool CPdfAnnotation::IsVisible() const
{
    return !(m_nFlags & PDF_ANNOT_FLAG_INVISIBLE) && fabsf(m_rect.x2 - m_rect.x1) > 0 && fabsf(m_rect.y2 - m_rect.y1) > 0;
}

// Components outside 0..1 would spill into the neighbouring bytes.
uint32_t CPdfAnnotation::ColorToARGB(const CPdfVector<float, 4>& color)
{
    const unsigned n = color.Size();
    if (n != 1 && n != 3 && n != 4)
        return 0;
    float clamped[4];
    for (unsigned i = 0; i < n; ++i)
        clamped[i] = Clamp01(color[i]);
    return StrokeColorToARGB(clamped, n);
}

void CPdfAnnotation::ARGBToComponents(uint32_t nRGB, float* pComponents)
{
    for (int i = 0; i < 3; ++i) {
        const unsigned byte = (nRGB >> (16 - 8 * i)) & 0xFF;
        pComponents[i] = static_cast<float>(floor(byte / 255.0 * 10000 + 0.5) / 10000);
    }
}

const char* CPdfAnnotation::GetColorSpaceNameForCount(unsigned nCount)
{
    return DeviceColorSpaceName(nCount);
}

int CPdfAnnotation::GetPageNumber() const
{
    int nIndex = -1;
    int status = m_pDocument->GetPageIndex(m_nPageNumber, m_nPageGeneration, &nIndex);
    if (status == PDF_OK)
        return nIndex;
    PdfTrace("Failed to get page number %d. PageId(%d,%d)", status, m_nPageNumber, m_nPageGeneration);
    return -1;
}

int CPdfAnnotation::GetPageRotation(int* pRotation) const
{
    CPdfPage* pPage = new (std::nothrow) CPdfPage();
    if (!pPage)
        return PDF_ERR_NO_MEMORY;
    int status = pPage->OpenObject(m_pDocument, m_nPageNumber, m_nPageGeneration);
    if (status == PDF_OK)
        status = pPage->LoadRotation();
    if (status == PDF_OK)
        *pRotation = pPage->GetRotation();
    pPage->Release();
    return status;
}

// ---- writing helpers ----

int CPdfAnnotation::AddAppearanceStream(CPdfDictionary* pStreamDictionary, const void* pData, size_t nLength,
                                        int* pNumber, int* pGeneration)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument->GetUpdate(&pUpdate);
    uint32_t nNumber = 0, nGeneration = 0;
    if (status == PDF_OK)
        status = pUpdate->AddStream(pStreamDictionary, pData, nLength, &nNumber, &nGeneration, true);
    if (status != PDF_OK)
        return status;
    *pNumber = static_cast<int>(nNumber);
    *pGeneration = static_cast<int>(nGeneration);
    if (!m_pAppearance && !(m_pAppearance = CPdfDictionary::Create()))
        return PDF_ERR_NO_MEMORY;
    return m_pAppearance->SetReference("N", *pNumber, *pGeneration);
}

int CPdfAnnotation::WriteNormalAppearance(CPdfDictionary* pDictionary, int nNumber, int nGeneration)
{
    CPdfDictionary* pAP = CPdfDictionary::Create();
    if (!pAP)
        return PDF_ERR_NO_MEMORY;
    int status = pAP->SetReference("N", nNumber, nGeneration);
    if (status == PDF_OK)
        status = pDictionary->SetValue("AP", pAP);
    pAP->Release();
    return status;
}

// A null text removes the key: the annotation's own keys say what it holds now.
int CPdfAnnotation::SetTextString(CPdfDictionary* pDictionary, const char* pKey, const PdfAnnotationChar* pText)
{
    if (!pText)
        return pDictionary->RemoveValue(pKey);
    const size_t n = TextLength(pText);
    if (n > (0x7FFFFFFFu - 2) / 2)
        return PDF_ERR_OVERFLOW;
    char* pBytes = static_cast<char*>(malloc(2 + 2 * n));
    if (!pBytes)
        return PDF_ERR_NO_MEMORY;
    pBytes[0] = static_cast<char>(0xFE);
    pBytes[1] = static_cast<char>(0xFF);
    for (size_t i = 0; i < n; ++i) {
        pBytes[2 + 2 * i] = static_cast<char>(pText[i] >> 8);
        pBytes[3 + 2 * i] = static_cast<char>(pText[i] & 0xFF);
    }
    int status = pDictionary->SetString(pKey, pBytes, static_cast<unsigned>(2 + 2 * n));
    free(pBytes);
    return status;
}

PdfAnnotationChar* CPdfAnnotation::DecodeTextString(const char* pBytes, size_t nLength)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pBytes);
    const bool bUnicode = nLength >= 2 && p[0] == 0xFE && p[1] == 0xFF;
    const size_t nUnits = bUnicode ? (nLength - 2) / 2 : nLength;
    PdfAnnotationChar* pText = static_cast<PdfAnnotationChar*>(malloc((nUnits + 1) * sizeof(PdfAnnotationChar)));
    if (!pText)
        return nullptr;
    for (size_t i = 0; i < nUnits; ++i)
        pText[i] = bUnicode ? static_cast<PdfAnnotationChar>(p[2 + 2 * i] << 8 | p[3 + 2 * i])
                            : static_cast<PdfAnnotationChar>(PdfDocEncodingToUnicode(nullptr, p[i]));
    pText[nUnits] = 0;
    return pText;
}

int CPdfAnnotation::ReadRealArray(CPdfDocument* pDocument, CPdfArray* pArray, CPdfVector<float, 4>* pValues)
{
    for (unsigned i = 0; i < pArray->Size(); ++i) {
        CPdfIndirectObject resolver(pDocument);
        float f = 0;
        int status = pArray->GetReal(i, &f, &resolver);
        if (status == PDF_OK)
            status = pValues->Append(f);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

const char* CPdfAnnotation::LineEndingName(int nEnding)
{
    return nEnding >= 0 && nEnding < 6 ? kLineEndings[nEnding] : nullptr;
}

int CPdfAnnotation::ParseLineEnding(const char* pName)
{
    for (int i = 0; i < 6; ++i)
        if (strcmp(pName, kLineEndings[i]) == 0)
            return i;
    PdfTrace("WARNING: Unknown line ending: %s", pName);
    return 0;
}
