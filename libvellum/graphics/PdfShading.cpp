/*
 * Reads shading dictionaries, turns function results into colours and paints shadings on the
 * device. Create picks a class by /ShadingType and calls its Load; the base Load reads the colour
 * space, the bounding box and the background. Paint clips to the box and Draw hands the shading to
 * the device. The colour space doubles as shared working storage: components are written into it
 * and read back as one ARGB value, so a colour must be finished before the next one is begun.
 */
#include "graphics/PdfShading.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfFunction.h"
#include "graphics/PdfShadingTypes.h"
#include "graphics/PdfTensorProductShading.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"

#include <new>

namespace {

template <typename T>
int Make(CPdfShading** ppShading)
{
    *ppShading = new (std::nothrow) T();
    return *ppShading ? PDF_OK : PDF_ERR_NO_MEMORY;
}

// An array entry, direct or through one reference (loaded into pResolver). -998 absent,
// -999 when it is no array.
int FindArray(CPdfDictionary* pDict, const char* pKey, CPdfIndirectObject* pResolver, CPdfArray** ppArray)
{
    CPdfObject* pValue = pDict->Find(pKey);
    if (!pValue)
        return PDF_ERR_NOT_FOUND;
    if (pValue->GetType() == PDF_TYPE_REFERENCE) {
        CPdfObject* pLoaded = nullptr;
        int status = pDict->GetResolvedValue(pKey, pResolver, &pLoaded);
        if (status != PDF_OK)
            return status;
        pValue = pLoaded;
    }
    if (pValue->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_INVALID;
    *ppArray = static_cast<CPdfArray*>(pValue);
    return PDF_OK;
}

} // namespace

int PdfReadRealArray(CPdfDocument* pDocument, CPdfDictionary* pDict, const char* pKey, float* pValues, unsigned nCount)
{
    // The resolver has to live as long as pArray is used, because an array found through a
    // reference is loaded into it.
    CPdfIndirectObject resolver(pDocument);
    CPdfArray* pArray = nullptr;
    int status = FindArray(pDict, pKey, &resolver, &pArray);
    if (status != PDF_OK)
        return status;
    if (pArray->Size() != nCount)
        return PDF_ERR_INVALID;
    // Values are written as they are read, so after a failure the first ones may already be
    // overwritten; use pValues only when the result is PDF_OK.
    for (unsigned i = 0; i < nCount; ++i) {
        status = pArray->GetReal(i, &pValues[i]);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

CPdfShading::~CPdfShading()
{
    delete m_pColorSpace;
}

int CPdfShading::Create(CPdfDocument* pDocument, CPdfDictionary* pDict, CPdfShading** ppShading)
{
    *ppShading = nullptr;
    if (!pDict)
        return PDF_ERR_INVALID;
    // Without a resolver a reference is not followed: it counts as no type.
    int nType = 0;
    if (pDict->GetInteger("ShadingType", &nType) != PDF_OK)
        nType = 0;
    CPdfShading* pShading = nullptr;
    int status;
    switch (nType) {
    case 1:
        status = Make<CPdfFunctionBasedShading>(&pShading);
        break;
    case 2:
        status = Make<CPdfAxialShading>(&pShading);
        break;
    case 3:
        status = Make<CPdfRadialShading>(&pShading);
        break;
    case 4:
    case 5:
    case 6:
        // Triangle and Coons meshes are not drawn: content that stays undrawn, not an error.
        return PDF_ERR_NOT_IMPLEMENTED;
    case 7:
        status = Make<CPdfTensorProductShading>(&pShading);
        break;
    default:
        return PDF_ERR_INVALID;
    }
    if (status != PDF_OK)
        return status;
    status = pShading->Load(pDocument, pDict);
    if (status != PDF_OK) {
        // A shading whose Load failed is deleted here and the caller's pointer stays null.
        delete pShading;
        return status;
    }
    *ppShading = pShading;
    return PDF_OK;
}

int CPdfShading::LoadFunction(CPdfDocument* pDocument, CPdfObject* pObject, CPdfFunction** ppFunction)
{
    *ppFunction = nullptr;
    // LoadFunctions passes its entry on unchecked, so a dictionary without /Function arrives as
    // null and ends as a wrong type.
    if (!pObject || (pObject->GetType() != PDF_TYPE_DICTIONARY && pObject->GetType() != PDF_TYPE_REFERENCE))
        return PDF_ERR_WRONG_TYPE;
    return CPdfFunction::CreateFromValue(pDocument, pObject, ppFunction);
}

int CPdfShading::LoadFunctions(CPdfDocument* pDocument, CPdfDictionary* pDict, CFunctions* pFunctions)
{
    CPdfObject* pEntry = pDict->Find("Function");
    // An array holds one function for each colour component, a single entry one function for all
    // of them. EvaluateColor later tells the two apart by the number of functions.
    if (pEntry && pEntry->GetType() == PDF_TYPE_ARRAY) {
        for (CPdfArray::Node* node = static_cast<CPdfArray*>(pEntry)->Head(); node; node = node->next) {
            CPdfFunction* pFunction = nullptr;
            int status = LoadFunction(pDocument, node->value, &pFunction);
            // The list owns a function once Append succeeds; until then it must be deleted here.
            // Functions appended before a failure stay in the list, for DeleteFunctions to free.
            if (status == PDF_OK && pFunctions->Append(pFunction) != PDF_OK) {
                delete pFunction;
                status = PDF_ERR_NO_MEMORY;
            }
            if (status != PDF_OK)
                return status;
        }
        return PDF_OK;
    }
    CPdfFunction* pFunction = nullptr;
    int status = LoadFunction(pDocument, pEntry, &pFunction);
    if (status == PDF_OK && pFunctions->Append(pFunction) != PDF_OK) {
        delete pFunction;
        status = PDF_ERR_NO_MEMORY;
    }
    return status;
}

void CPdfShading::DeleteFunctions(CFunctions* pFunctions)
{
    // The list holds plain pointers, so the functions are deleted one by one before it is cleared.
    for (unsigned i = 0; i < pFunctions->Size(); ++i)
        delete (*pFunctions)[i];
    pFunctions->Clear();
}

int CPdfShading::SetComponents(const float* pValues, int nCount)
{
    const int n = m_pColorSpace->GetComponentCount();
    // Surplus values are ignored, and components without a value keep the one they had.
    for (int i = 0; i < nCount && i < n; ++i) {
        int status = m_pColorSpace->SetComponent(i, pValues[i]);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

// Runs the inputs through the functions and converts the result to ARGB. When a function fails,
// bStrict ends the evaluation with false; otherwise whatever outputs the function holds are used.
// A component the colour space refuses ends it in both modes, and *pColor is then left as it was.
bool CPdfShading::EvaluateColor(CFunctions& functions, const float* pInputs, int nInputs, bool bStrict,
                                uint32_t* pColor)
{
    const int n = m_pColorSpace->GetComponentCount();
    // One function fills the components from its outputs in order. With 3 outputs and 4
    // components, the fourth keeps its earlier value.
    if (functions.Size() == 1) {
        CPdfFunction* f = functions[0];
        for (int i = 0; i < nInputs && i < f->GetInputCount(); ++i)
            f->SetInput(i, pInputs[i]);
        if (f->Evaluate() != PDF_OK && bStrict)
            return false;
        for (int i = 0; i < n && i < f->GetOutputCount(); ++i)
            if (m_pColorSpace->SetComponent(i, f->GetOutput(i)) != PDF_OK)
                return false;
    } else {
        // Function k gives component k from its first output. Functions beyond the component count
        // are not run: with 4 functions and 3 components the last is skipped. An empty list sets
        // nothing, so the colour comes from the components as they stand.
        for (unsigned k = 0; k < functions.Size() && static_cast<int>(k) < n; ++k) {
            CPdfFunction* f = functions[k];
            for (int i = 0; i < nInputs && i < f->GetInputCount(); ++i)
                f->SetInput(i, pInputs[i]);
            if (f->Evaluate() != PDF_OK && bStrict)
                return false;
            if (m_pColorSpace->SetComponent(static_cast<int>(k), f->GetOutput(0)) != PDF_OK)
                return false;
        }
    }
    *pColor = m_pColorSpace->GetARGB();
    return true;
}

int CPdfShading::Load(CPdfDocument* pDocument, CPdfDictionary* pDict)
{
    CPdfObject* pSpace = pDict->Find("ColorSpace");
    if (!pSpace)
        return PDF_ERR_INVALID;
    int status = CPdfColorSpace::Create(pDocument, nullptr, nullptr, pSpace, &m_pColorSpace);
    if (status != PDF_OK)
        return status;
    // A Pattern space has no colours of its own.
    if (m_pColorSpace->IsPattern())
        return PDF_ERR_INVALID;
    float box[4];
    status = PdfReadRealArray(pDocument, pDict, "BBox", box, 4);
    if (status == PDF_OK) {
        m_bHasBBox = true;
        // The corners may come in either order and are sorted, which IsInsideBBox relies on: [10
        // 20 0 5] becomes x from 0 to 10 and y from 5 to 20.
        m_fBBoxX0 = box[0] < box[2] ? box[0] : box[2];
        m_fBBoxX1 = box[0] < box[2] ? box[2] : box[0];
        m_fBBoxY0 = box[1] < box[3] ? box[1] : box[3];
        m_fBBoxY1 = box[1] < box[3] ? box[3] : box[1];
    } else if (status != PDF_ERR_NOT_FOUND) {
        return PDF_ERR_INVALID;
    }
    CPdfIndirectObject resolver(pDocument);
    CPdfArray* pBackground = nullptr;
    status = FindArray(pDict, "Background", &resolver, &pBackground);
    // The background is optional: without one, loading is complete and m_nBackground isn't
    // touched.
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (status != PDF_OK)
        return PDF_ERR_INVALID;
    const int n = m_pColorSpace->GetComponentCount();
    // The background goes through the colour space to become ARGB. Numbers beyond the component
    // count are ignored, and a shorter array leaves the remaining components at their current
    // values.
    for (unsigned i = 0; i < pBackground->Size() && static_cast<int>(i) < n; ++i) {
        float v = 0;
        status = pBackground->GetReal(i, &v);
        if (status == PDF_OK)
            status = m_pColorSpace->SetComponent(static_cast<int>(i), v);
        if (status != PDF_OK)
            return status;
    }
    m_nBackground = m_pColorSpace->GetARGB();
    return PDF_OK;
}

int CPdfShading::Draw(CPdfRasterDevice* pDevice)
{
    // The device samples each pixel at its top-left corner; moving the CTM up and left by half
    // a pixel samples the centres instead, as other renderers do.
    CPdfMatrix& ctm = pDevice->m_pState->m_CTM;
    const CPdfMatrix saved = ctm;
    ctm.e -= 0.5f;
    ctm.f -= 0.5f;
    int status = pDevice->FillShading(this);
    // Putting the copy back restores the exact numbers, which adding 0.5 again might not after
    // rounding, and it happens whether or not the fill succeeded.
    ctm = saved;
    return status;
}

int CPdfShading::PutData(const unsigned char*, size_t, bool)
{
    return PDF_ERR_INVALID;
}

int CPdfShading::Paint(CPdfRasterDevice* pDevice)
{
    if (!m_bHasBBox)
        return Draw(pDevice);
    // The clip set below must not outlast this shading. Once the state is saved, failures are
    // therefore carried in status instead of returned at once, so that RestoreState is reached on
    // every path.
    int status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    // The box is traced corner by corner in the current user space, so a rotated CTM clips to a
    // rotated box; each step runs only if the one before it succeeded.
    status = pDevice->MoveTo(m_fBBoxX0, m_fBBoxY0);
    if (status == PDF_OK)
        status = pDevice->LineTo(m_fBBoxX1, m_fBBoxY0);
    if (status == PDF_OK)
        status = pDevice->LineTo(m_fBBoxX1, m_fBBoxY1);
    if (status == PDF_OK)
        status = pDevice->LineTo(m_fBBoxX0, m_fBBoxY1);
    if (status == PDF_OK)
        status = pDevice->ClosePath();
    if (status == PDF_OK)
        status = pDevice->Clip(1);
    // The path is dropped even after a failure, so no part of the box is left for the next
    // painting operator.
    pDevice->NewPath();
    if (status == PDF_OK)
        status = Draw(pDevice);
    pDevice->RestoreState();
    return status;
}

bool CPdfShading::IsInsideBBox(float x, float y) const
{
    // The edges count as inside, and a shading without a box contains every point.
    return !m_bHasBBox || (m_fBBoxX0 <= x && x <= m_fBBoxX1 && m_fBBoxY0 <= y && y <= m_fBBoxY1);
}
