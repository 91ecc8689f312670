#ifndef VELLUM_ANNOTATIONS_PDFSIGNATUREFORMFIELD_H
#define VELLUM_ANNOTATIONS_PDFSIGNATUREFORMFIELD_H

#include "annotations/PdfFormField.h"

class CPdfSignature;
class CPdfSignatureSeed;

// A signature field (/FT /Sig): its signature (shared with the document's signature cache) and
// its seed value and lock dictionaries. It permits and locks what its signature does.
class CPdfSignatureFormField : public CPdfFormField {
public:
    CPdfSignatureFormField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent);

    uint64_t GetPermissions() const override;
    bool IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const override;
    void Clear() override;

    // Null for an unsigned field.
    CPdfSignature* GetSignature() const { return m_pSignature; }
    // Null without /SV and /Lock.
    CPdfSignatureSeed* GetSeed() const { return m_pSeed; }

protected:
    ~CPdfSignatureFormField() override;
    int OnLoad(CPdfDictionary* pDictionary) override;

private:
    int LoadSignature(CPdfDictionary* pDictionary);
    int LoadSeed(CPdfDictionary* pDictionary);
    void ReleaseSignature();

    CPdfSignature* m_pSignature = nullptr;
    CPdfSignatureSeed* m_pSeed = nullptr;
};

#endif
