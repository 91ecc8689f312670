/*
 * Loads, draws and saves a note annotation with its icon name, open flag and review state. The
 * icon name, state and state model are heap strings owned by the annotation and released with
 * free, so what is stored in them must come from malloc or strdup. The state and its model travel
 * as a pair: the model is read and written only when there is a state.
 */
#include "annotations/PdfTextAnnotation.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

const char kNote[] = "Note";

}  // namespace

CPdfAnnotation* CPdfTextAnnotation::Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new (std::nothrow) CPdfTextAnnotation(nType, pDocument, nNumber, nGeneration);
}

// A new note does not turn with the page; setting the flag is no edit.
CPdfTextAnnotation::CPdfTextAnnotation(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
    : CPdfMarkupAnnotation(nType, pDocument, nNumber, nGeneration)
{
    SetTrackingSuppressed(true);
    SetFlag(PDF_ANNOT_FLAG_NOROTATE, true);
    SetTrackingSuppressed(false);
}

CPdfTextAnnotation::~CPdfTextAnnotation()
{
    FreeMembers();
}

void CPdfTextAnnotation::FreeMembers()
{
    // The pointers are set to null because both Clear and the destructor come through here;
    // otherwise a cleared note would free its strings twice.
    free(m_pIconName);
    m_pIconName = nullptr;
    free(m_pStateModel);
    m_pStateModel = nullptr;
    free(m_pState);
    m_pState = nullptr;
    m_bOpen = false;
}

void CPdfTextAnnotation::Clear()
{
    CPdfMarkupAnnotation::Clear();
    FreeMembers();
}

int CPdfTextAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    SetFlag(PDF_ANNOT_FLAG_NOROTATE, true);
    CPdfIndirectObject resolver(m_pDocument);
    unsigned char bOpen = 0;
    if (pDictionary->GetBoolean("Open", &bOpen, &resolver) == PDF_OK)
        m_bOpen = bOpen != 0;
    const char* pName = nullptr;
    CPdfIndirectObject nameResolver(m_pDocument);
    if (pDictionary->GetName("Name", &pName, &nameResolver) == PDF_OK) {
        // A name may already be set, by an earlier load or SetIconName, and would leak if it were
        // just overwritten.
        free(m_pIconName);
        if (!(m_pIconName = strdup(pName)))
            return PDF_ERR_NO_MEMORY;
    }
    if (!pDictionary->Find("State"))
        return PDF_OK;
    status = LoadTextEntry(pDictionary, "State", &m_pState);
    if (status != PDF_OK || !m_pState)
        return status;
    CPdfIndirectObject modelResolver(m_pDocument);
    const char* pBytes = nullptr;
    unsigned nLength = 0;
    // The bytes go unused: this call only tests that /StateModel is a string, so a missing or
    // mistyped one fails the load with GetString's own status.
    status = pDictionary->GetString("StateModel", &pBytes, &nLength, &modelResolver);
    return status == PDF_OK ? LoadTextEntry(pDictionary, "StateModel", &m_pStateModel) : status;
}

// /Open, /State and /StateModel go back as they were read, so a saved note keeps its review.
int CPdfTextAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnSerialize(pDictionary);
    if (status == PDF_OK && m_pIconName)
        status = pDictionary->SetName("Name", m_pIconName);
    // A closed note is stored by leaving /Open out, which PDF reads as false; the removal also
    // drops an entry left from loading.
    if (status == PDF_OK)
        status = m_bOpen ? pDictionary->SetBoolean("Open", true) : pDictionary->RemoveValue("Open");
    if (status == PDF_OK && m_pState) {
        status = SetTextString(pDictionary, "State", m_pState);
        if (status == PDF_OK)
            status = SetTextString(pDictionary, "StateModel", m_pStateModel);
    }
    return status == PDF_OK ? StoreIconAppearance(pDictionary, m_pIconName, kNote) : status;
}

int CPdfTextAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    return DrawIconAppearance(pDevice, nMode, nRotation, m_pIconName, kNote);
}

int CPdfTextAnnotation::SetIconName(const char* pName)
{
    // Copying before freeing keeps the old name when memory runs out, and allows pName to be the
    // pointer that GetIconName returned.
    char* pCopy = strdup(pName);
    if (!pCopy)
        return PDF_ERR_NO_MEMORY;
    free(m_pIconName);
    m_pIconName = pCopy;
    SetModified(true);
    return PDF_OK;
}
