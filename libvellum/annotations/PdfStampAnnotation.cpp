/*
 * Loads, draws and saves a stamp whose picture is either its stored appearance or appearance
 * content that replaces it. UsesOriginalAppearance makes that choice for drawing, while
 * OnSerialize writes a new /AP only when there is content. The stamp name is held as text and, if
 * it was read from a name object, also in that form.
 */
#include "annotations/PdfStampAnnotation.h"

#include "annotations/PdfAppearanceStream.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <new>
#include <string.h>

CPdfAnnotation* CPdfStampAnnotation::Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new (std::nothrow) CPdfStampAnnotation(nType, pDocument, nNumber, nGeneration);
}

void CPdfStampAnnotation::Clear()
{
    CPdfMarkupAnnotation::Clear();
    m_stampName.Empty();
    m_nameObject.Empty();
}

int CPdfStampAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    // AppendChar adds to what is there, so without this reset a second load would turn "Draft"
    // into "DraftDraft".
    m_stampName.Empty();
    m_nameObject.Empty();
    CPdfIndirectObject resolver(m_pDocument);
    const char* pName = nullptr;
    if (pDictionary->GetName("Name", &pName, &resolver) == PDF_OK) {
        const unsigned n = static_cast<unsigned>(strlen(pName));
        status = m_nameObject.Assign(pName, n);
        // The cast keeps high bytes positive: 0xE9 becomes 0x00E9, where a signed char would be
        // extended to 0xFFE9.
        for (unsigned i = 0; i < n && status == PDF_OK; ++i)
            status = m_stampName.AppendChar(static_cast<unsigned char>(pName[i]));
        return status;
    }
    // A /Name of another type is no stamp name, and no failure.
    CPdfIndirectObject textResolver(m_pDocument);
    if (pDictionary->GetText("Name", m_stampName, &textResolver) != PDF_OK)
        m_stampName.Empty();
    return PDF_OK;
}

int CPdfStampAnnotation::SetStampName(const PdfAnnotationChar* pText, unsigned nLength)
{
    int status = m_stampName.Assign(pText, nLength);
    if (status != PDF_OK)
        return status;
    // Makes OnSerialize take its text branch. It waits until Assign has succeeded, so a failed
    // call does not drop the loaded name object.
    m_nameObject.Empty();
    SetModified(true);
    return PDF_OK;
}

bool CPdfStampAnnotation::UsesOriginalAppearance() const
{
    return HasAppearance() && !GetAppearanceContent();
}

int CPdfStampAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    if (UsesOriginalAppearance())
        return CPdfMarkupAnnotation::GenerateAppearance(pDevice, nMode, nRotation);
    return DrawAppearanceContent(pDevice, nRotation);
}

// Without appearance content the copy of the loaded dictionary already holds the stored /AP.
int CPdfStampAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnSerialize(pDictionary);
    // The name object is tested first because a loaded name fills both buffers; the other order
    // would save it as a text string.
    if (status == PDF_OK && m_nameObject.Length())
        status = pDictionary->SetName("Name", m_nameObject.CStr());
    else if (status == PDF_OK && m_stampName.Length())
        status = pDictionary->SetText("Name", m_stampName);
    if (status != PDF_OK || !GetAppearanceContent())
        return status;
    CPdfAppearanceStream stream;
    status = WriteAppearanceContent(&stream, GetAppearanceContentRotation());
    if (status != PDF_OK)
        return status;
    // Content that cannot be fitted draws nothing, so nothing stale is kept either.
    if (!stream.GetFormDictionary())
        return pDictionary->RemoveValue("AP");
    return StoreAppearance(pDictionary, &stream);
}
