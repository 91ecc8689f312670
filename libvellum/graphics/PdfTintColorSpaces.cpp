/*
 * Turns tints into ARGB colours by running them through a function into an alternate colour space.
 * Loading builds one transform, ties it to a space and sets each component to 1. Setting a
 * component stores a function input; Convert then evaluates the function, passes its outputs to
 * the alternate and reads the colour back. Clones share the transform, so the inputs and the
 * alternate's components are common scratch state: give one space its full set of components
 * before turning to a clone of it.
 */
#include "graphics/PdfTintColorSpaces.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfFunction.h"

#include <new>
#include <string.h>

CPdfTintTransform::~CPdfTintTransform()
{
    delete m_pAlternate;
    delete m_pFunction;
}

int CPdfTintTransform::Load(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfArray* pArray,
                            CPdfTintTransform** ppTransform)
{
    CPdfTintTransform* pTransform = new (std::nothrow) CPdfTintTransform();
    if (!pTransform)
        return PDF_ERR_NO_MEMORY;
    int status = CPdfColorSpace::Create(pDocument, pResources, nullptr, pArray->GetValue(2), &pTransform->m_pAlternate);
    if (status == PDF_OK)
        status = CPdfFunction::CreateFromValue(pDocument, pArray->GetValue(3), &pTransform->m_pFunction);
    // The members start out null, so releasing the transform frees whichever of the two was made,
    // whatever step failed.
    if (status != PDF_OK) {
        pTransform->Release();
        return status;
    }
    *ppTransform = pTransform;
    return PDF_OK;
}

// The alternate decides how many outputs are read: with a four-component alternate, outputs 0 to 3
// become its components 0 to 3. The first failing step ends the loop, and the result is written
// after full success alone.
int CPdfTintTransform::Convert(uint32_t* pARGB)
{
    int status = m_pFunction->Evaluate();
    for (int j = 0; status == PDF_OK && j < m_pAlternate->GetComponentCount(); ++j)
        status = m_pAlternate->SetComponent(j, m_pFunction->GetOutput(j));
    if (status == PDF_OK)
        *pARGB = m_pAlternate->GetARGB();
    return status;
}

CPdfSeparationColorSpace::~CPdfSeparationColorSpace()
{
    if (m_pTransform)
        m_pTransform->Release();
}

int CPdfSeparationColorSpace::Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix*,
                                   CPdfArray* pArray, CPdfColorSpace** ppSpace)
{
    if (pArray->Size() != 4)
        return PDF_ERR_INVALID;
    const char* name = nullptr;
    int status = pArray->GetName(1, &name);
    if (status != PDF_OK)
        return status;
    CPdfTintTransform* pTransform = nullptr;
    // For None the pointer stays null and elements 2 and 3 are not looked at, so a malformed
    // alternate or function there does not fail the load.
    if (strcmp(name, "None") != 0) {
        status = CPdfTintTransform::Load(pDocument, pResources, pArray, &pTransform);
        if (status != PDF_OK)
            return status;
    }
    CPdfSeparationColorSpace* pSpace = new (std::nothrow) CPdfSeparationColorSpace();
    if (!pSpace) {
        if (pTransform)
            pTransform->Release();
        return PDF_ERR_NO_MEMORY;
    }
    // The reference made by Load passes to the space without a Retain; the space's destructor
    // gives it back.
    pSpace->m_pTransform = pTransform;
    pSpace->SetInitialColor();
    *ppSpace = pSpace;
    return PDF_OK;
}

// With one component there is nothing to wait for, so each call converts at once. A failing input
// or conversion leaves the previous colour in place.
int CPdfSeparationColorSpace::SetComponent(int nIndex, float fValue)
{
    if (nIndex != 0)
        return PDF_ERR_WRONG_TYPE;
    if (!m_pTransform) {
        m_nARGB = 0;
        return PDF_OK;
    }
    int status = m_pTransform->GetFunction()->SetInput(0, fValue);
    return status == PDF_OK ? m_pTransform->Convert(&m_nARGB) : status;
}

int CPdfSeparationColorSpace::SetComponentByte(int nIndex, int nValue)
{
    // Bytes map linearly onto 0 to 1: 0 gives 0, 51 gives 0.2 and 255 gives 1.
    return SetComponent(nIndex, static_cast<float>(nValue) / 255.0f);
}

int CPdfSeparationColorSpace::GetComponentRange(int, int, int*, int*)
{
    return PDF_ERR_INVALID;
}

void CPdfSeparationColorSpace::SetInitialColor()
{
    // Opaque black is what remains if converting the full tint fails, since the status of that
    // call is dropped.
    m_nARGB = 0xFF000000u;
    SetComponent(0, 1.0f);
}

