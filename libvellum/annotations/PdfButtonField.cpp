/*
 * Keeps the value of a button field as an owned C string and carries a user's touch over to the
 * field's widgets. Loading, toggling and a reset without a default value store the name through
 * SetValue. Toggle works out the new state, stores it as the value, sets the touched widget and
 * then visits the field's other widgets on the same page.
 */
#include "annotations/PdfButtonField.h"

#include "annotations/PdfWidgetAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"

#include <stdlib.h>
#include <string.h>

CPdfButtonField::CPdfButtonField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent)
    : CPdfFormField(PDF_FIELD_BUTTON, pDocument, id, pParent)
{
}

CPdfButtonField::~CPdfButtonField()
{
    free(m_pValue);
}

void CPdfButtonField::Clear()
{
    CPdfFormField::Clear();
    free(m_pValue);
    // Nulled because SetValue and the destructor free the pointer again.
    m_pValue = nullptr;
}

int CPdfButtonField::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfFormField::OnLoad(pDictionary);
    return status == PDF_OK ? LoadInheritedValue(pDictionary) : status;
}

// A missing value, or one that is not a name, is no error: the present value stays. Loading does
// not mark the field modified.
int CPdfButtonField::LoadValue(CPdfDocument*, CPdfObject* pValue)
{
    const char* pName = nullptr;
    if (!pValue || pValue->GetType() != PDF_TYPE_NAME || static_cast<CPdfSimpleObject*>(pValue)->GetName(&pName) != PDF_OK)
        return PDF_OK;
    return SetValue(pName, false);
}

int CPdfButtonField::GetValueObject(CPdfObject** ppValue) const
{
    *ppValue = nullptr;
    // No value gives a null object together with PDF_OK, so a caller must check the pointer as
    // well as the status.
    if (!m_pValue)
        return PDF_OK;
    *ppValue = CPdfSimpleObject::CreateName(m_pValue);
    return *ppValue ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfButtonField::SetValue(const char* pValue, bool bMarkModified)
{
    // Copied before the old value goes: the caller may pass GetValue().
    char* pCopy = strdup(pValue);
    free(m_pValue);
    m_pValue = pCopy;
    if (!pCopy)
        return PDF_ERR_NO_MEMORY;
    if (bMarkModified)
        SetModified(true);
    return PDF_OK;
}

int CPdfButtonField::Reset()
{
    if (GetDefaultValue())
        return CPdfFormField::Reset();
    // This changes the value only; no widget's appearance state is set here.
    return SetValue("Off", true);
}

namespace {

// The page's widget of that id: -999 for an annotation of the page that is no widget, 0 with
// none for an id the page does not have.
int FindWidget(CPdfPage* pPage, SPdfObjectId id, CPdfWidgetAnnotation** ppWidget)
{
    *ppWidget = nullptr;
    CPdfAnnotation* pAnnotation = pPage->FindAnnotation(id.nNumber, id.nGeneration);
    if (!pAnnotation)
        return PDF_OK;
    if (pAnnotation->GetType() != PDF_ANNOT_WIDGET)
        return PDF_ERR_INVALID;
    *ppWidget = static_cast<CPdfWidgetAnnotation*>(pAnnotation);
    return PDF_OK;
}

int SetStateAndList(CPdfWidgetAnnotation* pWidget, const char* pState, CPdfWidgetIdList* pChanged)
{
    int status = pWidget->SetAppearanceState(pState);
    return status == PDF_OK ? pChanged->Append({pWidget->GetObjectNumber(), pWidget->GetGeneration()}) : status;
}

}  // namespace

int CPdfButtonField::Toggle(CPdfPage* pPage, int nNumber, int nGeneration, CPdfWidgetIdList* pChanged)
{
    pChanged->Clear();
    const uint32_t nFlags = GetFlags();
    if (nFlags & (PDF_FIELD_PUSHBUTTON | PDF_FIELD_READ_ONLY))
        return PDF_OK;
    CPdfWidgetAnnotation* pTouched = nullptr;
    int status = FindWidget(pPage, {nNumber, nGeneration}, &pTouched);
    if (status != PDF_OK)
        return status;
    if (!pTouched)
        return PDF_ERR_INVALID;
    const char* pOn = pTouched->GetOnStateName();
    const bool bRadio = (nFlags & PDF_FIELD_RADIO) != 0;
    // A touch turns the button off only if the field already holds this widget's "on" name;
    // otherwise it turns the widget on.
    const bool bTurningOff = m_pValue && strcmp(m_pValue, pOn) == 0;
    if (bTurningOff && bRadio && (nFlags & PDF_FIELD_NO_TOGGLE_TO_OFF))
        return PDF_OK;
    const char* pState = bTurningOff ? "Off" : pOn;
    status = SetValue(pState, true);
    if (status == PDF_OK)
        status = SetStateAndList(pTouched, pState, pChanged);
    // Radio buttons switch one by one unless the unison flag is set; check boxes sharing an "on"
    // name switch together.
    const bool bApart = bRadio && !(nFlags & PDF_FIELD_RADIOS_IN_UNISON);
    for (unsigned i = 0; status == PDF_OK && i < GetWidgetCount(); ++i) {
        const SPdfObjectId id = GetWidgetId(i);
        if (id.nNumber == nNumber && id.nGeneration == nGeneration)
            continue;
        CPdfWidgetAnnotation* pOther = nullptr;
        status = FindWidget(pPage, id, &pOther);
        // A widget that is not on this page is skipped with PDF_OK, while a failed lookup ends the
        // loop through its condition.
        if (status != PDF_OK || !pOther)
            continue;
        // For check boxes named A, A and B, touching the first A turns the second A on and B off;
        // touching it again turns both A widgets off and leaves B alone.
        if (bApart || strcmp(pOther->GetOnStateName(), pOn) != 0) {
            if (!bTurningOff)
                status = SetStateAndList(pOther, "Off", pChanged);
        } else {
            status = SetStateAndList(pOther, pState, pChanged);
        }
    }
    return status;
}
