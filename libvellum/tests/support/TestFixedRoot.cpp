/*
 * Builds a small certificate authority in memory: a key, a self-signed root and a revocation list
 * signed with the same key. The constructor fills and signs the root first, then the list under
 * the root's name, and finally hands both to the store as DER. Any step that fails ends the
 * process through Require.
 */
#include "TestFixedRoot.h"

#include <openssl/x509v3.h>

#include <stdlib.h>

namespace {

// The building calls sit in the argument, so they must run in every build; assert would drop them
// under NDEBUG.
void Require(bool ok)
{
    if (!ok)
        abort();
}

bool AddExtension(X509* pCert, int nNid, const char* pValue)
{
    // The certificate is passed as issuer and subject alike because it signs itself.
    X509V3_CTX context;
    X509V3_set_ctx(&context, pCert, pCert, nullptr, nullptr, 0);
    X509_EXTENSION* pExtension = X509V3_EXT_conf_nid(nullptr, &context, nNid, pValue);
    bool bAdded = pExtension && X509_add_ext(pCert, pExtension, -1);
    // X509_add_ext stores a copy, so this one is freed either way; freeing null is allowed.
    X509_EXTENSION_free(pExtension);
    return bAdded;
}

}  // namespace

CTestFixedRoot& CTestFixedRoot::Shared()
{
    // Never destroyed: fuzzers end with exit.
    static CTestFixedRoot* s_pRoot = new CTestFixedRoot;
    return *s_pRoot;
}

CTestFixedRoot::CTestFixedRoot()
{
    pKey = EVP_EC_gen("P-256");
    pRoot = X509_new();
    pCrl = X509_CRL_new();
    Require(pKey && pRoot && pCrl);
    X509_NAME* pName = X509_get_subject_name(pRoot);
    // Version 2 means X.509 v3, which extensions require. The subject name is filled before it is
    // copied as issuer, and signing comes last because the signature covers all the other fields.
    Require(X509_set_version(pRoot, 2) && ASN1_INTEGER_set(X509_get_serialNumber(pRoot), 1) &&
            X509_NAME_add_entry_by_txt(pName, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Fuzz Root"),
                                       -1, -1, 0) &&
            X509_set_issuer_name(pRoot, pName) && X509_gmtime_adj(X509_getm_notBefore(pRoot), -86400) &&
            X509_gmtime_adj(X509_getm_notAfter(pRoot), 86400L * 3650) && X509_set_pubkey(pRoot, pKey) &&
            AddExtension(pRoot, NID_basic_constraints, "critical,CA:TRUE") &&
            AddExtension(pRoot, NID_key_usage, "critical,keyCertSign,cRLSign") && X509_sign(pRoot, pKey, EVP_sha256()));
    // The list takes over pRevoked, so it is not freed here. Serial and date are copied into it,
    // which leaves pSerial to free and pNow to reuse.
    X509_REVOKED* pRevoked = X509_REVOKED_new();
    ASN1_INTEGER* pSerial = ASN1_INTEGER_new();
    ASN1_TIME* pNow = X509_gmtime_adj(nullptr, 0);
    Require(pRevoked && pSerial && pNow && ASN1_INTEGER_set(pSerial, 0xBAD) &&
            X509_REVOKED_set_serialNumber(pRevoked, pSerial) && X509_REVOKED_set_revocationDate(pRevoked, pNow) &&
            X509_CRL_add0_revoked(pCrl, pRevoked));
    ASN1_INTEGER_free(pSerial);
    // Version 1 means a v2 CRL. X509_gmtime_adj counts from the current time, not from pNow's old
    // value, so the list runs from a day ago to 3650 days ahead. Sorting precedes signing, since
    // it can reorder the signed entries.
    Require(X509_CRL_set_version(pCrl, 1) && X509_CRL_set_issuer_name(pCrl, pName) && X509_gmtime_adj(pNow, -86400) &&
            X509_CRL_set1_lastUpdate(pCrl, pNow) && X509_gmtime_adj(pNow, 86400L * 3650) &&
            X509_CRL_set1_nextUpdate(pCrl, pNow) && X509_CRL_sort(pCrl) && X509_CRL_sign(pCrl, pKey, EVP_sha256()));
    ASN1_TIME_free(pNow);
    store.AddCertificate(DerOf(pRoot, i2d_X509), true);
    store.AddCRL(kUri, DerOf(pCrl, i2d_X509_CRL));
}

CTestFixedRoot::~CTestFixedRoot()
{
    X509_CRL_free(pCrl);
    X509_free(pRoot);
    EVP_PKEY_free(pKey);
}