CPdfColorSpace* CPdfSeparationColorSpace::Clone()
{
    CPdfSeparationColorSpace* p = new (std::nothrow) CPdfSeparationColorSpace();
    if (!p)
        return nullptr;
    p->m_nARGB = m_nARGB;
    p->m_pTransform = m_pTransform;
    if (m_pTransform)
        m_pTransform->Retain();
    return p;
}

CPdfDeviceNColorSpace::~CPdfDeviceNColorSpace()
{
    if (m_pTransform)
        m_pTransform->Release();
}

int CPdfDeviceNColorSpace::Init(int nComponents, CPdfTintTransform* pTransform)
{
    m_pTransform = pTransform;
    // Retained before Reserve can fail, so that deleting a half-made space, whose destructor
    // releases the transform, keeps the count balanced.
    pTransform->Retain();
    m_nComponents = nComponents;
    int status = m_received.Reserve(static_cast<unsigned>(nComponents));
    if (status == PDF_OK) {
        m_received.SetSize(static_cast<unsigned>(nComponents));
        memset(m_received.Data(), 0, static_cast<size_t>(nComponents));
    }
    return status;
}

int CPdfDeviceNColorSpace::Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix*,
                                CPdfArray* pArray, CPdfColorSpace** ppSpace)
{
    // At least four elements are needed; a fifth is accepted and not read.
    if (pArray->Size() <= 3)
        return PDF_ERR_INVALID;
    // A single name in place of the array of names counts as one colorant.
    int nComponents = 1;
    const char* name = nullptr;
    if (pArray->GetName(1, &name) != PDF_OK) {
        CPdfArray* pNames = nullptr;
        if (pArray->GetArray(1, &pNames) != PDF_OK)
            return PDF_ERR_INVALID;
        nComponents = static_cast<int>(pNames->Size());
    }
    if (nComponents == 0)
        return PDF_ERR_INVALID;
    CPdfTintTransform* pTransform = nullptr;
    int status = CPdfTintTransform::Load(pDocument, pResources, pArray, &pTransform);
    if (status != PDF_OK)
        return status;
    // Every colorant must reach the function.
    if (pTransform->GetFunction()->GetInputCount() < nComponents) {
        pTransform->Release();
        return PDF_ERR_INVALID;
    }
    CPdfDeviceNColorSpace* pSpace = new (std::nothrow) CPdfDeviceNColorSpace();
    status = pSpace ? pSpace->Init(nComponents, pTransform) : PDF_ERR_NO_MEMORY;
    // Init took its own reference, so this drops the one from Load. After success the space is the
    // sole owner; after a failure the last reference goes here or with the delete below.
    pTransform->Release();
    if (status != PDF_OK) {
        delete pSpace;
        return status;
    }
    pSpace->SetInitialColor();
    *ppSpace = pSpace;
    return PDF_OK;
}

int CPdfDeviceNColorSpace::SetComponent(int nIndex, float fValue)
{
    if (nIndex < 0 || nIndex >= m_nComponents)
        return PDF_ERR_WRONG_TYPE;
    int status = m_pTransform->GetFunction()->SetInput(nIndex, fValue);
    if (status != PDF_OK)
        return status;
    // A component given twice in a round counts once. With three components, indexes 0, 0, 1 leave
    // the count at 2 and the colour unchanged; index 2 then converts.
    if (!m_received[static_cast<unsigned>(nIndex)]) {
        m_received[static_cast<unsigned>(nIndex)] = 1;
        ++m_nReceived;
    }
    if (m_nReceived < m_nComponents)
        return PDF_OK;
    // The round is closed before converting, so a failed conversion also starts the next one with
    // clear flags.
    memset(m_received.Data(), 0, static_cast<size_t>(m_nComponents));
    m_nReceived = 0;
    status = m_pTransform->Convert(&m_nARGB);
    // The alpha is forced to opaque whatever the alternate returned: 0x00112233 becomes
    // 0xFF112233.
    m_nARGB |= 0xFF000000u;
    return status;
}

int CPdfDeviceNColorSpace::SetComponentByte(int nIndex, int nValue)
{
    return SetComponent(nIndex, static_cast<float>(nValue) / 255.0f);
}

int CPdfDeviceNColorSpace::GetComponentRange(int, int, int*, int*)
{
    return PDF_ERR_INVALID;
}

void CPdfDeviceNColorSpace::SetInitialColor()
{
    for (int i = 0; i < m_nComponents; ++i)
        SetComponent(i, 1.0f);
}

CPdfColorSpace* CPdfDeviceNColorSpace::Clone()
{
    CPdfDeviceNColorSpace* p = new (std::nothrow) CPdfDeviceNColorSpace();
    if (!p)
        return nullptr;
    // The clone shares the transform but gets clear flags, so a half-given round of the original
    // is not carried over.
    if (p->Init(m_nComponents, m_pTransform) != PDF_OK) {
        delete p;
        return nullptr;
    }
    p->m_nARGB = m_nARGB;
    return p;
}
