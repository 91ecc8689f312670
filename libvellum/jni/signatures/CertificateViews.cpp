/*
 * Picks and checks what the certificate natives show, with no Java calls and no state of its own.
 * Pointers returned from the list lookups and the casts are borrowed: no reference is added for
 * the caller.
 */
#include "jni/signatures/CertificateViews.h"

#include "core/PdfErrors.h"

#include <initializer_list>

int CertificateDisplayName(const CPdfCertificate& certificate, bool bIssuer, CPdfStringBuffer& text)
{
    int status = PDF_ERR_NOT_FOUND;
    // Only a missing entry moves the search on; success or another error ends it. Without a CN but
    // with an emailAddress, the first pass gives PDF_ERR_NOT_FOUND and the second returns the
    // address.
    for (const char* pEntry : {"CN", "emailAddress"}) {
        status = bIssuer ? certificate.GetIssuerName(pEntry, text) : certificate.GetSubjectName(pEntry, text);
        if (status != PDF_ERR_NOT_FOUND)
            return status;
    }
    // Having neither name is no error. The text is emptied so that nothing the caller had in it
    // passes for a name.
    text.Empty();
    return PDF_OK;
}

bool FormatSetDate(const CPdfDateTime& date, CPdfAsciiStringBuffer& text)
{
    return !date.IsEmpty() && date.Format(text) == PDF_OK;
}

const CPdfCertificateExtension* CertificateExtensionAt(const CPdfCertificate& certificate, int nIndex)
{
    const CPdfCertificateExtensionList& list = certificate.GetExtensions();
    // With three extensions, 0 to 2 give an entry, while 3 and -1 give null.
    return nIndex >= 0 && static_cast<unsigned>(nIndex) < list.Size() ? list[static_cast<unsigned>(nIndex)] : nullptr;
}

const char* ExtensionClassName(int nKind)
{
    switch (nKind) {
    case PDF_CERT_EXT_BASIC_CONSTRAINTS:
        return "com/quiverdocs/pdf/signatures/PDFCertificateBasicConstraints";
    case PDF_CERT_EXT_EXTENDED_KEY_USAGE:
        return "com/quiverdocs/pdf/signatures/PDFCertificateExtendedKeyUsage";
    case PDF_CERT_EXT_KEY_USAGE:
        return "com/quiverdocs/pdf/signatures/PDFCertificateKeyUsage";
    // A kind without a class of its own is still shown, through the base class.
    default:
        return "com/quiverdocs/pdf/signatures/PDFCertificateExtension";
    }
}

// Extensions of these kinds are always made as their subclass; the kind tells which.
const CPdfCertKeyUsage* AsKeyUsage(const CPdfCertificateExtension* pExtension)
{
    return pExtension && pExtension->GetType() == PDF_CERT_EXT_KEY_USAGE
               ? static_cast<const CPdfCertKeyUsage*>(pExtension)
               : nullptr;
}

const CPdfCertBasicConstraints* AsBasicConstraints(const CPdfCertificateExtension* pExtension)
{
    return pExtension && pExtension->GetType() == PDF_CERT_EXT_BASIC_CONSTRAINTS
               ? static_cast<const CPdfCertBasicConstraints*>(pExtension)
               : nullptr;
}

const CPdfCertXKeyUsage* AsExtendedKeyUsage(const CPdfCertificateExtension* pExtension)
{
    return pExtension && pExtension->GetType() == PDF_CERT_EXT_EXTENDED_KEY_USAGE
               ? static_cast<const CPdfCertXKeyUsage*>(pExtension)
               : nullptr;
}

const CPdfAsciiStringBuffer* UnknownXKeyUsageAt(const CPdfCertXKeyUsage& usage, int nIndex)
{
    // The sign has to be tested before the cast, which would turn -1 into 4294967295. The upper
    // end is left to the engine's lookup.
    return nIndex >= 0 ? usage.GetUnknownXKeyUsage(static_cast<unsigned>(nIndex)) : nullptr;
}
