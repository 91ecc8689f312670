#ifndef VELLUM_ANNOTATIONS_PDFSIGNATUREFORMFIELD_H
#define VELLUM_ANNOTATIONS_PDFSIGNATUREFORMFIELD_H

#include "annotations/PdfFormField.h"

class CPdfCancellationSignal;
class CPdfFile;
class CPdfPrivateKey;
class CPdfSignature;
class CPdfSignatureSeed;
class CPdfSignatureSigner;
class CPdfSigningInfo;
class CPdfUpdate;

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

    // Signs the field into the empty output: the document with its pending edits and the new
    // signature, saved and patched. The open document keeps none of the signing changes; the
    // field shows the signature once the signed file is opened. The key may be null for a
    // document time stamp.
    int Sign(CPdfPrivateKey* pKey, CPdfSigningInfo* pSettings, CPdfFile* pOutput, CPdfCancellationSignal* pCancel);

protected:
    ~CPdfSignatureFormField() override;
    int OnLoad(CPdfDictionary* pDictionary) override;

private:
    int LoadSignature(CPdfDictionary* pDictionary);
    int LoadSeed(CPdfDictionary* pDictionary);
    void ReleaseSignature();
    // Sign's refusals, before anything changes.
    int CheckSignable(CPdfSigningInfo* pSettings, CPdfFile* pOutput) const;
    // Sign's changes and the save, inside the edit state Sign rolls back.
    int SignInState(CPdfUpdate* pUpdate, CPdfSignatureSigner* pSigner, CPdfSigningInfo* pSettings, CPdfFile* pOutput,
                    CPdfCancellationSignal* pCancel);
    int WriteSignatureObjects(CPdfUpdate* pUpdate, CPdfSignatureSigner* pSigner, uint32_t* pNumber,
                              uint32_t* pGeneration);

    CPdfSignature* m_pSignature = nullptr;
    CPdfSignatureSeed* m_pSeed = nullptr;
};

#endif
