/*
 * Carries a sound annotation's icon name and sound stream reference between its dictionary and
 * memory, and draws the icon. OnLoad reads /Name and /Sound, SetSound replaces the reference, and
 * OnSerialize writes both back along with the icon as stored appearance. Object number 0 stands
 * for no sound.
 */
#include "annotations/PdfSoundAnnotation.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <new>

namespace {

const char kSpeaker[] = "Speaker";

}  // namespace

CPdfAnnotation* CPdfSoundAnnotation::Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new (std::nothrow) CPdfSoundAnnotation(nType, pDocument, nNumber, nGeneration);
}

int CPdfSoundAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnLoad(pDictionary);
    if (status == PDF_OK)
        status = LoadIconName(pDictionary, kSpeaker, &m_iconName);
    if (status != PDF_OK)
        return status;
    // A reload after undo reads the stream that is stored, not the one set since.
    m_nSoundNumber = m_nSoundGeneration = 0;
    if (!pDictionary->Find("Sound"))
        return PDF_OK;
    status = pDictionary->GetReference("Sound", &m_nSoundNumber, &m_nSoundGeneration);
    // Clears both halves, so a failed read leaves no number for OnSerialize to write.
    if (status != PDF_OK)
        m_nSoundNumber = m_nSoundGeneration = 0;
    return status;
}

// The icon is stored as /AP as for notes: a saved sound keeps showing where it is.
int CPdfSoundAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnSerialize(pDictionary);
    const char* pIcon = m_iconName.Length() ? m_iconName.CStr() : kSpeaker;
    if (status == PDF_OK)
        status = pDictionary->SetName("Name", pIcon);
    // Number 0 writes nothing and removes nothing: a /Sound already in the dictionary is left
    // alone here.
    if (status == PDF_OK && m_nSoundNumber != 0)
        status = pDictionary->SetReference("Sound", m_nSoundNumber, m_nSoundGeneration);
    return status == PDF_OK ? StoreIconAppearance(pDictionary, pIcon, kSpeaker) : status;
}

int CPdfSoundAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    return DrawIconAppearance(pDevice, nMode, nRotation, m_iconName.Length() ? m_iconName.CStr() : nullptr, kSpeaker);
}

void CPdfSoundAnnotation::SetSound(int nNumber, int nGeneration)
{
    // Comes before the comparison, so setting the same reference again still counts as an edit.
    SetModified(true);
    if (nNumber == m_nSoundNumber && nGeneration == m_nSoundGeneration)
        return;
    m_nSoundNumber = nNumber;
    m_nSoundGeneration = nGeneration;
}
