#ifndef VELLUM_SIGNATURES_PDFSIGNATUREINDIRECTOBJECT_H
#define VELLUM_SIGNATURES_PDFSIGNATUREINDIRECTOBJECT_H

#include "core/PdfIndirectObject.h"

// An indirect object whose dictionaries and arrays load through the signature loaders, so
// that signature /Contents and reference /DigestValue strings stay as stored. Modes:
// signature dictionary (true, false), reference dictionary (false, true), plain (false, false),
// which still keeps the /Contents of a signature dictionary under /V or /UR3.
class CPdfSignatureIndirectObject : public CPdfIndirectObject {
public:
    CPdfSignatureIndirectObject(IPdfObjectSource* pDocument, bool bSignature, bool bReference);

protected:
    CPdfObjectLoader* CreateLoader(bool bArray) override;

private:
    bool m_bSignature;
    bool m_bReference;
};

#endif
