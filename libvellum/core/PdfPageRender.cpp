/*
 * Draws a page's content streams and annotations, or one annotation alone, through a raster device
 * into a bitmap, a text sink or both. For a whole page LoadContent prepares the device and Render
 * runs the content first and the annotations after it, so that annotations lie on top. The streams
 * of /Contents feed one executor, so that what one stream leaves open goes on in the next. The
 * methods for a single annotation fill the bitmap, hold the document lock while they draw and
 * flush the sink after unlocking. Many errors pass through Offer, whose result decides whether the
 * rendering goes on.
 */
#include "annotations/PdfAnnotation.h"
#include "annotations/PdfVariableText.h"
#include "annotations/PdfWidgetAnnotation.h"
#include "annotations/PdfWidgetScrollableContent.h"
#include "core/PdfContentStream.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "core/PdfPageTree.h"
#include "fonts/PdfTextBuilder.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfRenderBudget.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>

#include <algorithm>

int CPdfPage::LoadContent(const CPdfMatrix& matrix, CPdfBitmap* pBitmap, CPdfTextBuilder* pTextSink, unsigned nFlags)
{
    // The bitmap and the sink are handed to the device, and nothing is drawn unless Begin accepts
    // them with the matrix.
    CPdfRasterDevice device(pBitmap, pTextSink);
    int status = device.Begin(matrix);
    return status != PDF_OK ? status : Render(&device, nFlags);
}

namespace {

// Sets every pixel to nColor; a missing or empty bitmap is left alone, which lets callers that
// only want text pass none. The pixels are taken as one block of width times height, without
// padding between rows.
void FillBitmap(CPdfBitmap* pBitmap, uint32_t nColor)
{
    if (!pBitmap || !pBitmap->pixels || pBitmap->width <= 0 || pBitmap->height <= 0)
        return;
    // Both factors are widened before the product: 50000 by 50000 is 2500000000 pixels, more than
    // an int holds.
    const size_t nCount = static_cast<size_t>(pBitmap->width) * static_cast<size_t>(pBitmap->height);
    std::fill(pBitmap->pixels, pBitmap->pixels + nCount, nColor);
}

// The laid-out runs of the variable text become the sink's source ranges, so that the lines
// captured from its appearance keep the runs' writing directions.
int SetVariableTextRanges(const CPdfVariableText* pText, CPdfTextBuilder* pTextSink)
{
    const CPdfVariableText::CRuns& runs = pText->GetRuns();
    CPdfVariableTextLineTable table;
    // Each run gives one table entry, empty runs too, so entry i belongs to run i. Negative
    // lengths and line numbers become 0, since the table's fields are unsigned.
    for (unsigned i = 0; i < runs.Size(); ++i) {
        const CPdfVariableText::SRun& run = runs[i];
        const CPdfVariableTextLine line = {run.nBytes > 0 ? static_cast<unsigned>(run.nBytes) : 0,
                                           run.nLine > 0 ? static_cast<unsigned>(run.nLine) : 0, run.fWidth,
                                           run.bRightToLeft, run.bRightToLeftParagraph};
        if (table.Append(line) != PDF_OK)
            return PDF_ERR_NO_MEMORY;
    }
    return pTextSink->SetSourceRanges(table);
}

}  // namespace

