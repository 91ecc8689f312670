/*
 * Turns X.509 extensions into objects that carry the dotted identifier, the critical flag and the
 * raw value, with decoded fields for basic constraints, key usage and extended key usage.
 * CreateCertificateExtension picks the class by the extension's NID and has the object load
 * itself; the three specialised loads go through LoadDecoded, which does the common part first. A
 * value that does not decode keeps the defaults and still counts as loaded. Apart from that, a
 * table of object identifiers shared by the process is filled, freed and queried under one mutex.
 */
#include "signatures/PdfCertificateExtension.h"

#include "core/PdfErrors.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <limits.h>
#include <new>
#include <pthread.h>
#include <stdint.h>
#include <string.h>

namespace {

// Pairs a library NID with the kind reported for it. KindOf searches these rows, and an NID
// without a row becomes PDF_CERT_EXT_UNKNOWN.
struct SKindRow {
    int nNid;
    int nKind;
};

// Every kind has its NID in the crypto library, those of the dotted table too.
const SKindRow kKinds[] = {
    {NID_authority_key_identifier, PDF_CERT_EXT_AUTHORITY_KEY_ID},
    {NID_subject_key_identifier, PDF_CERT_EXT_SUBJECT_KEY_ID},
    {NID_key_usage, PDF_CERT_EXT_KEY_USAGE},
    {NID_certificate_policies, PDF_CERT_EXT_CERTIFICATE_POLICIES},
    {NID_policy_mappings, PDF_CERT_EXT_POLICY_MAPPINGS},
    {NID_subject_alt_name, PDF_CERT_EXT_SUBJECT_ALT_NAME},
    {NID_issuer_alt_name, PDF_CERT_EXT_ISSUER_ALT_NAME},
    {NID_subject_directory_attributes, PDF_CERT_EXT_SUBJECT_DIRECTORY_ATTRIBUTES},
    {NID_basic_constraints, PDF_CERT_EXT_BASIC_CONSTRAINTS},
    {NID_name_constraints, PDF_CERT_EXT_NAME_CONSTRAINTS},
    {NID_policy_constraints, PDF_CERT_EXT_POLICY_CONSTRAINTS},
    {NID_ext_key_usage, PDF_CERT_EXT_EXTENDED_KEY_USAGE},
    {NID_crl_distribution_points, PDF_CERT_EXT_CRL_DISTRIBUTION_POINTS},
    {NID_inhibit_any_policy, PDF_CERT_EXT_INHIBIT_ANY_POLICY},
    {NID_info_access, PDF_CERT_EXT_AUTHORITY_INFO_ACCESS},
    {NID_sinfo_access, PDF_CERT_EXT_SUBJECT_INFO_ACCESS},
};

struct SExtendedUsageRow {
    int nNid;
    int nBit;
};

// The two gated-crypto NIDs share one bit, so the mask does not tell which of them the certificate
// named.
const SExtendedUsageRow kExtendedUsages[] = {
    {NID_server_auth, PDF_XKEY_USAGE_SERVER_AUTH},       {NID_client_auth, PDF_XKEY_USAGE_CLIENT_AUTH},
    {NID_email_protect, PDF_XKEY_USAGE_EMAIL_PROTECTION}, {NID_code_sign, PDF_XKEY_USAGE_CODE_SIGNING},
    {NID_ms_sgc, PDF_XKEY_USAGE_SERVER_GATED_CRYPTO},     {NID_ns_sgc, PDF_XKEY_USAGE_SERVER_GATED_CRYPTO},
    {NID_OCSP_sign, PDF_XKEY_USAGE_OCSP_SIGNING},         {NID_time_stamp, PDF_XKEY_USAGE_TIME_STAMPING},
    {NID_dvcs, PDF_XKEY_USAGE_DVCS},
};

// The text is constant; the object is null until CreateExtensionObjects makes it and is owned by
// the table.
struct SDottedRow {
    const char* pDotted;
    ASN1_OBJECT* pObject;
};

// Guards the pObject fields of s_dotted; hold it for every read or write of them.
pthread_mutex_t s_objectsMutex = PTHREAD_MUTEX_INITIALIZER;
SDottedRow s_dotted[] = {
    {"2.5.29.33", nullptr}, {"2.5.29.9", nullptr},  {"2.5.29.30", nullptr},
    {"2.5.29.36", nullptr}, {"2.5.29.54", nullptr}, {"1.3.6.1.5.5.7.1.11", nullptr},
};

// The cast is needed because the library's getter takes a non-const pointer. An identifier the
// library does not know gives NID_undef.
int ExtensionNid(const X509_EXTENSION* pExtension)
{
    return OBJ_obj2nid(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(pExtension)));
}

