/*
 * Runs a form's content on a device between a saved and a restored graphics state. Setup saves the
 * state, applies the matrix, clips and chooses resources; PutData then streams the content through
 * the form's own executor. A transparency group hooks into two points: OnClip records the clip
 * box, from which a private bitmap is made for the content to draw on, and OnEnd composites that
 * bitmap onto the outer device. Ending the content or destroying the form unwinds the device's
 * state.
 */
#include "graphics/PdfXObjectForm.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <new>
#include <stdlib.h>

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
    // Covers forms destroyed before their last data and those whose Setup failed midway; after a
    // normal end it does nothing.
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

// The order matters: the state is saved first so that all later changes can be undone, and the
// matrix comes before the clip because the BBox is in form space. A failure returns without
// undoing anything; releasing the form does that.
int CPdfXObjectForm::Setup(CPdfOperatorExecutor* pPainter, CPdfDictionary* pDictionary)
{
    if (!m_pDevice->m_pState)
        return PDF_ERR_BUSY;
    int status = m_pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    // The content's Q stops at the form's state.
    m_pSaved = m_pDevice->m_pState;
    // Kept because forms nest: an enclosing form's limit has to be back in place once this one
    // ends.
    m_pOuterContentBase = m_pDevice->m_pContentBase;
    m_pDevice->m_pContentBase = m_pSaved->m_pPrevious;
    status = ConcatMatrix(pDictionary);
    if (status == PDF_OK) {
        // Taken after the form's matrix is applied, so patterns used by the content are anchored
        // to the form's space and don't follow later changes of the CTM.
        m_executor.SetPatternMatrix(m_pDevice->m_pState->m_CTM);
        status = ClipToBBox(pDictionary);
    }
    if (status == PDF_OK)
        status = SetResources(pPainter, pDictionary);
    return status;
}

// A missing Matrix leaves the CTM alone; one that is present must hold exactly six finite numbers.
// An infinity or NaN would spread through every later product with the CTM.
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
    // Without a BBox the current clip stands, but OnClip must still run, as a group takes its size
    // from it.
    if (!pValue)
        return OnClip();
    if (pValue->GetType() == PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfIndirectObject resolver(m_executor.GetDocument());
    CPdfArray* pArray = nullptr;
    float b[4];
    if (pDictionary->GetArray("BBox", &pArray, &resolver) != PDF_OK || pArray->GetReals(b, 4, &resolver) != PDF_OK)
        return PDF_ERR_INVALID;
    // Any two opposite corners will do: 100 0 0 50 traces the same rectangle as 0 0 100 50, only
    // in the other direction.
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
    // Also reached after a failure, so the rectangle never stays behind as the current path.
    m_pDevice->NewPath();
    return status == PDF_OK ? OnClip() : status;
}

