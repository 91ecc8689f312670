/*
 * Decodes an X.509 certificate with OpenSSL, copies its fields into members once at load time, and
 * keeps what chain verification later records on it. Both ways of loading empty the object and
 * then run the same fill steps, where the first failure ends the load; the SHA-1 data hash comes
 * last. Each certificate holds a reference to its issuer, so a verified chain is a linked list
 * that the chain status and chain expiration walk recursively. CRLs and extensions are also held
 * by reference and given back when the object is emptied.
 */
#include "signatures/PdfCertificate.h"

#include "core/PdfErrors.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfAsnText.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <limits.h>
#include <new>

namespace {

// An empty source is not an error: the vector ends up empty and the status is PDF_OK, so a
// zero-length unique ID does not fail a load.
int CopyBytes(CPdfByteVector& out, const unsigned char* pData, int nLength)
{
    out.Clear();
    if (nLength <= 0)
        return PDF_OK;
    return out.Append(pData, static_cast<unsigned>(nLength));
}

// The DER of an i2d function into the vector (emptied first); -999 when it cannot encode.
template <typename T>
int EncodeDer(const T* pObject, int (*pEncode)(const T*, unsigned char**), CPdfByteVector& out)
{
    out.Clear();
    // With a null output pointer the encoder only measures.
    int nLength = pEncode(pObject, nullptr);
    if (nLength <= 0)
        return PDF_ERR_INVALID;
    int status = out.Reserve(static_cast<unsigned>(nLength));
    if (status != PDF_OK)
        return status;
    // The encoder moves the pointer it is given past the bytes it wrote, so it gets a local copy.
    unsigned char* p = out.Data();
    if (pEncode(pObject, &p) != nLength)
        return PDF_ERR_INVALID;
    // The bytes went straight into the reserved storage, so the vector learns its size only here,
    // once the second call has produced the measured length.
    out.SetSize(static_cast<unsigned>(nLength));
    return PDF_OK;
}

} // namespace

int CPdfCertificateName::CompareDer(const unsigned char* pData, int nLength) const
{
    if (!pData || nLength <= 0)
        return PDF_ERR_FORMAT;
    const unsigned char* p = pData;
    // A name that does not decode is told by the status; its queued errors would be taken for
    // those of a later check.
    ERR_set_mark();
    X509_NAME* pOther = d2i_X509_NAME(nullptr, &p, nLength);
    ERR_pop_to_mark();
    if (!pOther)
        return PDF_ERR_FORMAT;
    // The library compares canonical forms, so names that differ only in letter case or repeated
    // spaces count as equal. Any non-zero result, its error value included, is reported as
    // different.
    int nCompare = X509_NAME_cmp(m_pName, pOther);
    X509_NAME_free(pOther);
    return nCompare == 0 ? PDF_OK : PDF_ERR_NOT_FOUND;
}

CPdfCertificateImpl* CreateCertificate()
{
    return new (std::nothrow) CPdfCertificateImpl();
}

CPdfCertificateImpl::~CPdfCertificateImpl()
{
    Clear();
}

// Shared by the destructor and both loads. The list holds plain pointers, so each extension's
// reference must be released before the list is emptied. A trust mark belongs to the old
// certificate and goes with it.
void CPdfCertificateImpl::Clear()
{
    X509_free(m_pCert);
    m_pCert = nullptr;
    for (unsigned i = 0; i < m_extensions.Size(); ++i)
        m_extensions[i]->Release();
    m_extensions.Clear();
    m_bTrusted = false;
    ResetVerification();
}

// Undoes what a verification recorded, leaving the decoded fields and the trust mark alone.
void CPdfCertificateImpl::ResetVerification()
{
    m_nStatus = PDF_CERT_NOT_VERIFIED;
    m_bLTV = false;
    m_validationTime.Clear();
    SetIssuerCert(nullptr);
    // Drops one reference per CRL, the one AddCRL took, and then the list itself; a null list is
    // accepted.
    sk_X509_CRL_pop_free(m_pCrls, X509_CRL_free);
    m_pCrls = nullptr;
}

