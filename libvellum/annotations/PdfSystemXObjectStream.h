#ifndef VELLUM_ANNOTATIONS_PDFSYSTEMXOBJECTSTREAM_H
#define VELLUM_ANNOTATIONS_PDFSYSTEMXOBJECTSTREAM_H

#include "graphics/PdfXObjectStream.h"

// An icon form drawn from the resource manager's object text: it belongs to no document, so
// nothing of it is decrypted or looked up in the file.
class CPdfSystemXObjectStream : public CPdfXObjectStream {
public:
    CPdfSystemXObjectStream(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice)
        : CPdfXObjectStream(pExecutor, pDevice)
    {
        m_pDocument = nullptr;
    }
    ~CPdfSystemXObjectStream() override = default;
};

#endif
