#include "graphics/PdfXObjectForm.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <new>

CPdfXObjectForm::SHeld::~SHeld()
{
    if (pObject)
        pObject->Release();
}

CPdfXObjectForm::CPdfXObjectForm(CPdfDocument* pDocument, CPdfRasterDevice* pDevice)
    : m_pDevice(pDevice), m_executor(pDocument, pDevice)
{
}

CPdfXObjectForm::~CPdfXObjectForm()
{
    RestoreDevice();
}

int CPdfXObjectForm::Create(CPdfOperatorExecutor* pPainter, CPdfRasterDevice* pDevice, CPdfDictionary* pDictionary,
                            CPdfXObjectForm** ppForm)
{
    *ppForm = nullptr;
    CPdfXObjectForm* pForm = new (std::nothrow) CPdfXObjectForm(pPainter->GetDocument(), pDevice);
    if (!pForm)
        return PDF_ERR_NO_MEMORY;
    int status = pForm->Setup(pPainter, pDictionary);
    if (status != PDF_OK) {
        pForm->Release();
        return status;
    }
    *ppForm = pForm;
    return PDF_OK;
}

int CPdfXObjectForm::Setup(CPdfOperatorExecutor* pPainter, CPdfDictionary* pDictionary)
{
    if (!m_pDevice->m_pState)
        return PDF_ERR_BUSY;
    int status = m_pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    // The content's Q stops at the form's state.
    m_pSaved = m_pDevice->m_pState;
    m_pOuterContentBase = m_pDevice->m_pContentBase;
    m_pDevice->m_pContentBase = m_pSaved->m_pPrevious;
    status = ConcatMatrix(pDictionary);
    if (status == PDF_OK) {
        m_executor.SetPatternMatrix(m_pDevice->m_pState->m_CTM);
        status = ClipToBBox(pDictionary);
    }
    if (status == PDF_OK)
        status = SetResources(pPainter, pDictionary);
    return status;
}

int CPdfXObjectForm::ConcatMatrix(CPdfDictionary* pDictionary)
{
    CPdfObject* pValue = pDictionary->Find("Matrix");
    if (!pValue)
        return PDF_OK;
    CPdfIndirectObject resolver(m_executor.GetDocument());
    CPdfArray* pArray = nullptr;
    if (pDictionary->GetArray("Matrix", &pArray, &resolver) != PDF_OK || pArray->Size() != 6)
        return PDF_ERR_INVALID;
    float v[6];
    if (pArray->GetReals(v, 6, &resolver) != PDF_OK)
        return PDF_ERR_INVALID;
    for (float f : v)
        if (!isfinite(f))
            return PDF_ERR_INVALID;
    m_pDevice->m_pState->Concat({v[0], v[1], v[2], v[3], v[4], v[5]});
    return PDF_OK;
}

int CPdfXObjectForm::ClipToBBox(CPdfDictionary* pDictionary)
{
    CPdfObject* pValue = pDictionary->Find("BBox");
    if (!pValue)
        return OnClip();
    if (pValue->GetType() == PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfIndirectObject resolver(m_executor.GetDocument());
    CPdfArray* pArray = nullptr;
    float b[4];
    if (pDictionary->GetArray("BBox", &pArray, &resolver) != PDF_OK || pArray->GetReals(b, 4, &resolver) != PDF_OK)
        return PDF_ERR_INVALID;
    m_pDevice->NewPath();
    int status = m_pDevice->MoveTo(b[0], b[1]);
    if (status == PDF_OK)
        status = m_pDevice->LineTo(b[2], b[1]);
    if (status == PDF_OK)
        status = m_pDevice->LineTo(b[2], b[3]);
    if (status == PDF_OK)
        status = m_pDevice->LineTo(b[0], b[3]);
    if (status == PDF_OK)
        status = m_pDevice->ClosePath();
    if (status == PDF_OK)
        status = m_pDevice->Clip(0);
    m_pDevice->NewPath();
    return status == PDF_OK ? OnClip() : status;
}

int CPdfXObjectForm::SetResources(CPdfOperatorExecutor* pPainter, CPdfDictionary* pDictionary)
{
    CPdfObject* pValue = pDictionary->Find("Resources");
    CPdfDictionary* pResources = nullptr;
    if (!pValue) {
        pResources = pPainter->GetResources();
    } else if (pValue->GetType() == PDF_TYPE_DICTIONARY) {
        pResources = static_cast<CPdfDictionary*>(pValue);
        pValue->Retain();
        m_resources.pObject = pValue;
    } else if (pValue->GetType() == PDF_TYPE_REFERENCE) {
        // Kept by the form; anything but a dictionary leaves the content without resources.
        CPdfIndirectObject resolver(m_executor.GetDocument());
        CPdfObject* pLoaded = nullptr;
        int status = pDictionary->GetResolvedValue("Resources", &resolver, &pLoaded);
        if (status == PDF_ERR_NO_MEMORY)
            return status;
        if (status == PDF_OK && pLoaded && pLoaded->GetType() == PDF_TYPE_DICTIONARY) {
            pLoaded->Retain();
            m_resources.pObject = pLoaded;
            pResources = static_cast<CPdfDictionary*>(pLoaded);
        }
    }
    if (!pResources)
        return PDF_OK;
    return m_executor.SetResources(pResources) ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfXObjectForm::PutData(const unsigned char* pData, size_t nLength, bool bLast)
{
    int status = m_executor.ProcessData(pData, nLength, false);
    if (!bLast)
        return status;
    // A token that runs to the end of the data ends here.
    static const unsigned char kSpace = ' ';
    if (status == PDF_OK)
        status = m_executor.ProcessData(&kSpace, 1, true);
    int nEnd = OnEnd();
    return status != PDF_OK ? status : nEnd;
}

int CPdfXObjectForm::OnEnd()
{
    RestoreDevice();
    return PDF_OK;
}

void CPdfXObjectForm::RestoreDevice()
{
    if (!m_pSaved)
        return;
    while (m_pDevice->m_pState != m_pSaved) {
        const CPdfGraphicsState* pTop = m_pDevice->m_pState;
        m_pDevice->RestoreState();
        if (m_pDevice->m_pState == pTop)
            break;
    }
    m_pDevice->m_pContentBase = m_pOuterContentBase;
    m_pDevice->RestoreState();
    m_pSaved = nullptr;
}
