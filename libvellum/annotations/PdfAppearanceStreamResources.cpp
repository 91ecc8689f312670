/*
 * Builds the dictionaries behind a generated appearance: the form XObject, its resources, and the
 * graphics states and fonts that the content selects by name. Begin creates a form and replaces
 * the one held; the font and graphics-state setters then find /Resources in it through
 * GetResources, so they fail with PDF_ERR_INVALID until Begin has succeeded. Graphics states
 * travel as records of optional values, turned into dictionaries for storing and read back for
 * comparison, so that equal ones share an entry. Draw hands the collected content and a resources
 * dictionary to an operator executor.
 */
#include "annotations/PdfAppearanceStream.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfWriter.h"
#include "graphics/PdfOperatorExecutor.h"

#include <string.h>

namespace {

// Stores a new object under the key; the dictionary holds the only reference afterwards.
int SetOwned(CPdfDictionary* pDictionary, const char* pKey, CPdfObject* pValue)
{
    // Callers pass the result of a Create call unchecked, so a failed allocation surfaces here.
    if (!pValue)
        return PDF_ERR_NO_MEMORY;
    int status = pDictionary->SetValue(pKey, pValue);
    // Released whether or not SetValue succeeded. After a failure this drops the last reference,
    // so the caller must not touch the pointer again.
    pValue->Release();
    return status;
}

// Each step runs only while the status is still PDF_OK. After a failure the form may be partly
// filled, and CreateFormDictionary releases it whole.
int BuildForm(CPdfDictionary* pForm, const CPdfPoint& lowerLeft, const CPdfPoint& upperRight,
              const CPdfMatrix& matrix, CPdfDictionary* pExtGState)
{
    const float box[4] = {lowerLeft.x, lowerLeft.y, upperRight.x, upperRight.y};
    const float values[6] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
    int status = pForm->SetName("Type", "XObject");
    if (status == PDF_OK)
        status = pForm->SetName("Subtype", "Form");
    if (status == PDF_OK)
        status = pForm->SetReals("BBox", box, 4);
    if (status == PDF_OK)
        status = pForm->SetReals("Matrix", values, 6);
    // Created even when an earlier step failed, so the branch below has to release it in that
    // case. After a successful SetOwned the pointer stays usable, because the form keeps the
    // object alive.
    CPdfDictionary* pResources = CPdfDictionary::Create();
    if (status == PDF_OK)
        status = SetOwned(pForm, "Resources", pResources);
    else if (pResources)
        pResources->Release();
    CPdfArray* pProcSet = CPdfArray::Create();
    // A null array skips AddName with the status still PDF_OK; SetOwned then reports the missing
    // memory.
    if (status == PDF_OK && pProcSet)
        status = pProcSet->AddName("PDF");
    if (status == PDF_OK)
        status = SetOwned(pResources, "ProcSet", pProcSet);
    else if (pProcSet)
        pProcSet->Release();
    // Plain SetValue rather than SetOwned, because the caller keeps its own reference to
    // pExtGState and releases it itself.
    if (status == PDF_OK && pExtGState)
        status = pResources->SetValue("ExtGState", pExtGState);
    return status;
}

}  // namespace

void CPdfAppearanceStream::CExtGState::Reset()
{
    m_bHasBlendMode = false;
    m_blendMode[0] = 0;
    m_bHasLineWidth = false;
    m_fLineWidth = 0;
    m_bHasLineCap = false;
    m_nLineCap = 0;
    m_bHasLineJoin = false;
    m_nLineJoin = 0;
    m_bHasStrokeAlpha = false;
    m_fStrokeAlpha = 0;
    m_bHasFillAlpha = false;
    m_fFillAlpha = 0;
}

void CPdfAppearanceStream::CExtGState::InitWithBlendMode(const char* pName)
{
    Reset();
    SetBlendMode(pName);
}

