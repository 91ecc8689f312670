/*
 * Feeds the current path to a crossing table as device-space edges, transforming each node by the
 * CTM and stopping at the first failure.
 */
#include "core/PdfErrors.h"
#include "raster/PdfCrossingTable.h"
#include "raster/PdfRasterDevice.h"

// Every subpath is closed for filling, whether or not the content closed it.
int CPdfRasterDevice::BuildCrossings(CPdfCrossingTable* pTable) const
{
    const CPdfMatrix& m = m_pState->m_CTM;
    CPdfPoint start = {0, 0}, current = {0, 0};
    int status = PDF_OK;
    for (const CPdfPathNode* pNode = m_pFirstNode; pNode && status == PDF_OK; pNode = pNode->pNext) {
        CPdfPoint p = PdfTransform(m, pNode->x, pNode->y);
        switch (pNode->nKind) {
        case CPdfPathNode::kMoveTo:
            // Closes the previous subpath while current and start still describe it, so this must
            // come before start is replaced.
            if (pNode != m_pFirstNode)
                status = pTable->AddLine(current, start);
            start = p;
            break;
        case CPdfPathNode::kLineTo:
            status = pTable->AddLine(current, p);
            break;
        default: {
            const CPdfPoint curve[4] = {current, PdfTransform(m, pNode->c1x, pNode->c1y),
                                        PdfTransform(m, pNode->c2x, pNode->c2y), p};
            status = pTable->AddCurve(curve);
            break;
        }
        }
        current = p;
    }
    // No move follows the last subpath, so it is closed here; if it already ended at its start,
    // the added line has zero length.
    if (status == PDF_OK && m_pFirstNode)
        status = pTable->AddLine(current, start);
    return status;
}
