#ifndef VELLUM_SIGNATURES_PDFCOMPARELOADER_H
#define VELLUM_SIGNATURES_PDFCOMPARELOADER_H

#include "signatures/PdfModificationDetector.h"

class CPdfDocument;
class CPdfIndirectObject;
class CPdfIndirectObjectStream;
class CPdfObject;

// One side's value under comparison: a stored value as it is, or a reference loaded in that
// side's revision through the loader its context asks for. Plain values of context 0 may load
// without digesting stream data.
class CPdfCompareLoader {
public:
    CPdfCompareLoader() = default;
    ~CPdfCompareLoader();
    CPdfCompareLoader(const CPdfCompareLoader&) = delete;
    CPdfCompareLoader& operator=(const CPdfCompareLoader&) = delete;

    // A load failure is returned; a stored value that is no reference is taken as it is.
    int Load(CPdfDocument* pDocument, CPdfObject* pStored, int nContext, bool bDigest);
    CPdfObject* GetValue() const { return m_pValue; }
    // The object's id when the value was a reference, else 0 0.
    SPdfObjectId GetId() const { return m_id; }
    // The digesting loader when the value was a stream loaded with it, else null.
    CPdfIndirectObjectStream* GetStream() const { return m_pStream; }

private:
    CPdfIndirectObject* m_pLoader = nullptr;
    CPdfIndirectObjectStream* m_pStream = nullptr;
    CPdfObject* m_pValue = nullptr;
    SPdfObjectId m_id = {0, 0};
};

#endif