// An opacity of 51 gives both alphas 51 / 255 = 0.2. An opacity of 255 writes no alpha, so a fresh
// record then carries only the blend mode.
void CPdfAppearanceStream::CExtGState::InitForOpacity(unsigned char nOpacity)
{
    SetBlendMode("Normal");
    if (nOpacity != 255) {
        SetStrokeAlpha(nOpacity / 255.0f);
        SetFillAlpha(nOpacity / 255.0f);
    }
}

// A null name is stored as an empty one, and the flag is set all the same. The cut at 19 bytes
// leaves room for the terminator in the 20-byte array.
void CPdfAppearanceStream::CExtGState::SetBlendMode(const char* pName)
{
    size_t n = pName ? strlen(pName) : 0;
    if (n > kMaxBlendModeLength)
        n = kMaxBlendModeLength;
    memcpy(m_blendMode, pName ? pName : "", n);
    m_blendMode[n] = 0;
    m_bHasBlendMode = true;
}

void CPdfAppearanceStream::CExtGState::SetLineWidth(float fWidth)
{
    m_fLineWidth = fWidth;
    m_bHasLineWidth = true;
}

void CPdfAppearanceStream::CExtGState::SetLineCap(unsigned char nCap)
{
    m_nLineCap = nCap;
    m_bHasLineCap = true;
}

void CPdfAppearanceStream::CExtGState::SetLineJoin(unsigned char nJoin)
{
    m_nLineJoin = nJoin;
    m_bHasLineJoin = true;
}

void CPdfAppearanceStream::CExtGState::SetStrokeAlpha(float fAlpha)
{
    m_fStrokeAlpha = fAlpha;
    m_bHasStrokeAlpha = true;
}

void CPdfAppearanceStream::CExtGState::SetFillAlpha(float fAlpha)
{
    m_fFillAlpha = fAlpha;
    m_bHasFillAlpha = true;
}

// A key that is absent or cannot be read as the expected type leaves its flag as it was, so the
// record must be fresh if it is to mirror the dictionary alone.
void CPdfAppearanceStream::CExtGState::ReadFrom(CPdfDictionary* pDictionary)
{
    const char* pName = nullptr;
    if (pDictionary->GetName("BM", &pName) == PDF_OK)
        SetBlendMode(pName);
    float f = 0;
    if (pDictionary->GetReal("CA", &f) == PDF_OK)
        SetStrokeAlpha(f);
    if (pDictionary->GetReal("ca", &f) == PDF_OK)
        SetFillAlpha(f);
    if (pDictionary->GetReal("LW", &f) == PDF_OK)
        SetLineWidth(f);
    int n = 0;
    if (pDictionary->GetInteger("LC", &n) == PDF_OK)
        SetLineCap(static_cast<unsigned char>(n));
    if (pDictionary->GetInteger("LJ", &n) == PDF_OK)
        SetLineJoin(static_cast<unsigned char>(n));
}

// Values behind a cleared flag are not compared, so leftovers there cannot spoil a match, while a
// record without a line width differs from one with width 0. Floats are compared exactly: 0.5 does
// not match 0.5001.
bool CPdfAppearanceStream::CExtGState::Matches(const CExtGState& other) const
{
    return m_bHasBlendMode == other.m_bHasBlendMode &&
           (!m_bHasBlendMode || strcmp(m_blendMode, other.m_blendMode) == 0) &&
           m_bHasLineWidth == other.m_bHasLineWidth && (!m_bHasLineWidth || m_fLineWidth == other.m_fLineWidth) &&
           m_bHasLineCap == other.m_bHasLineCap && (!m_bHasLineCap || m_nLineCap == other.m_nLineCap) &&
           m_bHasLineJoin == other.m_bHasLineJoin && (!m_bHasLineJoin || m_nLineJoin == other.m_nLineJoin) &&
           m_bHasStrokeAlpha == other.m_bHasStrokeAlpha &&
           (!m_bHasStrokeAlpha || m_fStrokeAlpha == other.m_fStrokeAlpha) &&
           m_bHasFillAlpha == other.m_bHasFillAlpha && (!m_bHasFillAlpha || m_fFillAlpha == other.m_fFillAlpha);
}

