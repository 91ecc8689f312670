#ifndef VELLUM_JNI_SIGNATURES_CERTIFICATEVIEWS_H
#define VELLUM_JNI_SIGNATURES_CERTIFICATEVIEWS_H

#include "core/PdfDateTime.h"
#include "core/PdfString.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfCertificateExtension.h"

// What the certificate natives show, without Java: the pieces a fuzzer can run alone.

// The subject's (or issuer's) common name, else its e-mail address, else empty text; 0 or the
// certificate's error.
int CertificateDisplayName(const CPdfCertificate& certificate, bool bIssuer, CPdfStringBuffer& text);

// The PDF date text of a set date; false for an unset one or one that cannot be written.
bool FormatSetDate(const CPdfDateTime& date, CPdfAsciiStringBuffer& text);

// The extension at the index in the certificate's order; null outside the list.
const CPdfCertificateExtension* CertificateExtensionAt(const CPdfCertificate& certificate, int nIndex);
// The Java class that shows an extension of the kind.
const char* ExtensionClassName(int nKind);

// The extension as its own kind; null for none or an extension of another kind.
const CPdfCertKeyUsage* AsKeyUsage(const CPdfCertificateExtension* pExtension);
const CPdfCertBasicConstraints* AsBasicConstraints(const CPdfCertificateExtension* pExtension);
const CPdfCertXKeyUsage* AsExtendedKeyUsage(const CPdfCertificateExtension* pExtension);
// The unknown purpose at the index; null outside the list.
const CPdfAsciiStringBuffer* UnknownXKeyUsageAt(const CPdfCertXKeyUsage& usage, int nIndex);

#endif
