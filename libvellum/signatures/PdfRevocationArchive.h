#ifndef VELLUM_SIGNATURES_PDFREVOCATIONARCHIVE_H
#define VELLUM_SIGNATURES_PDFREVOCATIONARCHIVE_H

#include <openssl/asn1.h>
#include <openssl/ocsp.h>
#include <openssl/safestack.h>
#include <openssl/x509.h>

// The revocation data a PDF signature carries as a signed attribute:
//   RevocationInfoArchival ::= SEQUENCE {
//     crl           [0] EXPLICIT SEQUENCE OF CRL OPTIONAL,
//     ocsp          [1] EXPLICIT SEQUENCE OF OCSPResponse OPTIONAL,
//     otherRevInfo  [2] EXPLICIT SEQUENCE OF OtherRevInfo OPTIONAL }
//   OtherRevInfo ::= SEQUENCE { type OBJECT IDENTIFIER, value OCTET STRING }
// Absent lists are null.

struct ADBE_OTHER_REV_INFO {
    ASN1_OBJECT* type;
    ASN1_OCTET_STRING* value;
};

DEFINE_STACK_OF(ADBE_OTHER_REV_INFO)
// The library has no typed list functions of its own for OCSP responses.
DEFINE_STACK_OF(OCSP_RESPONSE)

struct ADBE_REVOCATION_INFO_ARCHIVAL {
    STACK_OF(X509_CRL) * crls;
    STACK_OF(OCSP_RESPONSE) * ocspResponses;
    STACK_OF(ADBE_OTHER_REV_INFO) * otherRevInfo;
};

DECLARE_ASN1_FUNCTIONS(ADBE_OTHER_REV_INFO)
DECLARE_ASN1_FUNCTIONS(ADBE_REVOCATION_INFO_ARCHIVAL)

#endif
