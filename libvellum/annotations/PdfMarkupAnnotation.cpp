/*
 * Moves opacity, popup reference, title and subject between an annotation's dictionary and its
 * members, and stores or draws generated appearances. OnLoad and OnSerialize run the base class
 * first; an opacity of -1 and a popup number of 0 stand for absent entries. A generated appearance
 * starts with BeginAppearance and gathers its failures in the stream's status. StoreAppearance or
 * DrawAppearanceStream then takes that status before using the content.
 */
#include "annotations/PdfMarkupAnnotation.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <stdlib.h>

CPdfMarkupAnnotation::~CPdfMarkupAnnotation()
{
    FreeTexts();
}

// The pointers are nulled because Clear runs this on an object that lives on, and the destructor
// would otherwise free the texts again. Both texts must come from malloc.
void CPdfMarkupAnnotation::FreeTexts()
{
    free(m_pTitle);
    m_pTitle = nullptr;
    free(m_pSubject);
    m_pSubject = nullptr;
}

void CPdfMarkupAnnotation::Clear()
{
    CPdfAnnotation::Clear();
    FreeTexts();
    m_nOpacity = -1;
    m_nPopupNumber = 0;
    m_nPopupGeneration = 0;
}

int CPdfMarkupAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    float fOpacity = 0;
    // A missing or unreadable /CA is no error and leaves the opacity as it was, -1 after Clear.
    if (pDictionary->GetReal("CA", &fOpacity, &resolver) == PDF_OK) {
        // Written as a negated range so that NaN is refused too.
        if (!(fOpacity >= 0 && fOpacity <= 1))
            return PDF_ERR_WRONG_TYPE;
        // Truncated, but a thousandth up: /CA as written (byte / 255 to six places) reads back
        // as the byte it came from instead of one less each save.
        m_nOpacity = static_cast<int>(fOpacity * 255 + 0.001f);
    }
    if (pDictionary->GetReference("Popup", &m_nPopupNumber, &m_nPopupGeneration) != PDF_OK)
        m_nPopupNumber = m_nPopupGeneration = 0;
    status = LoadTextEntry(pDictionary, "T", &m_pTitle);
    return status == PDF_OK ? LoadTextEntry(pDictionary, "Subj", &m_pSubject) : status;
}

int CPdfMarkupAnnotation::InitFromPoints(const CPdfPoint& a, const CPdfPoint& b)
{
    int status = CPdfAnnotation::InitFromPoints(a, b);
    if (status == PDF_OK)
        SetPrint(true);
    return status;
}

// Unset members remove their keys: the copy of the loaded dictionary may still hold them.
int CPdfMarkupAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    int status = CPdfAnnotation::OnSerialize(pDictionary);
    if (status == PDF_OK)
        status = m_nOpacity >= 0 ? pDictionary->SetReal("CA", m_nOpacity / 255.0f) : pDictionary->RemoveValue("CA");
    if (status == PDF_OK)
        status = m_nPopupNumber != 0 ? pDictionary->SetReference("Popup", m_nPopupNumber, m_nPopupGeneration)
                                     : pDictionary->RemoveValue("Popup");
    if (status == PDF_OK)
        status = SetTextString(pDictionary, "T", m_pTitle);
    if (status == PDF_OK)
        status = SetTextString(pDictionary, "Subj", m_pSubject);
    return status;
}

void CPdfMarkupAnnotation::SetOpacity(unsigned nValue)
{
    // 256 becomes 0, fully transparent, not 255. On an unset opacity each value counts as a
    // change, so setting 255 there makes the next save write /CA 1.
    const int nByte = static_cast<int>(nValue & 0xFF);
    if (nByte == m_nOpacity)
        return;
    m_nOpacity = nByte;
    SetModified(true);
}

void CPdfMarkupAnnotation::ApplyOpacity(CPdfAppearanceStream::CExtGState* pRecord) const
{
    if (m_nOpacity >= 0)
        pRecord->InitForOpacity(static_cast<unsigned char>(m_nOpacity));
}

