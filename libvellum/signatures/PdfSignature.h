#ifndef VELLUM_SIGNATURES_PDFSIGNATURE_H
#define VELLUM_SIGNATURES_PDFSIGNATURE_H

#include "core/PdfDateTime.h"
#include "core/PdfRefHandler.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"
#include "signatures/PdfModificationDetector.h"
#include "signatures/PdfModificationMask.h"
#include "signatures/PdfSignatureFlags.h"

#include <stdint.h>

class CPdfCancellationSignal;
class CPdfDictionary;
class CPdfObject;
class CPdfDocument;
class CPdfDocumentSecurityStore;
class CPdfRevision;
class CPdfSignatureCache;
class CPdfSignatureFormField;
class CPdfSignatureReference;
class CPdfSignatureValue;

enum PdfSignatureStatus : int {
    PDF_SIGSTATUS_NOT_VERIFIED = 0,
    PDF_SIGSTATUS_UNSIGNED = 1,
    PDF_SIGSTATUS_VALID = 2,
    PDF_SIGSTATUS_INVALID = 3,
};

// The outcome of the check for changes made after the signed revision.
enum PdfSignatureMDStatus : int {
    PDF_SIGMD_NOT_CHECKED = 0,
    PDF_SIGMD_OK = 1,
    PDF_SIGMD_NOT_PERMITTED = 2,
    PDF_SIGMD_ERROR = 3,
    PDF_SIGMD_TRUNCATED = 4,
};

// One signature of an open document: what its signature dictionary says, and the state of its
// last verification. A signature whose dictionary cannot be used stays, invalid, with the
// error that made it so; no verification changes that.
class CPdfSignature : public CPdfRefHandler {
public:
    // Number 0: a direct dictionary, or no field (signatures of /Perms).
    CPdfSignature(CPdfDocument* pDocument, int nDictionaryNumber, int nDictionaryGeneration, int nFieldNumber,
                  int nFieldGeneration);

    // A new signature of the loaded value added to the cache. A value that is no dictionary, or
    // a dictionary that does not load, gives an invalid signature (traced); only -1000 (and the
    // cache's error) fail, and then *ppSignature is null.
    static int Create(CPdfDocument* pDocument, CPdfSignatureCache* pCache, CPdfObject* pValue,
                      int nDictionaryNumber, int nDictionaryGeneration, int nFieldNumber, int nFieldGeneration,
                      CPdfSignature** ppSignature);

    // Reads the dictionary (null: unsigned). On an error the signature is invalid and keeps it.
    int Load(CPdfDictionary* pDictionary);
    // The AND of the references' masks; every bit when unsigned or without references.
    PdfModificationMask GetPermissions() const;
    bool IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const;
    // Verifies once (again with bForce): the byte ranges, the value over them, the signer's
    // chain and time stamp, and the changes since the signed revision. 0 when it ran, whatever
    // the outcome; -984 cancelled.
    int Verify(CPdfSignatureCache* pCache, bool bForce, CPdfCancellationSignal* pCancel);
    int CheckModifications(CPdfCancellationSignal* pCancel);
    // Back to not verified (an unloadable signature stays invalid).
    void ResetVerification();
    // Closes the signed revision and its DSS; the statuses stay.
    void ReleaseVerification();
    // The document as it was signed: its file up to the signed size.
    int OpenSignedRevision();
    CPdfDocument* GetSignedRevision() const;
    // The DSS of the signed revision (owned by the signature).
    int GetRevisionDSS(CPdfDocumentSecurityStore** ppStore);
    // The document is closing: the signature outlives it only for the Java side's reads.
    void Detach() { m_pDocument = nullptr; }