int KindOf(int nNid)
{
    for (const SKindRow& row : kKinds)
        if (row.nNid == nNid)
            return row.nKind;
    return PDF_CERT_EXT_UNKNOWN;
}

// The dotted text of an object into the buffer; -999 when it has none.
int DottedText(const ASN1_OBJECT* pObject, CPdfAsciiStringBuffer& text)
{
    text.Empty();
    // The last argument asks for digits even when the library knows a name, and the null buffer
    // makes this call only measure.
    int nLength = pObject ? OBJ_obj2txt(nullptr, 0, pObject, 1) : -1;
    if (nLength <= 0)
        return PDF_ERR_INVALID;
    int status = text.Reserve(static_cast<unsigned>(nLength) + 1);
    if (status != PDF_OK)
        return status;
    char stackBuffer[80];
    // The comparison leaves room for the terminator: 79 characters still fit the 80-byte stack
    // buffer, while 80 go to a heap buffer of 81.
    char* pBuffer = static_cast<size_t>(nLength) < sizeof(stackBuffer) ? stackBuffer : new (std::nothrow) char[static_cast<size_t>(nLength) + 1];
    if (!pBuffer)
        return PDF_ERR_NO_MEMORY;
    int nWritten = OBJ_obj2txt(pBuffer, nLength + 1, pObject, 1);
    status = nWritten == nLength ? text.Assign(pBuffer, static_cast<unsigned>(nLength)) : PDF_ERR_INVALID;
    if (pBuffer != stackBuffer)
        delete[] pBuffer;
    return status;
}

}  // namespace

// Loads the common part, then decodes the value as the type belonging to nNid. A null result has
// two meanings that the status separates: an error, or PDF_OK for a value that did not decode. A
// non-null result belongs to the caller, who frees it with that type's own function.
int CPdfCertificateExtension::LoadDecoded(const X509_EXTENSION* pExtension, int nNid, void** ppDecoded)
{
    *ppDecoded = nullptr;
    int status = CPdfCertificateExtension::Load(pExtension);
    if (status != PDF_OK)
        return status;
    // Must come before decoding: callers cast the untyped result to the structure for nNid, so
    // another extension's value must not get through.
    if (ExtensionNid(pExtension) != nNid)
        return PDF_ERR_INVALID;
    // A value that does not decode leaves the subclass's defaults; the load still succeeds, so
    // the library's complaint must not be left for the next failure to report.
    *ppDecoded = X509V3_EXT_d2i(const_cast<X509_EXTENSION*>(pExtension));
    if (!*ppDecoded)
        ERR_clear_error();
    return PDF_OK;
}

int CPdfCertificateExtension::Load(const X509_EXTENSION* pExtension)
{
    X509_EXTENSION* pMutable = const_cast<X509_EXTENSION*>(pExtension);
    int status = DottedText(X509_EXTENSION_get_object(pMutable), m_id);
    if (status != PDF_OK)
        return status;
    m_bCritical = X509_EXTENSION_get_critical(pExtension) > 0;
    const ASN1_OCTET_STRING* pData = X509_EXTENSION_get_data(pMutable);
    int nLength = pData ? ASN1_STRING_length(pData) : -1;
    // An empty value is accepted; only a missing one is refused.
    if (nLength < 0)
        return PDF_ERR_INVALID;
    // Keeps the content of the octet string, which is the extension's own DER without the wrapper.
    m_value.Clear();
    return m_value.Append(ASN1_STRING_get0_data(pData), static_cast<unsigned>(nLength));
}