// Writes only the keys whose flag is set, so an empty record gives an empty dictionary. On success
// the caller owns the reference returned; on failure the partial dictionary is released and
// *ppDictionary is left untouched.
int CPdfAppearanceStream::CreateExtGState(const CExtGState& record, CPdfDictionary** ppDictionary)
{
    CPdfDictionary* pDictionary = CPdfDictionary::Create();
    if (!pDictionary)
        return PDF_ERR_NO_MEMORY;
    int status = PDF_OK;
    if (record.m_bHasBlendMode)
        status = pDictionary->SetName("BM", record.m_blendMode);
    if (status == PDF_OK && record.m_bHasStrokeAlpha)
        status = pDictionary->SetReal("CA", record.m_fStrokeAlpha);
    if (status == PDF_OK && record.m_bHasFillAlpha)
        status = pDictionary->SetReal("ca", record.m_fFillAlpha);
    if (status == PDF_OK && record.m_bHasLineWidth)
        status = pDictionary->SetReal("LW", record.m_fLineWidth);
    if (status == PDF_OK && record.m_bHasLineCap)
        status = pDictionary->SetInteger("LC", record.m_nLineCap);
    if (status == PDF_OK && record.m_bHasLineJoin)
        status = pDictionary->SetInteger("LJ", record.m_nLineJoin);
    if (status != PDF_OK) {
        pDictionary->Release();
        return status;
    }
    *ppDictionary = pDictionary;
    return PDF_OK;
}

// The output pointer is set only once the whole form is built, and the caller then owns that
// reference.
int CPdfAppearanceStream::CreateFormDictionary(CPdfDictionary** ppDictionary, const CPdfPoint& lowerLeft,
                                               const CPdfPoint& upperRight, const CPdfMatrix& matrix,
                                               CPdfDictionary* pExtGState)
{
    CPdfDictionary* pForm = CPdfDictionary::Create();
    if (!pForm)
        return PDF_ERR_NO_MEMORY;
    int status = BuildForm(pForm, lowerLeft, upperRight, matrix, pExtGState);
    if (status != PDF_OK) {
        pForm->Release();
        return status;
    }
    *ppDictionary = pForm;
    return PDF_OK;
}

// The new form is complete before the old one is let go, so a failure leaves the previous form and
// matrix in place.
int CPdfAppearanceStream::Begin(const CPdfPoint& lowerLeft, const CPdfPoint& upperRight, const CPdfMatrix& matrix,
                                const CExtGState* pGraphicsState)
{
    CPdfDictionary* pExtGState = nullptr;
    if (pGraphicsState) {
        CPdfDictionary* pState = nullptr;
        pExtGState = CPdfDictionary::Create();
        // The order matters: CreateExtGState supplies pState, and SetOwned takes over its
        // reference even when storing fails, so only pExtGState is left to release below. A
        // failure of any of these steps is recorded as PDF_ERR_NO_MEMORY.
        if (!pExtGState || CreateExtGState(*pGraphicsState, &pState) != PDF_OK ||
            SetOwned(pExtGState, "GS0", pState) != PDF_OK) {
            if (pExtGState)
                pExtGState->Release();
            return Record(PDF_ERR_NO_MEMORY);
        }
    }
    CPdfDictionary* pForm = nullptr;
    int status = CreateFormDictionary(&pForm, lowerLeft, upperRight, matrix, pExtGState);
    // After a successful build the form holds its own reference; after a failed one this frees the
    // dictionary.
    if (pExtGState)
        pExtGState->Release();
    if (status != PDF_OK)
        return Record(status);
    if (m_pForm)
        m_pForm->Release();
    m_pForm = pForm;
    m_matrix = matrix;
    return PDF_OK;
}

// A /Resources entry of another type counts as absent. The pointer is borrowed from the form and
// must not be used after Begin has replaced that form.
CPdfDictionary* CPdfAppearanceStream::GetResources() const
{
    CPdfObject* pResources = m_pForm ? m_pForm->Find("Resources") : nullptr;
    return pResources && pResources->GetType() == PDF_TYPE_DICTIONARY ? static_cast<CPdfDictionary*>(pResources)
                                                                      : nullptr;
}

