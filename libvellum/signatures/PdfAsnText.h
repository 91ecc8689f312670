#ifndef VELLUM_SIGNATURES_PDFASNTEXT_H
#define VELLUM_SIGNATURES_PDFASNTEXT_H

#include "core/PdfString.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

class CPdfDateTime;

// ASN.1 values of certificates, CRLs and time stamps as engine dates and UTF-16 texts. Each
// function empties or resets its output first and leaves it so on failure.

// UTCTime (years below 50 are 20xx) or GeneralizedTime, fractional seconds and "+hhmm" zones
// accepted; -999 for none or another type, else the date parser's status.
int AsnTimeToDate(const ASN1_TIME* pTime, CPdfDateTime* pDate);

// A string starting FE FF is UTF-16BE whatever its type; otherwise a UTF8String is UTF-8
// (bad sequences U+FFFD), a BMPString UTF-16BE and a UniversalString UTF-32BE, and every
// other type is taken byte by byte as PDFDocEncoding. -999 for none, -1000.
int AsnStringToText(const ASN1_STRING* pString, CPdfStringBuffer& text);

// The name as the crypto library prints it on one line: "C=DE, O=Example, CN=Test" (other
// bytes escaped by the library). -999 when it cannot print, -1000.
int NameToText(const X509_NAME* pName, CPdfStringBuffer& text);

// The value of the name's last entry with that short attribute name ("CN"); -999 for a name
// the library does not know, -998 when the name has no such entry.
int GetNameEntryText(const X509_NAME* pName, const char* pShortName, CPdfStringBuffer& text);

// The text of an e-mail, DNS or URI name and of a directory name; -997 for the kinds that have
// no text form (other, X.400, EDI party, IP address, registered ID), -999 for none or an
// unknown kind.
int GeneralNameToText(const GENERAL_NAME* pName, CPdfStringBuffer& text);

#endif