// Draws one annotation in the appearance mode nMode (0 to 2) on a bitmap cleared to 0. Bad
// arguments are refused before the device is set up, so the bitmap is untouched then.
int CPdfPage::LoadAnnotationContent(CPdfAnnotation* pAnnotation, const CPdfMatrix& matrix, CPdfBitmap* pBitmap,
                                    int nMode, CPdfTextBuilder* pTextSink)
{
    if (!pAnnotation || nMode < 0 || nMode > 2)
        return PDF_ERR_WRONG_TYPE;
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    CPdfRasterDevice device(pBitmap, pTextSink);
    int status = device.Begin(matrix);
    if (status != PDF_OK)
        return status;
    FillBitmap(pBitmap, 0);
    CPdfRenderScope scope;
    // From here to Unlock there is no return: a failure is carried in status past the steps it
    // must skip, so that the lock is given back on each path.
    status = m_pDocument->Lock();
    if (status != PDF_OK)
        return status;
    // Only the annotation being edited shows the text its layout holds now.
    CPdfVariableText* pText = pTextSink && pAnnotation->m_bEditing ? pAnnotation->GetVariableText() : nullptr;
    // The ranges must be in the sink before DrawAppearance sends it text.
    if (pText)
        status = SetVariableTextRanges(pText, pTextSink);
    if (status == PDF_OK)
        status = pAnnotation->DrawAppearance(&device, nMode, m_nRotation);
    m_pDocument->Unlock();
    if (status == PDF_OK && device.m_nIncomplete)
        status = Offer(PDF_ERR_NOT_IMPLEMENTED);
    // The sink still holds the last run after drawing; without this flush its text would be
    // missing.
    if (status == PDF_OK && pTextSink)
        status = pTextSink->FlushRun();
    return status;
}

// Draws the scrollable content of a widget over a bitmap filled with nFill. With pOrigin null the
// first corner of the crop box serves as the origin, and a page without a usable crop box fails
// before the bitmap is touched.
int CPdfPage::LoadWidgetScrollableContent(CPdfAnnotation* pAnnotation, const CPdfMatrix& matrix, CPdfBitmap* pBitmap,
                                          uint32_t nFill, const CPdfPoint* pOrigin, CPdfTextBuilder* pTextSink)
{
    if (!pAnnotation || pAnnotation->GetType() != PDF_ANNOT_WIDGET)
        return PDF_ERR_WRONG_TYPE;
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    CPdfPoint origin = {0, 0};
    if (pOrigin) {
        origin = *pOrigin;
    } else {
        float x2 = 0, y2 = 0;
        int status = GetCropBox(&origin.x, &origin.y, &x2, &y2);
        if (status != PDF_OK)
            return status;
    }
    CPdfRasterDevice device(pBitmap, pTextSink);
    int status = device.Begin(matrix);
    if (status != PDF_OK)
        return status;
    FillBitmap(pBitmap, nFill);
    CPdfRenderScope scope;
    if ((status = m_pDocument->Lock()) != PDF_OK)
        return status;
    // The widget makes its content at its first synchronisation, under this lock. The sink
    // takes the runs of the text drawn here: a combo box's option list, not its value.
    CPdfWidgetScrollableContent* pContent = static_cast<CPdfWidgetAnnotation*>(pAnnotation)->GetScrollableContent();
    CPdfVariableText* pText = pContent && pTextSink ? pContent->GetVariableText() : nullptr;
    // A widget without scrollable content is reported as the wrong type, but only after the bitmap
    // was filled. The status is kept, not returned, because the lock is still held.
    if (!pContent)
        status = PDF_ERR_WRONG_TYPE;
    if (pText)
        status = SetVariableTextRanges(pText, pTextSink);
    if (status == PDF_OK)
        status = pContent->Draw(&device, origin);
    m_pDocument->Unlock();
    // Incomplete drawing is returned directly here, not through Offer as for other annotations, so
    // the caller sees it in each case.
    if (status == PDF_OK && device.m_nIncomplete)
        return PDF_ERR_NOT_IMPLEMENTED;
    if (status == PDF_OK && pTextSink)
        status = pTextSink->FlushRun();
    return status;
}

// Runs the parts that nFlags asks for on a device whose Begin has succeeded; a device without a
// state gives PDF_ERR_BUSY. The annotations are not reached when the content returns an error.
int CPdfPage::Render(CPdfRasterDevice* pDevice, unsigned nFlags)
{
    if (!pDevice->m_pState)
        return PDF_ERR_BUSY;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // With an empty clip nothing could be painted, but a text sink still wants the text that lies
    // outside it.
    if (!pDevice->GetClipBox(&x0, &y0, &x1, &y1) && !pDevice->m_pTextSink)
        return PDF_OK;
    if (nFlags & kRenderClear)
        FillBitmap(pDevice->m_pBitmap, 0);
    // Every nested run below (forms, patterns, appearances) shares this rendering's budget.
    CPdfRenderScope scope;
    if (nFlags & kRenderContent) {
        int status = RenderContent(pDevice);
        if (status != PDF_OK)
            return status;
    }
    return (nFlags & kRenderAnnotations) ? RenderAnnotations(pDevice) : PDF_OK;
}

