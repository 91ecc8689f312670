/*
 * Converts OpenSSL's ASN.1 times, strings and names into the engine's dates and UTF-16 text.
 * String conversion picks a decoder from the leading bytes or the ASN.1 type, and the decoders
 * append units to the caller's buffer until the input ends or an append fails. Name entries and
 * the e-mail, DNS and URI kinds of general name go through that same string conversion, while
 * whole names are printed by OpenSSL into a memory BIO and copied from there.
 */
#include "signatures/PdfAsnText.h"

#include "core/PdfDateTime.h"
#include "fonts/PdfDocEncoding.h"

#include <openssl/bio.h>

namespace {

const unsigned kReplacement = 0xFFFD;

int AppendCodePoint(CPdfStringBuffer& text, unsigned nCodePoint)
{
    // Surrogate values are not characters, and UTF-16 cannot express anything above 10FFFF. Both
    // can arrive from UTF-32 input, and surrogates from three-byte UTF-8 such as ED A0 80.
    if (nCodePoint > 0x10FFFF || (nCodePoint >= 0xD800 && nCodePoint <= 0xDFFF))
        nCodePoint = kReplacement;
    if (nCodePoint < 0x10000)
        return text.AppendChar(static_cast<unsigned short>(nCodePoint));
    // The remaining 20 bits are split ten and ten: U+1F600 leaves F600, which gives the pair D83D
    // DE00.
    nCodePoint -= 0x10000;
    unsigned short units[2] = {static_cast<unsigned short>(0xD800 | (nCodePoint >> 10)),
                               static_cast<unsigned short>(0xDC00 | (nCodePoint & 0x3FF))};
    return text.Append(units, 2);
}

// One code point of UTF-8 at p (n > 0 bytes left); *pUsed gets the bytes it took. A bad
// sequence gives U+FFFD for its longest valid start.
unsigned DecodeUtf8(const unsigned char* p, unsigned n, unsigned* pUsed)
{
    unsigned char lead = p[0];
    *pUsed = 1;
    if (lead < 0x80)
        return lead;
    unsigned nMore, nMinimum, nCodePoint;
    // C0 and C1 are left out because they could only start overlong forms of ASCII; leads above F4
    // would pass 10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        nMore = 1;
        nMinimum = 0x80;
        nCodePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        nMore = 2;
        nMinimum = 0x800;
        nCodePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        nMore = 3;
        nMinimum = 0x10000;
        nCodePoint = lead & 0x07;
    } else {
        return kReplacement;
    }
    for (unsigned i = 1; i <= nMore; ++i) {
        // The length test comes first so that p[i] stays inside the input. The offending byte is
        // not consumed: for E2 82 41 two bytes become one U+FFFD and 41 is decoded next as "A".
        if (i >= n || (p[i] & 0xC0) != 0x80) {
            *pUsed = i;
            return kReplacement;
        }
        nCodePoint = (nCodePoint << 6) | (p[i] & 0x3F);
    }
    *pUsed = nMore + 1;
    // Overlong forms are caught here: E0 80 80 yields 0, below the minimum of 800 hex, and is
    // replaced as a whole.
    return nCodePoint < nMinimum ? kReplacement : nCodePoint;
}

int AppendUtf8(CPdfStringBuffer& text, const unsigned char* p, unsigned n)
{
    // One unit per byte is enough, since even a four-byte sequence yields just two units.
    int status = text.Reserve(n);
    for (unsigned i = 0; status == PDF_OK && i < n;) {
        unsigned nUsed = 0;
        unsigned nCodePoint = DecodeUtf8(p + i, n - i, &nUsed);
        status = AppendCodePoint(text, nCodePoint);
        i += nUsed;
    }
    return status;
}

// Big-endian units of nWidth bytes (2: UTF-16, 4: UTF-32); an incomplete last unit is dropped.
int AppendBigEndian(CPdfStringBuffer& text, const unsigned char* p, unsigned n, unsigned nWidth)
{
    // A UTF-32 value may need a surrogate pair, hence two units for each; 7 bytes of UTF-16 count
    // as three units.
    int status = text.Reserve(n / nWidth * (nWidth == 4 ? 2 : 1));
    for (unsigned i = 0; status == PDF_OK && i + nWidth <= n; i += nWidth) {
        unsigned nValue = 0;
        for (unsigned k = 0; k < nWidth; ++k)
            nValue = (nValue << 8) | p[i + k];
        // UTF-16 units are copied as they stand, which keeps surrogate pairs intact; UTF-32 values
        // still have to be checked and split.
        status = nWidth == 2 ? text.AppendChar(static_cast<unsigned short>(nValue)) : AppendCodePoint(text, nValue);
    }
    return status;
}

int AppendPdfDocEncoding(CPdfStringBuffer& text, const unsigned char* p, unsigned n)
{
    int status = text.Reserve(n);
    for (unsigned i = 0; status == PDF_OK && i < n; ++i)
        status = text.AppendChar(static_cast<unsigned short>(PdfDocEncodingToUnicode(nullptr, p[i])));
    return status;
}

