#ifndef VELLUM_SIGNATURES_PDFPERMISSIONHANDLERS_H
#define VELLUM_SIGNATURES_PDFPERMISSIONHANDLERS_H

#include "core/PdfSerializable.h"
#include "signatures/PdfModificationMask.h"

class CPdfDictionary;
class CPdfDocument;
class CPdfSignature;

// The catalog's /Perms: the certification signature (/DocMDP) and the usage-rights signature
// (/UR3), the modifications they permit, and /Perms written again when a new certification is
// recorded. The signatures are shared with the document's signature cache.
class CPdfPermissionHandlers : public CPdfSerializable {
public:
    explicit CPdfPermissionHandlers(CPdfDocument* pDocument) : m_pDocument(pDocument) {}

    int Reload() override;
    // Writes /Perms when a certification was recorded; /UR3 stays as it was stored (a direct
    // dictionary becomes an object of its own, its /Contents in the clear).
    int Serialize() override;

    // The AND of both signatures' masks; every bit without them.
    PdfModificationMask GetPermissions() const;
    // Records the new certification signature dictionary; -999 when one is recorded already.
    int SetDocMDP(int nNumber, int nGeneration);

    CPdfSignature* GetDocMDPSignature() const { return m_pDocMDP; }
    CPdfSignature* GetUR3Signature() const { return m_pUR3; }
    int GetDocMDPNumber() const { return m_nDocMDPNumber; }

protected:
    ~CPdfPermissionHandlers() override { Clear(); }

private:
    void Clear();
    int LoadDocMDP(CPdfDictionary* pPerms);
    int LoadUR3(CPdfDictionary* pPerms);
    // The certification's dictionary loaded into a new signature of the cache.
    int LoadDocMDPSignature(int nNumber, int nGeneration);
    int WriteUR3(CPdfDictionary* pPerms);

    CPdfDocument* m_pDocument;
    int m_nPermsNumber = 0;
    int m_nPermsGeneration = 0;
    int m_nDocMDPNumber = 0;
    int m_nDocMDPGeneration = 0;
    CPdfSignature* m_pDocMDP = nullptr;
    // /UR3 as stored: a reference, or a direct dictionary (a copy).
    int m_nUR3Number = 0;
    int m_nUR3Generation = 0;
    CPdfDictionary* m_pUR3Dictionary = nullptr;
    CPdfSignature* m_pUR3 = nullptr;
};

#endif