// Runs the page's content between BeginContent and EndContent; once BeginContent has succeeded,
// each way out must pass EndContent.
int CPdfPage::RenderContent(CPdfRasterDevice* pDevice)
{
    int status = pDevice->BeginContent();
    if (status != PDF_OK)
        return status;
    CPdfDictionaryHolder page;
    CPdfDictionaryHolder resources;
    status = LoadPageDictionary(page.Out());
    if (status == PDF_OK)
        status = GetResources(resources.Out());
    if (status != PDF_OK) {
        pDevice->EndContent();
        return status;
    }
    {
        // The inner block ends the executor before the sink is flushed, the incomplete flag is
        // read and EndContent is called.
        CPdfOperatorExecutor executor(m_pDocument, pDevice);
        executor.SetResources(resources.Get());
        status = Offer(RunContents(&executor, page.Get()));
    }
    // With a text sink the last run still waits in the builder; the text is what was asked for.
    if (status == PDF_OK && pDevice->m_pTextSink)
        status = Offer(pDevice->m_pTextSink->FlushRun());
    else if (status == PDF_OK && pDevice->m_nIncomplete)
        status = Offer(PDF_ERR_NOT_IMPLEMENTED);
    pDevice->EndContent();
    return status;
}

int CPdfPage::RunContents(CPdfOperatorExecutor* pExecutor, CPdfDictionary* pPage)
{
    // A page without /Contents is an empty page, not an error, and so is one whose /Contents is
    // neither an array nor a reference.
    CPdfObject* pContents = pPage->Find("Contents");
    if (!pContents)
        return PDF_OK;
    if (pContents->GetType() == PDF_TYPE_ARRAY)
        return RunContentArray(pExecutor, static_cast<CPdfArray*>(pContents));
    if (pContents->GetType() != PDF_TYPE_REFERENCE)
        return PDF_OK;
    int nNumber = 0, nGeneration = 0;
    static_cast<CPdfSimpleObject*>(pContents)->GetReference(&nNumber, &nGeneration);
    bool bFinal = false, bStream = false;
    // The reference is first tried as a single stream, which is then also the last one. Only if no
    // stream dictionary came out of it is the object loaded again as an array; a real stream that
    // failed keeps its own error.
    int status = RunContentStream(pExecutor, nNumber, nGeneration, true, &bFinal, &bStream);
    if (status != PDF_OK && !bStream) {
        // A reference to an array of streams.
        CPdfIndirectObject object(m_pDocument);
        status = m_pDocument->LoadObject(nNumber, nGeneration, &object);
        if (status != PDF_OK)
            return status;
        CPdfObject* pValue = object.GetObject();
        if (!pValue || pValue->GetType() != PDF_TYPE_ARRAY)
            return PDF_ERR_INVALID;
        return RunContentArray(pExecutor, static_cast<CPdfArray*>(pValue));
    }
    return status;
}

int CPdfPage::RunContentStream(CPdfOperatorExecutor* pExecutor, int nNumber, int nGeneration, bool bLast,
                               bool* pFinal, bool* pStream)
{
    // bLast tells the stream that no data follows it. The results are read even after a failed
    // load, since the callers need them to choose what to do next.
    CPdfContentStream stream(m_pDocument, pExecutor, bLast);
    int status = m_pDocument->LoadObject(nNumber, nGeneration, &stream);
    *pFinal = stream.Finished();
    *pStream = stream.GetDictionary() != nullptr;
    return status;
}

