#ifndef VELLUM_SIGNATURES_PDFSIGNATUREFLAGS_H
#define VELLUM_SIGNATURES_PDFSIGNATUREFLAGS_H

// The kinds of signature, one bit each.
enum PdfSignatureType : int {
    PDF_SIGTYPE_CERTIFICATION = 1,
    PDF_SIGTYPE_APPROVAL = 2,
    PDF_SIGTYPE_USAGE_RIGHTS = 4,
    PDF_SIGTYPE_TIMESTAMP = 8,
};

// The /Filter of a signature dictionary.
enum PdfSignatureFilter : int {
    PDF_FILTER_PPKLITE = 1,
};

// The /SubFilter of a signature dictionary, one bit each.
enum PdfSubFilter : int {
    PDF_SUBFILTER_X509_RSA_SHA1 = 1,
    PDF_SUBFILTER_PKCS7_DETACHED = 2,
    PDF_SUBFILTER_PKCS7_SHA1 = 4,
    PDF_SUBFILTER_CADES_DETACHED = 8,
    PDF_SUBFILTER_RFC3161 = 16,
};

// Name <-> flag of the tables the engine knows: exact, case-sensitive names; an unknown name
// gives 0, a flag without a row (several bits included) gives null.
int GetFilterFlag(const char* name);
int GetSubFilterFlag(const char* name);
int GetDigestAlgorithmFlag(const char* name);
const char* GetFilterName(int nFlag);
const char* GetSubFilterName(int nFlag);

// What can be created: the signature types, and per type (exactly one) its Filters and
// SubFilters; per SubFilter (exactly one) its digests and key algorithms. 0 without a row.
int GetSupportedSigTypes();
int GetSupportedFilters(int nType);
int GetSupportedSubFilters(int nType);
int GetSupportedDigestAlgorithms(int nSubFilter);
int GetSupportedEncryptAlgorithms(int nSubFilter);

#endif