// A form without the entry uses the painter's resources. An entry of the wrong type is no error:
// the content then runs without resources set here.
int CPdfXObjectForm::SetResources(CPdfOperatorExecutor* pPainter, CPdfDictionary* pDictionary)
{
    CPdfObject* pValue = pDictionary->Find("Resources");
    CPdfDictionary* pResources = nullptr;
    if (!pValue) {
        pResources = pPainter->GetResources();
    } else if (pValue->GetType() == PDF_TYPE_DICTIONARY) {
        pResources = static_cast<CPdfDictionary*>(pValue);
        // The executor goes on using the dictionary during later PutData calls, so the form holds
        // a reference until it is destroyed.
        pValue->Retain();
        m_resources.pObject = pValue;
    } else if (pValue->GetType() == PDF_TYPE_REFERENCE) {
        // Kept by the form; anything but a dictionary leaves the content without resources.
        CPdfIndirectObject resolver(m_executor.GetDocument());
        CPdfObject* pLoaded = nullptr;
        int status = pDictionary->GetResolvedValue("Resources", &resolver, &pLoaded);
        // Only running out of memory stops the form here; other failures to load the object count
        // as having no resources.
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

// Data may come in pieces of any size. The final call runs OnEnd even when the content failed, so
// the device gets its state back, and the content's error takes precedence over one from the end.
int CPdfXObjectForm::PutData(const unsigned char* pData, size_t nLength, bool bLast)
{
    int status = m_executor.ProcessData(pData, nLength, false);
    if (!bLast)
        return status;
    // A token that runs to the end of the data ends here.
    static const unsigned char kSpace = ' ';
    // A final Q with nothing after it, for example, is completed by this space.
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

// Pops whatever states the content left open, then the form's own. Clearing m_pSaved makes further
// calls harmless, which matters as both the end and the destructor come here.
void CPdfXObjectForm::RestoreDevice()
{
    if (!m_pSaved)
        return;
    while (m_pDevice->m_pState != m_pSaved) {
        const CPdfGraphicsState* pTop = m_pDevice->m_pState;
        m_pDevice->RestoreState();
        // A restore that leaves the top unchanged would repeat forever, so the loop gives up.
        if (m_pDevice->m_pState == pTop)
            break;
    }
    m_pDevice->m_pContentBase = m_pOuterContentBase;
    m_pDevice->RestoreState();
    m_pSaved = nullptr;
}

// Transparency groups

int CPdfXObjectTransparencyGroup::Create(CPdfOperatorExecutor* pPainter, CPdfRasterDevice* pDevice,
                                         CPdfDictionary* pDictionary, CPdfXObjectForm** ppForm)
{
    *ppForm = nullptr;
    CPdfXObjectTransparencyGroup* pGroup =
        new (std::nothrow) CPdfXObjectTransparencyGroup(pPainter->GetDocument(), pDevice);
    if (!pGroup)
        return PDF_ERR_NO_MEMORY;
    // Done after construction because Setup has to reach the group's OnClip, which a base class
    // constructor could not call.
    int status = pGroup->Init(pPainter, pDictionary);
    if (status != PDF_OK) {
        pGroup->Release();
        return status;
    }
    *ppForm = pGroup;
    return PDF_OK;
}

// Setup supplies the clip box and the resources, ReadGroup the flags that StartGroup depends on.
// Without a group device the executor stays on the outer device.
int CPdfXObjectTransparencyGroup::Init(CPdfOperatorExecutor* pPainter, CPdfDictionary* pDictionary)
{
    int status = Setup(pPainter, pDictionary);
    if (status == PDF_OK)
        status = ReadGroup(pDictionary);
    // Over an empty clip the content runs on the device and draws nothing.
    if (status != PDF_OK || m_nX0 >= m_nX1 || m_nY0 >= m_nY1)
        return status;
    status = MakeGroupDevice();
    if (status == PDF_OK)
        status = StartGroup();
    if (status != PDF_OK)
        return status;
    GetExecutor()->SetDevice(m_pGroupDevice);
    // Taken again from the group's state, since the content now draws in the bitmap's coordinates
    // rather than the outer device's.
    GetExecutor()->SetPatternMatrix(m_pGroupDevice->m_pState->m_CTM);
    return PDF_OK;
}

// Runs before the base destructor, so the group device is gone by the time the outer state is
// restored.
CPdfXObjectTransparencyGroup::~CPdfXObjectTransparencyGroup()
{
    EndGroupDevice();
    delete m_pColorSpace;
}

// The incomplete mark is passed on before the device is deleted, and the executor is moved off it
// first. The bitmap and shape go after the device that points to them. Everything is reset, so a
// second call has nothing left to free.
void CPdfXObjectTransparencyGroup::EndGroupDevice()
{
    if (m_pGroupDevice && m_pGroupDevice->m_nIncomplete)
        m_pDevice->m_nIncomplete = 1;
    GetExecutor()->SetDevice(m_pDevice);
    delete m_pGroupDevice;
    m_pGroupDevice = nullptr;
    free(m_bitmap.pixels);
    m_bitmap = {nullptr, 0, 0};
    free(m_pShape);
    m_pShape = nullptr;
    if (m_nReserved)
        GetExecutor()->GetRenderScope()->ReleasePixelBuffer(m_nReserved);
    m_nReserved = 0;
}

int CPdfXObjectTransparencyGroup::OnClip()
{
    // The right and bottom edges are exclusive: 10 to 30 means 20 columns, 10 through 29.
    m_pDevice->GetClipBox(&m_nX0, &m_nY0, &m_nX1, &m_nY1);
    return PDF_OK;
}

int CPdfXObjectTransparencyGroup::ReadGroup(CPdfDictionary* pDictionary)
{
    // Only soft-mask groups get here without /Group (real files omit it there).
    if (!pDictionary->Find("Group"))
        return PDF_OK;
    CPdfIndirectObject resolver(GetExecutor()->GetDocument());
    CPdfObject* pValue = nullptr;
    int status = pDictionary->GetResolvedValue("Group", &resolver, &pValue);
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    // An entry that is present but is not a dictionary fails the form, unlike a missing one.
    if (status != PDF_OK || !pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfDictionary* pGroup = static_cast<CPdfDictionary*>(pValue);
    CPdfIndirectObject flagResolver(GetExecutor()->GetDocument());
    unsigned char b = 0;
    // A flag that is missing or not a boolean keeps the member's initial value.
    if (pGroup->GetBoolean("I", &b, &flagResolver) == PDF_OK)
        m_bIsolated = b != 0;
    b = 0;
    if (pGroup->GetBoolean("K", &b, &flagResolver) == PDF_OK)
        m_bKnockout = b != 0;
    CPdfObject* pSpace = pGroup->Find("CS");
    if (!pSpace)
        return PDF_OK;
    // Named colour spaces are looked up in the form's resources, so SetResources must have run
    // before.
    return CPdfColorSpace::Create(GetExecutor()->GetDocument(), GetExecutor()->GetResources(),
                                  &GetExecutor()->GetPatternMatrix(), pSpace, &m_pColorSpace);
}

// Copies colour with alpha 0, so 0xFF336699 becomes 0x00336699: the backdrop's colour is there but
// the pixel counts as unpainted. Pixels outside the source stay 0; with x = -2, columns 0 and 1
// are skipped and column 2 reads source column 0.
void CPdfXObjectTransparencyGroup::CopyBackdrop(const CPdfRasterDevice* pSource, int x, int y)
{
    const CPdfBitmap* pFrom = pSource->m_pBitmap;
    for (int r = 0; r < m_bitmap.height; ++r) {
        const int sy = y + r;
        if (sy < 0 || sy >= pFrom->height)
            continue;
        for (int c = 0; c < m_bitmap.width; ++c) {
            const int sx = x + c;
            if (sx >= 0 && sx < pFrom->width)
                m_bitmap.pixels[size_t(r) * m_bitmap.width + c] = pFrom->pixels[size_t(sy) * pFrom->width + sx] & 0xFFFFFFu;
        }
    }
}

int CPdfXObjectTransparencyGroup::MakeGroupDevice()
{
    const int w = m_nX1 - m_nX0, h = m_nY1 - m_nY0;
    // Widened before multiplying, since 70000 by 70000 already passes 32 bits. Init has made sure
    // both sides are positive.
    const uint64_t nPixels = uint64_t(w) * uint64_t(h);
    CPdfDocument* pDocument = GetExecutor()->GetDocument();
    // Beyond the render's private-buffer limit the group is skipped (and the page incomplete).
    if (!GetExecutor()->GetRenderScope()->ReservePixelBuffer(nPixels * 4, pDocument ? pDocument->GetMemoryBudget() : 0))
        return PDF_ERR_OVERFLOW;
    // Recorded only once the reservation succeeded, so EndGroupDevice returns exactly what was
    // taken: 20000 bytes for 100 by 50 pixels.
    m_nReserved = nPixels * 4;
    m_bitmap.pixels = static_cast<uint32_t*>(calloc(size_t(nPixels), sizeof(uint32_t)));
    if (!m_bitmap.pixels)
        return PDF_ERR_NO_MEMORY;
    m_bitmap.width = w;
    m_bitmap.height = h;
    m_pGroupDevice = new (std::nothrow) CPdfRasterDevice(&m_bitmap, nullptr);
    return m_pGroupDevice ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfXObjectTransparencyGroup::StartGroup()
{
    const size_t nPixels = size_t(m_bitmap.width) * size_t(m_bitmap.height);
    // Inside a knockout group, or one collecting shape, this group's shape is needed too.
    if ((m_pDevice->m_bKnockout || m_pDevice->m_pShape) &&
        !(m_pShape = static_cast<unsigned char*>(calloc(nPixels, 1))))
        return PDF_ERR_NO_MEMORY;
    CPdfRasterDevice* pBackdrop = nullptr;
    int bx = 0, by = 0;
    uint32_t nBackdropColor = 0;
    // An isolated group starts from the zeroed bitmap and has no backdrop.
    if (!m_bIsolated) {
        if (!m_pDevice->m_bKnockout) {
            // In an ordinary parent the backdrop is what has been drawn there so far, read from
            // this group's corner.
            pBackdrop = m_pDevice;
            bx = m_nX0;
            by = m_nY0;
            CopyBackdrop(pBackdrop, bx, by);
        } else if (m_pDevice->m_pBackdropDevice) {
            // In a knockout parent, elements must not see their earlier siblings, so the parent's
            // own backdrop is used. The offsets add up: column 5 of a parent that starts at column
            // 100 of its backdrop is column 105.
            pBackdrop = m_pDevice->m_pBackdropDevice;
            bx = m_nX0 + m_pDevice->m_nBackdropX;
            by = m_nY0 + m_pDevice->m_nBackdropY;
            CopyBackdrop(pBackdrop, bx, by);
        } else if (m_pDevice->m_nBackdropColor) {
            // The parent's backdrop is a plain colour here, so there is no bitmap to copy from and
            // each pixel gets that colour with alpha 0.
            nBackdropColor = m_pDevice->m_nBackdropColor;
            for (size_t i = 0; i < nPixels; ++i)
                m_bitmap.pixels[i] = nBackdropColor & 0xFFFFFFu;
        }
    }
    int status = m_pGroupDevice->BeginGroup(m_pDevice->m_pState, m_nX0, m_nY0, nBackdropColor, pBackdrop, bx, by,
                                            m_bKnockout, m_pShape);
    if (status != PDF_OK)
        return status;
    // The content draws unblended into the group; blending happens when it is composited.
    CPdfGraphicsState* pState = m_pGroupDevice->m_pState;
    pState->SetBlendMode("Normal");
    pState->m_nFillAlpha = pState->m_nStrokeAlpha = 255;
    return PDF_OK;
}

// Compositing comes before RestoreDevice, while the form's state is still the outer device's
// current one. A failure there is returned only after the buffers are freed and the state is
// restored.
int CPdfXObjectTransparencyGroup::OnEnd()
{
    int status = PDF_OK;
    if (m_pGroupDevice) {
        status = m_pDevice->CompositeGroup(m_nX0, m_nY0, m_pGroupDevice);
        EndGroupDevice();
    }
    RestoreDevice();
    return status;
}