int AppendAscii(CPdfStringBuffer& text, const char* p, unsigned n)
{
    int status = text.Reserve(n);
    for (unsigned i = 0; status == PDF_OK && i < n; ++i)
        status = text.AppendChar(static_cast<unsigned char>(p[i]));
    return status;
}

}  // namespace

int AsnTimeToDate(const ASN1_TIME* pTime, CPdfDateTime* pDate)
{
    if (!pTime)
        return PDF_ERR_INVALID;
    int nType = ASN1_STRING_type(pTime);
    // ASN1_TIME is the general ASN.1 string structure, so the type field alone tells which of the
    // two layouts the characters follow.
    if (nType != V_ASN1_UTCTIME && nType != V_ASN1_GENERALIZEDTIME)
        return PDF_ERR_INVALID;
    int nLength = ASN1_STRING_length(pTime);
    if (nLength < 0)
        return PDF_ERR_INVALID;
    const char* pData = reinterpret_cast<const char*>(ASN1_STRING_get0_data(pTime));
    return pDate->Parse(nType == V_ASN1_UTCTIME ? 1 : 2, pData, static_cast<unsigned>(nLength));
}

int AsnStringToText(const ASN1_STRING* pString, CPdfStringBuffer& text)
{
    text.Empty();
    if (!pString)
        return PDF_ERR_INVALID;
    int nLength = ASN1_STRING_length(pString);
    if (nLength < 0)
        return PDF_ERR_INVALID;
    const unsigned char* p = ASN1_STRING_get0_data(pString);
    unsigned n = static_cast<unsigned>(nLength);
    if (n == 0)
        return PDF_OK;
    int status;
    // The mark is tested before the type and is not part of the text: FE FF 00 41 gives "A" even
    // in a PrintableString. Requiring two bytes keeps p[1] in range.
    if (n > 1 && p[0] == 0xFE && p[1] == 0xFF)
        status = AppendBigEndian(text, p + 2, n - 2, 2);
    else if (ASN1_STRING_type(pString) == V_ASN1_UTF8STRING)
        status = AppendUtf8(text, p, n);
    else if (ASN1_STRING_type(pString) == V_ASN1_BMPSTRING)
        status = AppendBigEndian(text, p, n, 2);
    else if (ASN1_STRING_type(pString) == V_ASN1_UNIVERSALSTRING)
        status = AppendBigEndian(text, p, n, 4);
    else
        status = AppendPdfDocEncoding(text, p, n);
    // A decoder may have appended part of the text before it failed.
    if (status != PDF_OK)
        text.Empty();
    return status;
}

int NameToText(const X509_NAME* pName, CPdfStringBuffer& text)
{
    text.Empty();
    BIO* pBio = BIO_new(BIO_s_mem());
    if (!pBio)
        return PDF_ERR_NO_MEMORY;
    int status = PDF_OK;
    char line[999];
    int nLine = 0;
    if (!pName || X509_NAME_print(pBio, pName, 0) <= 0)
        status = PDF_ERR_INVALID;
    else if ((nLine = BIO_gets(pBio, line, sizeof(line))) < 0)
        status = PDF_ERR_INVALID;
    // The characters are already in the local buffer, so the BIO can go before they are appended.
    BIO_free(pBio);
    if (status == PDF_OK)
        status = AppendAscii(text, line, static_cast<unsigned>(nLine));
    if (status != PDF_OK)
        text.Empty();
    return status;
}

int GetNameEntryText(const X509_NAME* pName, const char* pShortName, CPdfStringBuffer& text)
{
    text.Empty();
    int nNid = pShortName ? OBJ_sn2nid(pShortName) : NID_undef;
    if (nNid == NID_undef || !pName)
        return PDF_ERR_INVALID;
    bool bFound = false;
    // The loop runs on after a match, and each conversion empties the text first, so the last
    // match remains: CN=A followed by CN=B gives "B". A matching entry that fails to convert ends
    // the search with its status.
    for (int i = 0; i < X509_NAME_entry_count(pName); ++i) {
        const X509_NAME_ENTRY* pEntry = X509_NAME_get_entry(pName, i);
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(pEntry)) != nNid)
            continue;
        int status = AsnStringToText(X509_NAME_ENTRY_get_data(pEntry), text);
        if (status != PDF_OK)
            return status;
        bFound = true;
    }
    return bFound ? PDF_OK : PDF_ERR_NOT_FOUND;
}

int GeneralNameToText(const GENERAL_NAME* pName, CPdfStringBuffer& text)
{
    text.Empty();
    // Separates kinds outside the known range, which are invalid, from known kinds without a text
    // form, which reach the default case.
    if (!pName || pName->type < GEN_OTHERNAME || pName->type > GEN_RID)
        return PDF_ERR_INVALID;
    switch (pName->type) {
    // These three kinds share the IA5String member of the union, so one conversion serves them.
    case GEN_EMAIL:
    case GEN_DNS:
    case GEN_URI:
        return AsnStringToText(pName->d.ia5, text);
    case GEN_DIRNAME:
        return NameToText(pName->d.directoryName, text);
    default:
        return PDF_ERR_UNSUPPORTED;
    }
}
