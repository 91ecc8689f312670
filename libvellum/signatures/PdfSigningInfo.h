#ifndef VELLUM_SIGNATURES_PDFSIGNINGINFO_H
#define VELLUM_SIGNATURES_PDFSIGNINGINFO_H

#include "core/PdfDateTime.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"
#include "signatures/PdfSignatureBuildProp.h"

class CPdfTimeStamp;

// What the Java side chose before a field is signed. Setters take any value: the signer
// refuses what it cannot use. The texts and the signing time are filled directly.
class CPdfSigningInfo {
public:
    CPdfSigningInfo() = default;
    CPdfSigningInfo(const CPdfSigningInfo&) = delete;
    CPdfSigningInfo& operator=(const CPdfSigningInfo&) = delete;
    virtual ~CPdfSigningInfo();

    int SetType(int nType) { return Store(&m_nType, nType); }
    int SetFilter(int nFilter) { return Store(&m_nFilter, nFilter); }
    int SetSubFilter(int nSubFilter) { return Store(&m_nSubFilter, nSubFilter); }
    int SetDigestAlgorithm(int nDigest) { return Store(&m_nDigest, nDigest); }
    int SetEncryptAlgorithm(int nEncrypt) { return Store(&m_nEncrypt, nEncrypt); }
    int SetMdpPermissions(int nLevel) { return Store(&m_nMdpPermissions, nLevel); }
    int SetFieldLockAction(int nAction) { return Store(&m_nFieldLockAction, nAction); }
    int SetCreateTimeStamp(bool bCreate)
    {
        m_bCreateTimeStamp = bCreate;
        return 0;
    }
    int SetAddRevInfo(bool bAdd)
    {
        m_bAddRevInfo = bAdd;
        return 0;
    }
    // Appends a copy (a name given twice is kept twice); -1000 leaves the list as it was.
    int AddLockField(const CPdfStringT<unsigned short>& name);
    // Releases the held time stamp and retains this one (null allowed).
    void SetTimeStamp(CPdfTimeStamp* pStamp);

    int GetType() const { return m_nType; }
    int GetFilter() const { return m_nFilter; }
    int GetSubFilter() const { return m_nSubFilter; }
    int GetDigestAlgorithm() const { return m_nDigest; }
    int GetEncryptAlgorithm() const { return m_nEncrypt; }
    int GetMdpPermissions() const { return m_nMdpPermissions; }
    int GetFieldLockAction() const { return m_nFieldLockAction; }
    bool GetCreateTimeStamp() const { return m_bCreateTimeStamp; }
    bool GetAddRevInfo() const { return m_bAddRevInfo; }
    CPdfTimeStamp* GetTimeStamp() const { return m_pTimeStamp; }
    unsigned GetLockFieldCount() const { return m_lockFields.Size(); }
    const CPdfStringBuffer& GetLockField(unsigned nIndex) const { return *m_lockFields[nIndex]; }

    // The texts, the signing time and the build properties the bridge fills.
    CPdfStringBuffer& Reason() { return m_reason; }
    CPdfStringBuffer& LegalAttestation() { return m_legalAttestation; }
    CPdfDateTime& SigningTime() { return m_signingTime; }
    CPdfStringBuffer& SignerName() { return m_signerName; }
    CPdfStringBuffer& Location() { return m_location; }
    CPdfStringBuffer& ContactInfo() { return m_contactInfo; }
    CPdfStringBuffer& TimeStampServerUrl() { return m_timeStampUrl; }
    CPdfSignatureBuildProp& BuildProperties() { return m_buildProperties; }

    void Dump(const char* title) const;

private:
    static int Store(int* pSlot, int nValue)
    {
        *pSlot = nValue;
        return 0;
    }

    int m_nType = 0;
    int m_nFilter = 0;
    int m_nSubFilter = 0;
    int m_nDigest = 0;
    int m_nEncrypt = 0;
    CPdfStringBuffer m_reason;
    CPdfStringBuffer m_legalAttestation;
    CPdfDateTime m_signingTime;
    CPdfStringBuffer m_signerName;
    CPdfStringBuffer m_location;
    CPdfStringBuffer m_contactInfo;
    int m_nMdpPermissions = 0;
    int m_nFieldLockAction = 0;
    bool m_bCreateTimeStamp = false;
    CPdfStringBuffer m_timeStampUrl;
    CPdfTimeStamp* m_pTimeStamp = nullptr;
    bool m_bAddRevInfo = false;
    CPdfVector<CPdfStringBuffer*, 10> m_lockFields;
    CPdfSignatureBuildProp m_buildProperties;
};

#endif
