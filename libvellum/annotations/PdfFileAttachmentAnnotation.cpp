/*
 * Loads, edits and saves an annotation that carries a file and shows it as a named icon. The file
 * specification lives in m_file, and m_nFileNumber tells saving what to do with it: a nonzero
 * number is referenced as it is, while 0 makes OnSerialize write m_file as a new object first.
 * Loading and both setters set that number along with m_file. An empty icon name falls back to
 * kPushPin, for drawing as well as for storing the appearance.
 */
#include "annotations/PdfFileAttachmentAnnotation.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "core/PdfUpdate.h"

#include <new>
#include <string.h>

namespace {

const char kPushPin[] = "PushPin";

}  // namespace

CPdfAnnotation* CPdfFileAttachmentAnnotation::Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new (std::nothrow) CPdfFileAttachmentAnnotation(nType, pDocument, nNumber, nGeneration);
}

int CPdfFileAttachmentAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnLoad(pDictionary);
    if (status == PDF_OK)
        status = LoadIconName(pDictionary, kPushPin, &m_iconName);
    if (status != PDF_OK)
        return status;
    CPdfObject* pFile = pDictionary->Find("FS");
    if (!pFile)
        return PDF_ERR_WRONG_TYPE;
    // A direct /FS dictionary leaves both at 0, so the next save moves it into an object of its
    // own; a reference such as 12 0 R is kept and written again as it was.
    m_nFileNumber = m_nFileGeneration = 0;
    if (pFile->GetType() == PDF_TYPE_REFERENCE)
        static_cast<CPdfSimpleObject*>(pFile)->GetReference(&m_nFileNumber, &m_nFileGeneration);
    return m_file.Load(m_pDocument, pFile);
}

int CPdfFileAttachmentAnnotation::InitFromPoints(const CPdfPoint& a, const CPdfPoint& b)
{
    // Calls CPdfAnnotation directly, so any override in CPdfMarkupAnnotation is bypassed.
    int status = CPdfAnnotation::InitFromPoints(a, b);
    return status == PDF_OK ? SetColorRGB(255, 0, 0) : status;
}

int CPdfFileAttachmentAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    PdfTrace("CPdfFileAttachmentAnnotation::OnSerialize()\n");
    int status = CPdfMarkupAnnotation::OnSerialize(pDictionary);
    // The default icon stays implicit: /Name is set only for a nonempty name other than PushPin.
    if (status == PDF_OK && m_iconName.Length() && strcmp(m_iconName.CStr(), kPushPin) != 0)
        status = pDictionary->SetName("Name", m_iconName.CStr());
    if (status == PDF_OK && m_nFileNumber == 0) {
        CPdfUpdate* pUpdate = nullptr;
        status = m_pDocument->GetUpdate(&pUpdate);
        if (status == PDF_OK)
            status = m_file.Serialize(pUpdate, &m_nFileNumber, &m_nFileGeneration);
    }
    if (status == PDF_OK)
        status = pDictionary->SetReference("FS", m_nFileNumber, m_nFileGeneration);
    return status == PDF_OK ? StoreIconAppearance(pDictionary, m_iconName.Length() ? m_iconName.CStr() : nullptr,
                                                  kPushPin)
                            : status;
}

int CPdfFileAttachmentAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    return DrawIconAppearance(pDevice, nMode, nRotation, m_iconName.Length() ? m_iconName.CStr() : nullptr, kPushPin);
}

int CPdfFileAttachmentAnnotation::SetEmbeddedFile(const PdfAnnotationChar* pName, int nNumber, int nGeneration)
{
    SetModified(true);
    // Forgets the old /FS object, so that saving writes a new one instead of pointing at the
    // former file.
    m_nFileNumber = m_nFileGeneration = 0;
    int status = m_file.SetUnicodeFileName(pName);
    if (status == PDF_OK)
        m_file.SetEmbeddedFile(nNumber, nGeneration);
    return status;
}

int CPdfFileAttachmentAnnotation::SetFileSpecification(int nNumber, int nGeneration)
{
    CPdfIndirectObject object(m_pDocument);
    // Loaded before anything changes: a bad number returns here with the annotation as it was.
    int status = m_pDocument->LoadObject(nNumber, nGeneration, &object);
    if (status != PDF_OK)
        return status;
    SetModified(true);
    m_nFileNumber = nNumber;
    m_nFileGeneration = nGeneration;
    return m_file.Load(m_pDocument, object.GetObject());
}
