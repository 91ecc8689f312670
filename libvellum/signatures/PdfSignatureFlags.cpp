/*
 * Translates between the names in signature dictionaries and bit flags, and tells which
 * combinations of type, Filter, SubFilter and algorithms can be created. Constant tables hold all
 * the knowledge; the public functions only pick a table and a column for one of three lookup
 * templates. A new name or combination therefore needs a table row rather than new code.
 */
#include "signatures/PdfSignatureFlags.h"

#include "signatures/PdfAlgorithms.h"

#include <string.h>

namespace {

struct SNamedFlag {
    int nFlag;
    const char* name;
};

const SNamedFlag kFilters[] = {
    {PDF_FILTER_PPKLITE, "Adobe.PPKLite"},
};

const SNamedFlag kSubFilters[] = {
    {PDF_SUBFILTER_X509_RSA_SHA1, "adbe.x509.rsa_sha1"},   {PDF_SUBFILTER_PKCS7_DETACHED, "adbe.pkcs7.detached"},
    {PDF_SUBFILTER_PKCS7_SHA1, "adbe.pkcs7.sha1"},         {PDF_SUBFILTER_CADES_DETACHED, "ETSI.CAdES.detached"},
    {PDF_SUBFILTER_RFC3161, "ETSI.RFC3161"},
};

const SNamedFlag kDigests[] = {
    {PDF_DIGEST_SHA1, "SHA1"},     {PDF_DIGEST_SHA256, "SHA256"},       {PDF_DIGEST_SHA384, "SHA384"},
    {PDF_DIGEST_SHA512, "SHA512"}, {PDF_DIGEST_RIPEMD160, "RIPEMD160"},
};

// Masks shared by several rows below. A digest added to kDigests is known by name, but these rows
// offer it only once it is in this mask too.
const int kAllDigests = PDF_DIGEST_SHA1 | PDF_DIGEST_SHA256 | PDF_DIGEST_SHA384 | PDF_DIGEST_SHA512 | PDF_DIGEST_RIPEMD160;
const int kRsaDsa = PDF_ENCRYPT_RSA | PDF_ENCRYPT_DSA;

// One key with two masks, whose meaning depends on the table: digests and key algorithms for a
// SubFilter, Filters and SubFilters for a signature type.
struct SCapability {
    int nKey;
    int nFirst;
    int nSecond;
};

// SubFilter: digests, key algorithms.
const SCapability kSubFilterCapabilities[] = {
    {PDF_SUBFILTER_X509_RSA_SHA1, PDF_DIGEST_SHA1, PDF_ENCRYPT_RSA},
    {PDF_SUBFILTER_PKCS7_DETACHED, kAllDigests, kRsaDsa},
    {PDF_SUBFILTER_PKCS7_SHA1, PDF_DIGEST_SHA1, kRsaDsa},
    {PDF_SUBFILTER_CADES_DETACHED, kAllDigests, kRsaDsa},
    {PDF_SUBFILTER_RFC3161, kAllDigests, kRsaDsa},
};

// Signature type: Filters, SubFilters. Usage rights are not created here.
const SCapability kTypeCapabilities[] = {
    {PDF_SIGTYPE_CERTIFICATION, PDF_FILTER_PPKLITE, PDF_SUBFILTER_PKCS7_DETACHED},
    {PDF_SIGTYPE_APPROVAL, PDF_FILTER_PPKLITE, PDF_SUBFILTER_PKCS7_DETACHED},
    {PDF_SIGTYPE_TIMESTAMP, PDF_FILTER_PPKLITE, PDF_SUBFILTER_RFC3161},
};

// The table size is deduced from the argument, so a loop covers new rows by itself. A null name
// counts as unknown.
template <unsigned N>
int FlagOf(const SNamedFlag (&table)[N], const char* name)
{
    if (!name)
        return 0;
    for (const SNamedFlag& row : table) {
        if (strcmp(row.name, name) == 0)
            return row.nFlag;
    }
    return 0;
}

// The result points to a string literal in the table: it stays valid for the whole run and must
// not be freed.
template <unsigned N>
const char* NameOf(const SNamedFlag (&table)[N], int nFlag)
{
    for (const SNamedFlag& row : table) {
        if (row.nFlag == nFlag)
            return row.name;
    }
    return nullptr;
}

// The key is compared as a whole, not bit by bit. Certification and approval together make 3,
// which matches no row, so the callers give 0.
template <unsigned N>
const SCapability* RowOf(const SCapability (&table)[N], int nKey)
{
    for (const SCapability& row : table) {
        if (row.nKey == nKey)
            return &row;
    }
    return nullptr;
}

}  // namespace

int GetFilterFlag(const char* name)
{
    return FlagOf(kFilters, name);
}

int GetSubFilterFlag(const char* name)
{
    return FlagOf(kSubFilters, name);
}

int GetDigestAlgorithmFlag(const char* name)
{
    return FlagOf(kDigests, name);
}

const char* GetFilterName(int nFlag)
{
    return NameOf(kFilters, nFlag);
}

const char* GetSubFilterName(int nFlag)
{
    return NameOf(kSubFilters, nFlag);
}

// Joins the keys of the rows: 1, 2 and 8 give 11. Usage rights (4) have no row and stay out.
int GetSupportedSigTypes()
{
    int nTypes = 0;
    for (const SCapability& row : kTypeCapabilities)
        nTypes |= row.nKey;
    return nTypes;
}

int GetSupportedFilters(int nType)
{
    const SCapability* pRow = RowOf(kTypeCapabilities, nType);
    return pRow ? pRow->nFirst : 0;
}

// Narrower than the names known to GetSubFilterFlag: an approval signature gives
// PDF_SUBFILTER_PKCS7_DETACHED alone, though five SubFilters can be recognised.
int GetSupportedSubFilters(int nType)
{
    const SCapability* pRow = RowOf(kTypeCapabilities, nType);
    return pRow ? pRow->nSecond : 0;
}

// PDF_SUBFILTER_PKCS7_SHA1, for example, gives just PDF_DIGEST_SHA1, while the detached kinds give
// all five digests.
int GetSupportedDigestAlgorithms(int nSubFilter)
{
    const SCapability* pRow = RowOf(kSubFilterCapabilities, nSubFilter);
    return pRow ? pRow->nFirst : 0;
}

int GetSupportedEncryptAlgorithms(int nSubFilter)
{
    const SCapability* pRow = RowOf(kSubFilterCapabilities, nSubFilter);
    return pRow ? pRow->nSecond : 0;
}