CPdfCertBasicConstraints::CPdfCertBasicConstraints() : CPdfCertificateExtension(PDF_CERT_EXT_BASIC_CONSTRAINTS) {}

int CPdfCertBasicConstraints::Load(const X509_EXTENSION* pExtension)
{
    // Set before loading so that an undecodable value leaves them in place; -1 stands for no path
    // length given.
    m_bCA = false;
    m_nPathLen = -1;
    void* pDecoded = nullptr;
    int status = LoadDecoded(pExtension, NID_basic_constraints, &pDecoded);
    BASIC_CONSTRAINTS* pValue = static_cast<BASIC_CONSTRAINTS*>(pDecoded);
    if (!pValue)
        return status;
    m_bCA = pValue->ca != 0;
    if (pValue->pathlen) {
        int64_t nPathLen = 0;
        // A path length on a certificate that is not a CA, or a negative one, becomes 0, the
        // strictest limit. For a CA, 3 stays 3 and a value above INT_MAX is capped there, so -1
        // keeps its meaning of no limit given.
        if (!m_bCA || ASN1_STRING_type(pValue->pathlen) == V_ASN1_NEG_INTEGER)
            m_nPathLen = 0;
        else if (!ASN1_INTEGER_get_int64(&nPathLen, pValue->pathlen) || nPathLen > INT_MAX)
            m_nPathLen = INT_MAX;  // only a positive value too large for 64 bits fails here
        else
            m_nPathLen = static_cast<int>(nPathLen);
    }
    BASIC_CONSTRAINTS_free(pValue);
    return status;
}

CPdfCertKeyUsage::CPdfCertKeyUsage() : CPdfCertificateExtension(PDF_CERT_EXT_KEY_USAGE) {}

int CPdfCertKeyUsage::Load(const X509_EXTENSION* pExtension)
{
    m_nUsages = 0;
    void* pDecoded = nullptr;
    int status = LoadDecoded(pExtension, NID_key_usage, &pDecoded);
    ASN1_BIT_STRING* pBits = static_cast<ASN1_BIT_STRING*>(pDecoded);
    if (!pBits)
        return status;
    int nLength = ASN1_STRING_length(pBits);
    const unsigned char* p = ASN1_STRING_get0_data(pBits);
    // An empty bit string is valid and leaves no usage set.
    if (nLength > 0) {
        // The first byte lands in the low eight bits and the second above it; further bytes are
        // ignored.
        unsigned nValue = p[0] | (nLength > 1 ? static_cast<unsigned>(p[1]) << 8 : 0u);
        // The standard numbers usages from the top bit of the first byte, so entry i of this table
        // is usage i and sets bit i of the result. A first byte of 0x06 matches entries 5 and 6,
        // certificate and CRL signing, and gives 0x60; a second byte of 0x80 matches entry 8 and
        // gives 0x100.
        const unsigned kMasks[] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x8000};
        for (unsigned i = 0; i < sizeof(kMasks) / sizeof(kMasks[0]); ++i)
            if (nValue & kMasks[i])
                m_nUsages |= 1 << i;
    }
    ASN1_BIT_STRING_free(pBits);
    return status;
}

CPdfCertXKeyUsage::CPdfCertXKeyUsage() : CPdfCertificateExtension(PDF_CERT_EXT_EXTENDED_KEY_USAGE) {}

CPdfCertXKeyUsage::~CPdfCertXKeyUsage() { ClearUnknown(); }

// The list holds plain pointers that this object owns, so the strings are deleted before it is
// emptied.
void CPdfCertXKeyUsage::ClearUnknown()
{
    for (unsigned i = 0; i < m_unknown.Size(); ++i)
        delete m_unknown[i];
    m_unknown.Clear();
}