// No reference is given up here, so the caller still has to release its own on pFonts.
int CPdfAppearanceStream::SetFontResources(CPdfDictionary* pFonts)
{
    CPdfDictionary* pResources = GetResources();
    if (!pResources || !pFonts)
        return Record(PDF_ERR_INVALID);
    return Record(pResources->SetValue("Font", pFonts));
}

int CPdfAppearanceStream::AddFontResource(const char* pName, int nNumber, int nGeneration)
{
    CPdfDictionary* pResources = GetResources();
    if (!pResources || !pName)
        return Record(PDF_ERR_INVALID);
    CPdfDictionary* pFonts = CPdfDictionary::Create();
    if (!pFonts)
        return Record(PDF_ERR_NO_MEMORY);
    int status = pFonts->SetReference(pName, nNumber, nGeneration);
    if (status == PDF_OK)
        status = pResources->SetValue("Font", pFonts);
    // Drops the creating reference on both paths; after a success /Resources keeps the dictionary
    // alive.
    pFonts->Release();
    return Record(status);
}

// Looks through the states already in the form before adding one, so using the same settings again
// repeats a name instead of growing /ExtGState. The operator is written only once its entry
// exists.
int CPdfAppearanceStream::SetExtGState(const CExtGState& record)
{
    CPdfDictionary* pResources = GetResources();
    if (!pResources)
        return Record(PDF_ERR_INVALID);
    CPdfObject* pValue = pResources->Find("ExtGState");
    if (!pValue) {
        int status = SetOwned(pResources, "ExtGState", CPdfDictionary::Create());
        if (status != PDF_OK)
            return Record(status);
        pValue = pResources->Find("ExtGState");
    }
    if (pValue->GetType() != PDF_TYPE_DICTIONARY)
        return Record(PDF_ERR_INVALID);
    CPdfDictionary* pStates = static_cast<CPdfDictionary*>(pValue);
    for (CPdfDictionary::Entry* entry = pStates->First(); entry; entry = CPdfDictionary::Next(entry)) {
        CPdfDictionary* pState = nullptr;
        // An entry that cannot be had as a dictionary ends the search with its status; nothing is
        // added or written.
        int status = pStates->GetDictionary(entry->key, &pState);
        if (status != PDF_OK)
            return Record(status);
        // A new record for each entry, since ReadFrom does not clear what an earlier entry has
        // set.
        CExtGState found;
        found.ReadFrom(pState);
        if (found.Matches(record))
            return WriteNameOperator(entry->key, " gs\n");
    }
    // Counting up from the entry count never replaces a state that written content selects.
    char name[2 + 20] = "GS";
    // With GS0 and GS2 present the count is 2, GS2 is taken, and the new state becomes GS3.
    for (uint32_t n = pStates->Size();; ++n) {
        if (PdfUIntToStr(n, name + 2, sizeof(name) - 2) != PDF_OK)
            return Record(PDF_ERR_INVALID);
        if (!pStates->Find(name))
            break;
    }
    CPdfDictionary* pState = nullptr;
    int status = CreateExtGState(record, &pState);
    if (status == PDF_OK)
        status = SetOwned(pStates, name, pState);
    return status == PDF_OK ? WriteNameOperator(name, " gs\n") : Record(status);
}

// Failures are returned without being recorded, so drawing does not disturb the sticky status of
// the writing methods.
int CPdfAppearanceStream::Draw(CPdfDocument* pDocument, CPdfRasterDevice* pDevice, CPdfDictionary* pResources)
{
    if (!pResources)
        pResources = GetResources();
    if (!pResources || !pDevice)
        return PDF_ERR_INVALID;
    CPdfOperatorExecutor executor(pDocument, pDevice);
    if (!executor.SetResources(pResources))
        return PDF_ERR_NO_MEMORY;
    return executor.ProcessData(m_content.Data(), m_content.Length(), true);
}
