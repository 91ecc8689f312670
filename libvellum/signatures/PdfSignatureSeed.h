#ifndef VELLUM_SIGNATURES_PDFSIGNATURESEED_H
#define VELLUM_SIGNATURES_PDFSIGNATURESEED_H

#include "core/PdfString.h"
#include "core/PdfVector.h"

class CPdfArray;
class CPdfCertificateSeed;
class CPdfDictionary;
class CPdfDocument;

// The seed value (/SV) and lock (/Lock) dictionaries of a signature field. The values are
// kept, not enforced; a malformed or too new seed keeps its load status, which signing checks.
class CPdfSignatureSeed {
public:
    // Bits of /SV /Ff: which constraints are required.
    enum : int {
        kRequireFilter = 0,
        kRequireSubFilter,
        kRequireV,
        kRequireReasons,
        kRequireLegalAttestation,
        kRequireAddRevInfo,
        kRequireDigestMethod,
        kRequiredCount
    };
    // The Filter, SubFilter and digest masks when the seed names none.
    static const int kAny = 0x7FFFFFFF;

    CPdfSignatureSeed() = default;
    CPdfSignatureSeed(const CPdfSignatureSeed&) = delete;
    CPdfSignatureSeed& operator=(const CPdfSignatureSeed&) = delete;
    virtual ~CPdfSignatureSeed();

    // Clears, then reads either dictionary (null allowed). -989 a required /V above 2, -999 a
    // /MDP /P outside 0-3 or a /Lock without /Action (or /Fields for Include and Exclude), read
    // errors of list elements, -1000. What was read before an error stays.
    int Load(CPdfDocument* pDocument, CPdfDictionary* pSeedValue, CPdfDictionary* pLock);
    // The result of the last Load.
    int GetLoadStatus() const { return m_nLoadStatus; }

    bool IsRequired(int nConstraint) const { return m_required[nConstraint]; }
    unsigned GetReasonCount() const { return m_reasons.Size(); }
    const CPdfStringBuffer& GetReason(unsigned nIndex) const { return *m_reasons[nIndex]; }
    int GetFilters() const { return m_nFilters; }
    int GetSubFilters() const { return m_nSubFilters; }
    int GetDigests() const { return m_nDigests; }
    float GetV() const { return m_fV; }
    // 0 none, 1 certification, 2 approval.
    int GetMDPType() const { return m_nMDPType; }
    int GetMDPLevel() const { return m_nMDPLevel; }
    const CPdfStringBuffer& GetTimeStampUrl() const { return m_timeStampUrl; }
    bool IsTimeStampRequired() const { return m_bTimeStampRequired; }
    unsigned GetLegalAttestationCount() const { return m_legalAttestations.Size(); }
    const CPdfStringBuffer& GetLegalAttestation(unsigned nIndex) const { return *m_legalAttestations[nIndex]; }
    bool GetAddRevInfo() const { return m_bAddRevInfo; }
    CPdfCertificateSeed* GetCertificateSeed() const { return m_pCertificateSeed; }
    int GetLockAction() const { return m_nLockAction; }
    unsigned GetLockFieldCount() const { return m_lockFields.Size(); }
    const CPdfStringBuffer& GetLockField(unsigned nIndex) const { return *m_lockFields[nIndex]; }

private:
    typedef CPdfVector<CPdfStringBuffer*, 10> CTextList;

    void Clear();
    int LoadSeedValue(CPdfDictionary* pSeedValue);
    int LoadLock(CPdfDictionary* pLock);
    int LoadTimeStamp(CPdfDictionary* pSeedValue);
    int LoadMDP(CPdfDictionary* pSeedValue);
    // Each element as text, appended; the first element that is no text ends with its error.
    int LoadTexts(CPdfArray* pArray, CTextList* pList);
    // The OR of the flags of an array of names; absent: kAny.
    int LoadNameFlags(CPdfDictionary* pSeedValue, const char* key, int (*toFlag)(const char*), int* pFlags);
    static void ClearTexts(CTextList* pList);

    CPdfDocument* m_pDocument = nullptr;
    int m_nLoadStatus = 0;
    bool m_required[kRequiredCount] = {};
    CTextList m_reasons;
    int m_nFilters = 0;
    int m_nSubFilters = 0;
    int m_nDigests = 0;
    float m_fV = 0;
    int m_nMDPType = 0;
    int m_nMDPLevel = 0;
    CPdfStringBuffer m_timeStampUrl;
    bool m_bTimeStampRequired = false;
    CTextList m_legalAttestations;
    bool m_bAddRevInfo = false;
    CPdfCertificateSeed* m_pCertificateSeed = nullptr;
    int m_nLockAction = 0;
    CTextList m_lockFields;
};

#endif