int CPdfCertificateImpl::Load(const unsigned char* pData, int nLength)
{
    // Emptying comes before the argument check, so rejected input does not leave the previous
    // certificate in place.
    Clear();
    if (!pData || nLength <= 0)
        return PDF_ERR_INVALID;
    // What the library queues about a bad certificate is told by the status; left in the queue
    // it would be taken for the error of a later check.
    ERR_set_mark();
    const unsigned char* p = pData;
    X509* pCert = d2i_X509(nullptr, &p, nLength);
    int status = pCert ? PDF_OK : PDF_ERR_INVALID;
    // Stored before the fields are read, because the fill steps work on m_pCert. It stays when one
    // of them fails, and GetEncoded can then still return the DER.
    m_pCert = pCert;
    if (pCert)
        status = FillFields();
    ERR_pop_to_mark();
    return status;
}

// The caller must hold its own reference to pCert: the one this object had is released before the
// new one is taken.
int CPdfCertificateImpl::LoadX509(X509* pCert)
{
    Clear();
    if (!pCert)
        return PDF_ERR_INVALID;
    // Shared, not copied: decoding a copy costs as much as the whole chain check.
    if (!X509_up_ref(pCert))
        return PDF_ERR_NO_MEMORY;
    m_pCert = pCert;
    ERR_set_mark();
    int status = FillFields();
    ERR_pop_to_mark();
    return status;
}

// Needs m_pCert set. Both loads call it between setting and popping an error mark, since the steps
// may leave library errors queued.
int CPdfCertificateImpl::FillFields()
{
    // The library caches the extension data (and the SHA-1 of the DER) on the first purpose
    // check; chain verification and the store's purpose check read that cache.
    X509_check_purpose(m_pCert, -1, 0);
    int status = FillNumbers();
    if (status == PDF_OK)
        status = FillAlgorithms();
    if (status == PDF_OK)
        status = FillUniqueIds();
    if (status == PDF_OK)
        status = FillExtensions();
    if (status != PDF_OK)
        return status;
    unsigned char sha1[EVP_MAX_MD_SIZE];
    unsigned nLength = 0;
    if (!X509_digest(m_pCert, EVP_sha1(), sha1, &nLength))
        return PDF_ERR_INVALID;
    m_dataHash.SetDigestAlgorithm(PDF_DIGEST_SHA1);
    return m_dataHash.SetData(sha1, static_cast<int>(nLength)) == PDF_OK ? PDF_OK : PDF_ERR_NO_MEMORY;
}

