#ifndef VELLUM_GRAPHICS_PDFXOBJECTTGSMASKSTREAM_H
#define VELLUM_GRAPHICS_PDFXOBJECTTGSMASKSTREAM_H

#include "graphics/PdfSoftMask.h"
#include "graphics/PdfXObjectStream.h"

class CPdfArray;

// Reads the /G group of a soft-mask dictionary: reading it renders the group and makes it the
// soft mask of the device's current state.
class CPdfXObjectTGSMaskStream : public CPdfXObjectStream {
public:
    // pBackdrop (/BC, or null) is not owned and must outlive the stream.
    CPdfXObjectTGSMaskStream(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice, const CPdfSoftMask& mask,
                             CPdfArray* pBackdrop);

    // Reads object n g into a fresh stream: the load's failure, -999 when it is no stream.
    static int Load(int nNumber, int nGeneration, CPdfXObjectTGSMaskStream* pStream);

protected:
    int CreateHandler(CPdfDictionary* pDictionary, CDataHandler** ppHandler) override;

private:
    CPdfSoftMask m_mask;
    CPdfArray* m_pBackdrop;
};

#endif
