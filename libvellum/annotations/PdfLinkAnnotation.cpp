#include "annotations/PdfLinkAnnotation.h"

#include "annotations/PdfActionTypes.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <new>

CPdfAnnotation* CPdfLinkAnnotation::Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new (std::nothrow) CPdfLinkAnnotation(nType, pDocument, nNumber, nGeneration);
}

CPdfLinkAnnotation::~CPdfLinkAnnotation()
{
    delete m_pAction;
}

void CPdfLinkAnnotation::Clear()
{
    CPdfAnnotation::Clear();
    delete m_pAction;
    m_pAction = nullptr;
    m_quads.Clear();
}

int CPdfLinkAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfAnnotation::OnLoad(pDictionary);
    if (status == PDF_OK)
        status = LoadAction(pDictionary);
    return status == PDF_OK ? ReadQuadPoints(pDictionary, &m_quads) : status;
}

// /A wins over /Dest.
int CPdfLinkAnnotation::LoadAction(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pAction = nullptr;
    if (pDictionary->GetDictionary("A", &pAction, &resolver) == PDF_OK) {
        const int status = CPdfAction::Create(m_pDocument, pAction, &m_pAction);
        return status == PDF_ERR_NOT_IMPLEMENTED ? PDF_OK : status;
    }
    CPdfObject* pDestination = pDictionary->Find("Dest");
    return pDestination ? CPdfActionGoTo::CreateFromDestination(m_pDocument, pDestination, &m_pAction) : PDF_OK;
}

// Saving starts from the loaded dictionary, so /A, /Dest and /AP go back as they were; a link
// without quadrilaterals writes none.
int CPdfLinkAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    int status = CPdfAnnotation::OnSerialize(pDictionary);
    if (status != PDF_OK)
        return status;
    return m_quads.Size() ? WriteQuadPoints(pDictionary, m_quads) : pDictionary->RemoveValue("QuadPoints");
}

// Corners in any of the usual orders: each quadrilateral is made convex first, and only one
// that cannot be is taken in its stored order.
bool CPdfLinkAnnotation::HitTest(const CPdfPoint& point, float fTolerance, int nRotation) const
{
    if (m_quads.Size() == 0)
        return CPdfAnnotation::HitTest(point, fTolerance, nRotation);
    for (unsigned i = 0; i < m_quads.Size(); ++i) {
        CPdfQuadrilateral c;
        if (!m_quads[i].ToConvex(&c))
            c = m_quads[i];
        if (c.Contains(point))
            return true;
    }
    return false;
}
