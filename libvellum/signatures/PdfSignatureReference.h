#ifndef VELLUM_SIGNATURES_PDFSIGNATUREREFERENCE_H
#define VELLUM_SIGNATURES_PDFSIGNATUREREFERENCE_H

#include "core/PdfRefHandler.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"
#include "signatures/PdfModificationDetector.h"
#include "signatures/PdfModificationMask.h"

class CPdfCancellationSignal;
class CPdfDictionary;
class CPdfDocument;

enum PdfReferenceType : int {
    PDF_REFERENCE_PLAIN = 0,
    PDF_REFERENCE_DOCMDP = 1,
    PDF_REFERENCE_FIELDMDP = 2,
    PDF_REFERENCE_UR = 3,
};

enum PdfFieldLockAction : int {
    PDF_FIELD_LOCK_NONE = 0,
    PDF_FIELD_LOCK_ALL = 1,
    PDF_FIELD_LOCK_INCLUDE = 2,
    PDF_FIELD_LOCK_EXCLUDE = 3,
};

// One signature reference dictionary: the transform method's mask of permitted later
// modifications, and the detector that checks a document against it. The plain reference
// (no dictionary) permits everything.
class CPdfSignatureReference : public CPdfRefHandler {
public:
    // By /TransformMethod (DocMDP, FieldMDP, UR, UR3; -999 for another name, its look-up error
    // when absent), or a plain reference without a dictionary; then Load. The reference is
    // handed out whenever it was made, also when Load fails, and the caller releases it.
    static int Create(CPdfDocument* pDocument, CPdfDictionary* pDictionary, CPdfSignatureReference** ppReference);
    // The class of the type (0 to 3, -999 otherwise), loaded without a dictionary.
    static int CreateByType(CPdfDocument* pDocument, int nType, CPdfSignatureReference** ppReference);

    // The type's default mask, then what the dictionary (null allowed) says; -989 when its /V
    // names a newer transform version than the one supported.
    virtual int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary);
    virtual int GetType() const { return m_nType; }
    virtual PdfModificationMask GetPermissions() const { return m_nPermissions; }
    // Whether the signature locks the field of the fully qualified name.
    virtual bool IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const;
    // Checks the current document against the signed revision; the results stay in the
    // detector until the next check.
    virtual int DetectModifications(CPdfDocument* pSigned, CPdfDocument* pCurrent, CPdfCancellationSignal* pCancel);

    CPdfDocument* GetDocument() const { return m_pDocument; }
    // The object /Data names; number 0 when none.
    int GetDataNumber() const { return m_nDataNumber; }
    int GetDataGeneration() const { return m_nDataGeneration; }
    CPdfModificationDetector& GetDetector() { return m_detector; }
    const CPdfModificationDetector& GetDetector() const { return m_detector; }

protected:
    CPdfSignatureReference(int nType, const char* supportedVersion);
    ~CPdfSignatureReference() override = default;

    // /P of /TransformParams: the level 1 mask first, then 1 to 3 set the level and its mask;
    // any other integer -999. Nothing happens without a /P integer.
    int LoadLevel(CPdfDictionary* pDictionary, int* pLevel);

    int m_nType;
    const char* m_supportedVersion;
    CPdfDocument* m_pDocument = nullptr;
    PdfModificationMask m_nPermissions = kPdfFullModificationMask;
    int m_nDataNumber = 0;
    int m_nDataGeneration = 0;
    CPdfModificationDetector m_detector;
};

class CPdfDocMDPSignatureReference : public CPdfSignatureReference {
public:
    CPdfDocMDPSignatureReference() : CPdfSignatureReference(PDF_REFERENCE_DOCMDP, "1.2") {}
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary) override;
    int GetLevel() const { return m_nLevel; }

private:
    int m_nLevel = 2;
};

class CPdfFieldMDPSignatureReference : public CPdfSignatureReference {
public:
    CPdfFieldMDPSignatureReference() : CPdfSignatureReference(PDF_REFERENCE_FIELDMDP, "1.2") {}
    ~CPdfFieldMDPSignatureReference() override;
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary) override;
    bool IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const override;

    int GetLevel() const { return m_nLevel; }
    int GetAction() const { return m_nAction; }
    // The locked names in ascending order, a name given twice listed twice.
    unsigned GetFieldCount() const { return m_fields.Size(); }
    const CPdfStringBuffer& GetField(unsigned nIndex) const { return *m_fields[nIndex]; }

private:
    // /Action and /Fields; the first problem becomes *pPending.
    int LoadAction(CPdfDictionary* pParams, int* pPending);
    int AddField(const CPdfStringBuffer& name);
    void ClearFields();

    int m_nLevel = 3;
    int m_nAction = PDF_FIELD_LOCK_NONE;
    CPdfVector<CPdfStringBuffer*, 10> m_fields;
};

class CPdfURSignatureReference : public CPdfSignatureReference {
public:
    CPdfURSignatureReference() : CPdfSignatureReference(PDF_REFERENCE_UR, "2.2") {}
};

#endif