    CPdfDocument* GetDocument() const { return m_pDocument; }
    int GetDictionaryNumber() const { return m_nDictionaryNumber; }
    int GetDictionaryGeneration() const { return m_nDictionaryGeneration; }
    int GetFieldNumber() const { return m_nFieldNumber; }
    int GetFieldGeneration() const { return m_nFieldGeneration; }
    int GetType() const { return m_nType; }
    int GetSubFilter() const { return m_nSubFilter; }
    unsigned GetByteRangeCount() const { return m_byteRange.Size(); }
    int GetByteRange(unsigned nIndex) const { return m_byteRange[nIndex]; }
    unsigned GetReferenceCount() const { return m_references.Size(); }
    CPdfSignatureReference* GetReference(unsigned nIndex) const { return m_references[nIndex]; }
    uint32_t GetSignedSize() const { return m_nSignedSize; }
    int GetStatus() const { return m_nStatus; }
    // Why the dictionary could not be used; 0 when it loaded.
    int GetLoadError() const { return m_nLoadError; }
    const CPdfStringBuffer& GetSignerName() const { return m_signerName; }
    const CPdfStringBuffer& GetContactInfo() const { return m_contactInfo; }
    const CPdfDateTime& GetSigningTime() const { return m_signingTime; }
    const CPdfStringBuffer& GetLocation() const { return m_location; }
    const CPdfStringBuffer& GetReason() const { return m_reason; }
    CPdfSignatureValue* GetValue() const { return m_pValue; }
    int GetMDStatus() const { return m_nMDStatus; }
    const CPdfModificationDetector& GetDetector() const { return m_detector; }
    // The field that shows the signature, or null; set and cleared by that field.
    CPdfSignatureFormField* GetField() const { return m_pField; }
    void SetField(CPdfSignatureFormField* pField) { m_pField = pField; }

protected:
    ~CPdfSignature() override;

private:
    // Invalid for good, with the error; returns it.
    int MarkUnloadable(int nError);
    int LoadDictionary(CPdfDictionary* pDictionary);
    void LoadTexts(CPdfDictionary* pDictionary);
    int LoadReferences(CPdfDictionary* pDictionary);
    int AddReference(CPdfSignatureReference* pReference);
    int LoadContents(CPdfDictionary* pDictionary);
    int LoadByteRange(CPdfDictionary* pDictionary);
    // Whether /ByteRange is [0 a b c] around exactly the stored /Contents: "<" at a, ">" at
    // b - 1 and the hex digits between decoding to it. -984 cancelled, else 0.
    int CheckByteRange(bool* pbSound);
    // Finishes a verification with status 3 unless the value, the chain and the time stamp hold.
    void JudgeValue();

    CPdfDocument* m_pDocument;
    CPdfRevision* m_pRevision = nullptr;
    CPdfDocumentSecurityStore* m_pRevisionDSS = nullptr;
    int m_nDictionaryNumber;
    int m_nDictionaryGeneration;
    int m_nFieldNumber;
    int m_nFieldGeneration;
    int m_nType = 0;
    int m_nSubFilter = 0;
    CPdfVector<int, 10> m_byteRange;
    CPdfVector<CPdfSignatureReference*, 10> m_references;
    uint32_t m_nSignedSize = 0;
    int m_nStatus = PDF_SIGSTATUS_NOT_VERIFIED;
    int m_nLoadError = 0;
    // Loaded without a dictionary.
    bool m_bUnsigned = false;
    CPdfStringBuffer m_signerName;
    CPdfStringBuffer m_contactInfo;
    CPdfDateTime m_signingTime;
    CPdfStringBuffer m_location;
    CPdfStringBuffer m_reason;
    // /Contents as stored, which the byte ranges' gap must hold.
    CPdfVector<unsigned char, 1024> m_contents;
    CPdfSignatureValue* m_pValue = nullptr;
    int m_nMDStatus = PDF_SIGMD_NOT_CHECKED;
    CPdfModificationDetector m_detector;
    CPdfSignatureFormField* m_pField = nullptr;
};

// Not verified wins, then invalid; unsigned is neutral.
int CombineSignatureStatus(int a, int b);

#endif