int CPdfCertXKeyUsage::Load(const X509_EXTENSION* pExtension)
{
    m_nUsages = 0;
    // Without this a second load would add its usages to those of the first.
    ClearUnknown();
    void* pDecoded = nullptr;
    int status = LoadDecoded(pExtension, NID_ext_key_usage, &pDecoded);
    EXTENDED_KEY_USAGE* pUsages = static_cast<EXTENDED_KEY_USAGE*>(pDecoded);
    if (!pUsages)
        return status;
    for (int i = 0; status == PDF_OK && i < sk_ASN1_OBJECT_num(pUsages); ++i) {
        const ASN1_OBJECT* pUsage = sk_ASN1_OBJECT_value(pUsages, i);
        int nNid = OBJ_obj2nid(pUsage);
        int nBit = 0;
        // Identifiers the library does not know all share NID_undef, so that value must not match
        // a row; they are told apart by their dotted text below.
        for (const SExtendedUsageRow& row : kExtendedUsages)
            if (nNid != NID_undef && row.nNid == nNid)
                nBit = row.nBit;
        // Usages with a row become bits, the others are kept as text. Time stamping sets its bit,
        // while anyExtendedKeyUsage has no row and is listed as 2.5.29.37.0.
        if (nBit) {
            m_nUsages |= nBit;
            continue;
        }
        CPdfAsciiStringBuffer* pText = new (std::nothrow) CPdfAsciiStringBuffer();
        if (!pText) {
            status = PDF_ERR_NO_MEMORY;
            break;
        }
        status = DottedText(pUsage, *pText);
        if (status == PDF_OK)
            status = m_unknown.Append(pText);
        // The list owns the string only after a successful append; until then it is deleted here.
        // The failed status also ends the loop, and the decoded list is still freed below.
        if (status != PDF_OK)
            delete pText;
    }
    EXTENDED_KEY_USAGE_free(pUsages);
    return status;
}

// On success the caller gets the object with its reference; on failure *ppExtension is null. An
// extension of unknown kind is no error: it becomes a plain object with its identifier and value.
int CreateCertificateExtension(const X509_EXTENSION* pExtension, CPdfCertificateExtension** ppExtension)
{
    *ppExtension = nullptr;
    if (!pExtension)
        return PDF_ERR_INVALID;
    int nNid = ExtensionNid(pExtension);
    CPdfCertificateExtension* pObject;
    if (nNid == NID_key_usage)
        pObject = new (std::nothrow) CPdfCertKeyUsage();
    else if (nNid == NID_basic_constraints)
        pObject = new (std::nothrow) CPdfCertBasicConstraints();
    else if (nNid == NID_ext_key_usage)
        pObject = new (std::nothrow) CPdfCertXKeyUsage();
    else
        pObject = new (std::nothrow) CPdfCertificateExtension(KindOf(nNid));
    if (!pObject)
        return PDF_ERR_NO_MEMORY;
    int status = pObject->Load(pExtension);
    if (status != PDF_OK) {
        // The half-loaded object has no other holder, so dropping its reference here ends it.
        pObject->Release();
        return status;
    }
    *ppExtension = pObject;
    return PDF_OK;
}

// May be called repeatedly: rows that already have an object are skipped, so nothing leaks, and
// rows whose creation failed are tried again. A failure is not returned; it shows in
// HasExtensionObject.
void CreateExtensionObjects()
{
    pthread_mutex_lock(&s_objectsMutex);
    for (SDottedRow& row : s_dotted)
        if (!row.pObject)
            row.pObject = OBJ_txt2obj(row.pDotted, 1);
    pthread_mutex_unlock(&s_objectsMutex);
}

void FreeExtensionObjects()
{
    pthread_mutex_lock(&s_objectsMutex);
    for (SDottedRow& row : s_dotted) {
        ASN1_OBJECT_free(row.pObject);
        // Nulling the row prevents a second free and lets CreateExtensionObjects fill it again.
        row.pObject = nullptr;
    }
    pthread_mutex_unlock(&s_objectsMutex);
}

// False for an identifier that is not in the table as well as for one whose object does not exist
// at the moment. pDotted must not be null, and the match is on the exact text.
bool HasExtensionObject(const char* pDotted)
{
    bool bFound = false;
    pthread_mutex_lock(&s_objectsMutex);
    for (const SDottedRow& row : s_dotted)
        if (strcmp(row.pDotted, pDotted) == 0)
            bFound = row.pObject != nullptr;
    pthread_mutex_unlock(&s_objectsMutex);
    return bFound;
}