// Version, names, serial and validity.
int CPdfCertificateImpl::FillNumbers()
{
    // A certificate without the version field is version 1; trust stores still hold such roots.
    long nVersion = X509_get_version(m_pCert);
    // The library counts versions from 0, so a version 3 certificate gives 2 here and is stored as
    // 3. Anything outside 0 to 2 is refused.
    if (nVersion < 0 || nVersion > 2)
        return PDF_ERR_INVALID;
    m_nVersion = static_cast<int>(nVersion) + 1;
    int status = NameToText(X509_get_subject_name(m_pCert), m_subject);
    if (status == PDF_OK)
        status = NameToText(X509_get_issuer_name(m_pCert), m_issuerText);
    if (status != PDF_OK)
        return status;

    m_serial.Clear();
    const ASN1_INTEGER* pSerial = X509_get0_serialNumber(m_pCert);
    int nType = pSerial ? ASN1_STRING_type(pSerial) : 0;
    // A missing serial gives type 0 and is refused along with an empty one.
    if ((nType != V_ASN1_INTEGER && nType != V_ASN1_NEG_INTEGER) || ASN1_STRING_length(pSerial) < 1)
        return PDF_ERR_INVALID;
    // The library keeps the magnitude in the data and the sign in the type, so the sign is written
    // as a leading '-' byte. A serial of -5 becomes '-' and 0x05; 128 becomes the single byte
    // 0x80, without the zero byte DER puts in front.
    if (nType == V_ASN1_NEG_INTEGER && m_serial.Append('-') != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    if (m_serial.Append(ASN1_STRING_get0_data(pSerial), static_cast<unsigned>(ASN1_STRING_length(pSerial))) != PDF_OK)
        return PDF_ERR_NO_MEMORY;

    status = AsnTimeToDate(X509_get0_notBefore(m_pCert), &m_validFrom);
    if (status == PDF_OK)
        status = AsnTimeToDate(X509_get0_notAfter(m_pCert), &m_validTo);
    return status;
}

// The certificate's own signature algorithm and its public key.
int CPdfCertificateImpl::FillAlgorithms()
{
    m_nSigningDigest = 0;
    m_nSigningEncrypt = 0;
    const ASN1_OBJECT* pAlgorithm = nullptr;
    X509_ALGOR_get0(&pAlgorithm, nullptr, nullptr, X509_get0_tbs_sigalg(m_pCert));
    int nDigest = NID_undef, nKey = NID_undef;
    // Splits the combined signature identifier into its parts: sha256WithRSAEncryption gives the
    // SHA-256 and RSA NIDs. An identifier the library cannot split leaves both fields 0 and does
    // not fail the load.
    if (pAlgorithm && OBJ_find_sigid_algs(OBJ_obj2nid(pAlgorithm), &nDigest, &nKey)) {
        m_nSigningDigest = NidToDigestFlag(nDigest);
        m_nSigningEncrypt = NidToEncryptFlag(nKey);
    }

    m_nKeyAlgorithm = 0;
    m_nKeySize = 0;
    // Borrowed from the certificate, so it is not freed here. Unlike an unknown signature
    // algorithm, a key that cannot be decoded fails the load.
    EVP_PKEY* pKey = X509_get0_pubkey(m_pCert);
    if (!pKey)
        return PDF_ERR_INVALID;
    m_nKeyAlgorithm = NidToEncryptFlag(EVP_PKEY_get_base_id(pKey));
    int nSize = EVP_PKEY_get_size(pKey);
    // The library gives bytes: an RSA key of 256 bytes is stored as 2048 bits. The upper bound
    // keeps the multiplication from overflowing; a size outside the range is stored as 0.
    m_nKeySize = nSize > 0 && nSize <= INT_MAX / 8 ? nSize * 8 : 0;
    return PDF_OK;
}

// Both IDs are optional in a certificate; a missing one leaves its vector empty and the status
// PDF_OK.
int CPdfCertificateImpl::FillUniqueIds()
{
    const ASN1_BIT_STRING* pIssuerUid = nullptr;
    const ASN1_BIT_STRING* pSubjectUid = nullptr;
    X509_get0_uids(m_pCert, &pIssuerUid, &pSubjectUid);
    m_subjectUid.Clear();
    m_issuerUid.Clear();
    int status = PDF_OK;
    if (pSubjectUid)
        status = CopyBytes(m_subjectUid, ASN1_STRING_get0_data(pSubjectUid), ASN1_STRING_length(pSubjectUid));
    if (status == PDF_OK && pIssuerUid)
        status = CopyBytes(m_issuerUid, ASN1_STRING_get0_data(pIssuerUid), ASN1_STRING_length(pIssuerUid));
    return status;
}

int CPdfCertificateImpl::FillExtensions()
{
    // Keeps the certificate's order. One extension that cannot be loaded fails the whole load;
    // those already appended stay in the list until Clear releases them.
    for (int i = 0; i < X509_get_ext_count(m_pCert); ++i) {
        CPdfCertificateExtension* pExtension = nullptr;
        int status = CreateCertificateExtension(X509_get_ext(m_pCert, i), &pExtension);
        if (status != PDF_OK)
            return status;
        // The list takes over the new object's reference only when the append succeeds, so a
        // failed append must release it here.
        if (m_extensions.Append(pExtension) != PDF_OK) {
            pExtension->Release();
            return PDF_ERR_NO_MEMORY;
        }
    }
    return PDF_OK;
}

int CPdfCertificateImpl::GetEncoded(CPdfByteVector& out)
{
    out.Clear();
    if (!m_pCert)
        return PDF_ERR_INVALID;
    return EncodeDer<X509>(m_pCert, i2d_X509, out);
}

// Gives the first extension of the kind, or null; the pointer is borrowed from the list and ends
// with the next load.
const CPdfCertificateExtension* CPdfCertificateImpl::FindExtension(int nKind) const
{
    for (unsigned i = 0; i < m_extensions.Size(); ++i)
        if (m_extensions[i]->GetType() == nKind)
            return m_extensions[i];
    return nullptr;
}

const CPdfCertBasicConstraints* CPdfCertificateImpl::GetBasicConstraints() const
{
    // The downcast, here and in the next two getters, relies on CreateCertificateExtension
    // choosing the class and the kind from the same NID.
    return static_cast<const CPdfCertBasicConstraints*>(FindExtension(PDF_CERT_EXT_BASIC_CONSTRAINTS));
}

const CPdfCertKeyUsage* CPdfCertificateImpl::GetKeyUsage() const
{
    return static_cast<const CPdfCertKeyUsage*>(FindExtension(PDF_CERT_EXT_KEY_USAGE));
}

const CPdfCertXKeyUsage* CPdfCertificateImpl::GetExtendedKeyUsage() const
{
    return static_cast<const CPdfCertXKeyUsage*>(FindExtension(PDF_CERT_EXT_EXTENDED_KEY_USAGE));
}

int CPdfCertificateImpl::GetSubjectName(const char* pShortName, CPdfStringBuffer& text) const
{
    text.Empty();
    if (!m_pCert)
        return PDF_ERR_INVALID;
    return GetNameEntryText(X509_get_subject_name(m_pCert), pShortName, text);
}

int CPdfCertificateImpl::GetIssuerName(const char* pShortName, CPdfStringBuffer& text) const
{
    text.Empty();
    if (!m_pCert)
        return PDF_ERR_INVALID;
    return GetNameEntryText(X509_get_issuer_name(m_pCert), pShortName, text);
}

bool CPdfCertificateImpl::IsSubject(const CPdfCertificateName& name) const
{
    return m_pCert && X509_NAME_cmp(X509_get_subject_name(m_pCert), name.GetName()) == 0;
}

// Gives the first status along the chain that is not PDF_CERT_VALID, or PDF_CERT_VALID when there
// is none. A valid signer under a revoked issuer gives PDF_CERT_REVOKED. The issuer links must not
// form a loop, or the recursion would not end.
int CPdfCertificateImpl::GetChainStatus() const
{
    if (m_nStatus == PDF_CERT_VALID && m_pIssuer)
        return m_pIssuer->GetChainStatus();
    return m_nStatus;
}

// Finds the earliest end of validity in the chain. The last certificate sets the date and each one
// below it may only lower it: with a root ending in 2040, an intermediate in 2027 and a signer in
// 2030, the date goes 2040, 2027 and stays 2027.
int CPdfCertificateImpl::GetChainExpirationTime(CPdfDateTime& date) const
{
    if (!m_pIssuer) {
        date.Assign(m_validTo);
        return PDF_OK;
    }
    int status = m_pIssuer->GetChainExpirationTime(date);
    if (status != PDF_OK)
        return status;
    if (m_validTo.Compare(date) < 0)
        date.Assign(m_validTo);
    return PDF_OK;
}

int CPdfCertificateImpl::GetCRLCount() const
{
    return m_pCrls ? sk_X509_CRL_num(m_pCrls) : 0;
}

int CPdfCertificateImpl::GetCRL(int nIndex, CPdfByteVector& out) const
{
    out.Clear();
    if (!m_pCrls || nIndex < 0 || nIndex >= sk_X509_CRL_num(m_pCrls))
        return PDF_ERR_INVALID;
    int status = EncodeDer<X509_CRL>(sk_X509_CRL_value(m_pCrls, nIndex), i2d_X509_CRL, out);
    // The index has been checked by now, so an encoding failure is reported as a memory shortage
    // and PDF_ERR_INVALID is left to mean a bad index.
    return status == PDF_ERR_INVALID ? PDF_ERR_NO_MEMORY : status;
}

void CPdfCertificateImpl::SetIssuerCert(CPdfCertificate* pIssuer)
{
    // Retaining before releasing matters when the same issuer is set again: the other order could
    // drop its last reference.
    if (pIssuer)
        pIssuer->Retain();
    if (m_pIssuer)
        m_pIssuer->Release();
    m_pIssuer = pIssuer;
}

void CPdfCertificateImpl::SetValidationTimes(const CPdfDateTime& time, const CPdfDateTime& timeStamp)
{
    m_validationTime.Assign(time);
    m_validationTimeStamp.Assign(timeStamp);
}

// The list is made on the first CRL. pCrl must not be null; the caller keeps its own reference.
int CPdfCertificateImpl::AddCRL(X509_CRL* pCrl)
{
    if (!m_pCrls && !(m_pCrls = sk_X509_CRL_new_null()))
        return PDF_ERR_NO_MEMORY;
    if (!X509_CRL_up_ref(pCrl))
        return PDF_ERR_INVALID;
    // A failed push leaves the new reference with nobody, so it is given back. The list may then
    // exist but be empty, which GetCRLCount reports as 0.
    if (!sk_X509_CRL_push(m_pCrls, pCrl)) {
        X509_CRL_free(pCrl);
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}