// Runs the elements in order on one executor. An element that is not a reference or does not load
// is put to Offer, and the later ones still run if that gives PDF_OK.
int CPdfPage::RunContentArray(CPdfOperatorExecutor* pExecutor, CPdfArray* pContents)
{
    bool bFinal = false;
    unsigned nLeft = pContents->Size();
    for (CPdfArray::Node* node = pContents->Head(); node; node = node->next) {
        // Counted down before the element runs, so three elements see 2, 1 and 0, and only the
        // last one is run as the final stream.
        --nLeft;
        int nNumber = 0, nGeneration = 0;
        int status = PDF_ERR_WRONG_TYPE;
        if (node->value && node->value->GetType() == PDF_TYPE_REFERENCE)
            status = static_cast<CPdfSimpleObject*>(node->value)->GetReference(&nNumber, &nGeneration);
        if (status == PDF_OK) {
            bool bStream = false;
            status = RunContentStream(pExecutor, nNumber, nGeneration, nLeft == 0, &bFinal, &bStream);
        }
        status = Offer(status);
        if (status != PDF_OK)
            return status;
    }
    // A last element that did not load still ends the content: what the earlier streams left
    // open (an operator name, an array) is completed or reported.
    if (bFinal)
        return PDF_OK;
    // One space is enough: it ends a pending token and adds no operator of its own, while the true
    // argument marks the end of the data. An empty array comes here too.
    static const unsigned char kSpace = ' ';
    return pExecutor->ProcessData(&kSpace, 1, true);
}

// Draws the annotations in index order until GetAnnotation gives null. The lock is taken anew for
// each one and released before Offer, so it is not held over the whole list.
int CPdfPage::RenderAnnotations(CPdfRasterDevice* pDevice)
{
    int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    pDevice->GetClipBox(&cx0, &cy0, &cx1, &cy1);
    for (unsigned i = 0;; ++i) {
        int status = m_pDocument->Lock();
        if (status != PDF_OK)
            return status;
        CPdfAnnotation* pAnnotation = GetAnnotation(i);
        if (!pAnnotation) {
            m_pDocument->Unlock();
            return PDF_OK;
        }
        bool bDraw = !pAnnotation->m_bEditing &&
                     !(pAnnotation->GetFlags() & (PDF_ANNOT_FLAG_HIDDEN | PDF_ANNOT_FLAG_NOVIEW));
        // The test against the clip only saves painting, so it is left out for a text sink, which
        // also gets annotations outside the clip.
        if (bDraw && !pDevice->m_pTextSink) {
            CPdfPoint ll, ur;
            pAnnotation->GetBoundingBox(m_nRotation, &ll, &ur);
            const CPdfMatrix& m = pDevice->m_pState->m_CTM;
            // All four corners are transformed, because under a rotating matrix two opposite
            // corners no longer bound the box.
            const CPdfPoint corners[4] = {m.Transform(ll), m.Transform({ur.x, ll.y}), m.Transform(ur),
                                          m.Transform({ll.x, ur.y})};
            float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
            for (const CPdfPoint& p : corners) {
                minX = fminf(minX, p.x);
                maxX = fmaxf(maxX, p.x);
                minY = fminf(minY, p.y);
                maxY = fmaxf(maxY, p.y);
            }
            // The box is widened to whole pixels, and the clip's upper edges are exclusive. A box
            // from 10.2 to 20.5 covers 10 to 21: a clip starting at 21 skips it, one starting at
            // 20 draws it.
            bDraw = !(cx0 >= ceilf(maxX) || floorf(minX) >= cx1 || cy0 >= ceilf(maxY) || floorf(minY) >= cy1);
        }
        if (bDraw) {
            status = pDevice->BeginContent();
            if (status == PDF_OK) {
                status = pAnnotation->DrawAppearance(pDevice, 0, m_nRotation);
                if (status == PDF_OK && pDevice->m_nIncomplete)
                    status = PDF_ERR_NOT_IMPLEMENTED;
                pDevice->EndContent();
            }
        }
        m_pDocument->Unlock();
        status = Offer(status);
        if (status != PDF_OK)
            return status;
    }
}
