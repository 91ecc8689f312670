/*
 * Keeps the current pattern of a Pattern colour space and asks it for the colour of each pixel,
 * lending it the underlying space. SetPattern looks a name up in the resources, loads the object
 * and selects the result, while component values go straight to the underlying space. The space
 * owns the underlying space and one reference to its pattern; the document and the resources are
 * borrowed and have to outlive it.
 */
#include "graphics/PdfPatternColorSpace.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfPattern.h"
#include "graphics/PdfPatternObject.h"

#include <new>

// A null base matrix stands for the identity.
CPdfPatternColorSpace::CPdfPatternColorSpace(CPdfDocument* pDocument, CPdfDictionary* pResources,
                                             const CPdfMatrix* pBaseMatrix, CPdfColorSpace* pUnderlying)
    : m_pDocument(pDocument), m_pResources(pResources),
      m_baseMatrix(pBaseMatrix ? *pBaseMatrix : CPdfMatrix{1, 0, 0, 1, 0, 0}), m_pUnderlying(pUnderlying)
{
}

// For Clone: the copy shares the pattern through a reference of its own but gets a separate
// underlying space, so setting components in one leaves the other's colour alone.
CPdfPatternColorSpace::CPdfPatternColorSpace(const CPdfPatternColorSpace& other, CPdfColorSpace* pUnderlying)
    : CPdfColorSpace(other), m_pDocument(other.m_pDocument), m_pResources(other.m_pResources),
      m_baseMatrix(other.m_baseMatrix), m_pUnderlying(pUnderlying)
{
    SelectPattern(other.m_pPattern);
}

CPdfPatternColorSpace::~CPdfPatternColorSpace()
{
    SelectPattern(nullptr);
    delete m_pUnderlying;
}

int CPdfPatternColorSpace::Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                                CPdfArray* pArray, CPdfColorSpace** ppSpace)
{
    *ppSpace = nullptr;
    if (pArray->Size() > 2)
        return PDF_ERR_WRONG_TYPE;
    CPdfColorSpace* pUnderlying = nullptr;
    if (pArray->Size() == 2) {
        // The first element is the family name, so the base space is the second. An array without
        // a second element gets no underlying space.
        CPdfArray::Node* node = pArray->Head()->next;
        int status = CPdfColorSpace::Create(pDocument, pResources, pBaseMatrix, node->value, &pUnderlying);
        if (status != PDF_OK)
            return status;
        // Patterns of patterns have no colour to lend.
        if (pUnderlying->IsPattern()) {
            delete pUnderlying;
            return PDF_ERR_INVALID;
        }
    }
    *ppSpace = new (std::nothrow) CPdfPatternColorSpace(pDocument, pResources, pBaseMatrix, pUnderlying);
    // The constructor would have taken the underlying space over; as no object was made, it is
    // still owned here.
    if (!*ppSpace) {
        delete pUnderlying;
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

uint32_t CPdfPatternColorSpace::GetARGB()
{
    // A caller that wants one colour gets that of pixel (0, 0). With no pattern selected the
    // result is 0.
    return m_pPattern ? m_pPattern->GetColor(m_pUnderlying, 0, 0) : 0;
}

uint32_t CPdfPatternColorSpace::GetColor(int x, int y)
{
    return m_pPattern ? m_pPattern->GetColor(m_pUnderlying, x, y) : 0;
}

int CPdfPatternColorSpace::GetComponentCount()
{
    // Without an underlying space there are no components to set, and the setters below refuse
    // every index.
    return m_pUnderlying ? m_pUnderlying->GetComponentCount() : 0;
}

int CPdfPatternColorSpace::SetComponent(int nIndex, float fValue)
{
    return m_pUnderlying ? m_pUnderlying->SetComponent(nIndex, fValue) : PDF_ERR_INVALID;
}

int CPdfPatternColorSpace::SetComponentByte(int nIndex, int nValue)
{
    return m_pUnderlying ? m_pUnderlying->SetComponentByte(nIndex, nValue) : PDF_ERR_INVALID;
}

int CPdfPatternColorSpace::GetComponentRange(int, int, int*, int*)
{
    return PDF_ERR_INVALID;
}

void CPdfPatternColorSpace::SetInitialColor()
{
    SelectPattern(nullptr);
}

void CPdfPatternColorSpace::SelectPattern(CPdfPattern* pPattern)
{
    // Retaining comes before releasing: if the same pattern is selected again and this space holds
    // its last reference, the other order would delete it.
    if (pPattern)
        pPattern->Retain();
    if (m_pPattern)
        m_pPattern->Release();
    m_pPattern = pPattern;
}

int CPdfPatternColorSpace::SetPattern(const char* name)
{
    if (!m_pResources || !m_pDocument)
        return PDF_ERR_INVALID;
    CPdfObject* pEntry = nullptr;
    int status = m_pDocument->GetResource(m_pResources, "Pattern", name, &pEntry);
    if (status != PDF_OK)
        return status;
    int nNumber = 0, nGeneration = 0;
    // Pattern objects are streams or carry their own dictionaries: only references name them.
    if (pEntry->GetType() != PDF_TYPE_REFERENCE ||
        static_cast<CPdfSimpleObject*>(pEntry)->GetReference(&nNumber, &nGeneration) != PDF_OK) {
        pEntry->Release();
        return PDF_ERR_INVALID;
    }
    pEntry->Release();
    CPdfPattern* pPattern = nullptr;
    status = CPdfPatternObject::Load(m_pDocument, m_baseMatrix, nNumber, nGeneration, &pPattern);
    if (status != PDF_OK)
        return status;
    SelectPattern(pPattern);
    // The load handed over one reference and SelectPattern took another, so the first is given up:
    // the count goes 1, 2, 1.
    pPattern->Release();
    return PDF_OK;
}

CPdfColorSpace* CPdfPatternColorSpace::Clone()
{
    CPdfColorSpace* pUnderlying = nullptr;
    if (m_pUnderlying) {
        pUnderlying = m_pUnderlying->Clone();
        // The clone fails as a whole here, because one without its underlying space would give an
        // uncoloured pattern no colour.
        if (!pUnderlying)
            return nullptr;
    }
    CPdfColorSpace* pClone = new (std::nothrow) CPdfPatternColorSpace(*this, pUnderlying);
    if (!pClone)
        delete pUnderlying;
    return pClone;
}