void CPdfMarkupAnnotation::ApplyDeviceOpacity(CPdfGraphicsState* pState, bool bFill, bool bMultiplyWhenUnset) const
{
    if (m_nOpacity < 0) {
        pState->SetBlendMode(bMultiplyWhenUnset ? "Multiply" : "Normal");
        return;
    }
    pState->SetBlendMode("Normal");
    (bFill ? pState->m_nFillAlpha : pState->m_nStrokeAlpha) = static_cast<uint8_t>(m_nOpacity);
}

bool CPdfMarkupAnnotation::HasColor() const
{
    return GetColorSpaceName() != nullptr;
}

int CPdfMarkupAnnotation::SetDeviceColor(CPdfGraphicsState* pState, bool bFill) const
{
    const char* pName = GetColorSpaceName();
    if (!pName)
        return PDF_ERR_INVALID;
    // The space is selected before it is fetched, because the components are set on the space the
    // state now holds. A failure further on leaves the new space selected.
    int status = bFill ? pState->SetFillColorSpaceByName(pName) : pState->SetStrokeColorSpaceByName(pName);
    if (status != PDF_OK)
        return status;
    CPdfColorSpace* pSpace = bFill ? pState->GetFillColorSpace() : pState->GetStrokeColorSpace();
    const CPdfVector<float, 4>& color = GetColor();
    for (unsigned i = 0; i < color.Size() && status == PDF_OK; ++i)
        status = pSpace->SetComponent(static_cast<int>(i), color[i]);
    return status;
}

void CPdfMarkupAnnotation::BeginAppearance(CPdfAppearanceStream* pStream,
                                           const CPdfAppearanceStream::CExtGState& record) const
{
    const CPdfRect& r = GetRect();
    pStream->ResetStatus("GS0");
    // A rectangle from (100, 200) gets the translation -100, -200, which moves that corner to the
    // origin. In floating point 0 - x1 gives plain 0 for a zero coordinate, where -x1 would give
    // negative zero.
    pStream->Begin({r.x1, r.y1}, {r.x2, r.y2}, {1, 0, 0, 1, 0 - r.x1, 0 - r.y1}, &record);
}

int CPdfMarkupAnnotation::StoreAppearance(CPdfDictionary* pDictionary, CPdfAppearanceStream* pStream)
{
    // Checked before anything is added, so a failed appearance puts no stream into the document.
    int status = pStream->TakeStatus();
    if (status != PDF_OK)
        return status;
    const CPdfAsciiStringBuffer& content = pStream->GetContent();
    int nNumber = 0, nGeneration = 0;
    status =
        AddAppearanceStream(pStream->GetFormDictionary(), content.Data(), content.Length(), &nNumber, &nGeneration);
    return status == PDF_OK ? WriteNormalAppearance(pDictionary, nNumber, nGeneration) : status;
}

int CPdfMarkupAnnotation::DrawAppearanceStream(CPdfRasterDevice* pDevice, CPdfAppearanceStream* pStream)
{
    int status = pStream->TakeStatus();
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pResources = nullptr;
    CPdfDictionary* pForm = pStream->GetFormDictionary();
    // Checked ahead of SaveState, so this return has no saved state to undo.
    if (!pForm || pForm->GetDictionary("Resources", &pResources) != PDF_OK)
        return PDF_ERR_INVALID;
    status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    {
        // The enclosing block ends the executor's life before the device state is restored.
        CPdfOperatorExecutor executor(m_pDocument, pDevice);
        executor.SetResources(pResources);
        const CPdfAsciiStringBuffer& content = pStream->GetContent();
        status = executor.ProcessData(content.Data(), content.Length(), true);
    }
    // Runs after failed content too, which keeps saves and restores paired; the content's error is
    // reported ahead of this one.
    const int restored = pDevice->RestoreState();
    return status != PDF_OK ? status : restored;
}
