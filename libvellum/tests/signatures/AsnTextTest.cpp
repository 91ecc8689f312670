/*
 * Checks how OpenSSL's ASN.1 strings, names, general names and times turn into the engine's UTF-16
 * text buffers and date fields. Most tests walk a table of raw input and expected result; the
 * inputs are built in memory and both texts are widened to plain number vectors before they are
 * compared. Two tests take their expectation from the openssl command instead, using certificates
 * and a time-stamp reply from the shared test PKI, and skip when the command is not there. Output
 * buffers are often filled beforehand, because a conversion has to replace or clear old content
 * even when it fails.
 */
#include "TestPki.h"

#include <gtest/gtest.h>

#include "core/PdfDateTime.h"
#include "core/PdfErrors.h"
#include "signatures/PdfAsnText.h"

#include <openssl/ts.h>
#include <openssl/x509.h>

#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<unsigned> Units(const CPdfStringBuffer& text)
{
    // Length() leaves out the terminating zero, so the vector holds just the text's own units.
    return std::vector<unsigned>(text.Data(), text.Data() + text.Length());
}

// Suits ASCII only: where char is signed, a byte above 0x7F would widen to a huge unsigned value
// instead of its code.
std::vector<unsigned> Units(const std::string& ascii) { return std::vector<unsigned>(ascii.begin(), ascii.end()); }

// The caller owns the result and frees it with ASN1_STRING_free. The length goes in explicitly, so
// zero bytes inside the input survive; null means an allocation failed.
ASN1_STRING* MakeString(int nType, const std::string& bytes)
{
    ASN1_STRING* pString = ASN1_STRING_type_new(nType);
    if (pString && !ASN1_STRING_set(pString, bytes.data(), static_cast<int>(bytes.size()))) {
        ASN1_STRING_free(pString);
        return nullptr;
    }
    return pString;
}

TEST(AsnStringToTextTest, EncodingsByType)
{
    // Inputs holding zero bytes are built with an explicit length, since a bare literal would end
    // at the first zero. A leading FE FF selects big-endian UTF-16 whatever the declared type, and
    // an odd last byte is dropped. Beyond the BMP a character becomes a surrogate pair: U+1F600
    // less 0x10000 is 0xF600, giving 0xD800 + 0x3D and 0xDC00 + 0x200. A cut UTF-8 sequence yields
    // one U+FFFD and the byte after it is read afresh, while the overlong C0 80 yields two.
    const struct {
        const char* what;
        int nType;
        std::string bytes;
        std::vector<unsigned> units;
    } kCases[] = {
        {"FE FF prefix", V_ASN1_OCTET_STRING, std::string("\xFE\xFF\x00\x41\x00\x42", 6), {0x41, 0x42}},
        {"FE FF odd byte", V_ASN1_PRINTABLESTRING, std::string("\xFE\xFF\x00\x41\x00", 5), {0x41}},
        {"FE FF first for UTF8String", V_ASN1_UTF8STRING, std::string("\xFE\xFF\x30\x42", 4), {0x3042}},
        {"UTF8String", V_ASN1_UTF8STRING, "M\xC3\xBCller", {'M', 0xFC, 'l', 'l', 'e', 'r'}},
        {"UTF8String beyond the BMP", V_ASN1_UTF8STRING, "\xF0\x9F\x98\x80!", {0xD83D, 0xDE00, '!'}},
        {"UTF8String cut sequence", V_ASN1_UTF8STRING, "a\xC3(", {'a', 0xFFFD, '('}},
        {"UTF8String truncated at the end", V_ASN1_UTF8STRING, "a\xE2\x82", {'a', 0xFFFD}},
        {"UTF8String overlong", V_ASN1_UTF8STRING, "\xC0\x80", {0xFFFD, 0xFFFD}},
        {"UTF8String surrogate", V_ASN1_UTF8STRING, "\xED\xA0\x80", {0xFFFD}},
        {"UTF8String ASCII", V_ASN1_UTF8STRING, "Test", Units("Test")},
        {"BMPString", V_ASN1_BMPSTRING, std::string("\x00M\x00\xFC\x30\x42", 6), {'M', 0xFC, 0x3042}},
        {"BMPString odd byte", V_ASN1_BMPSTRING, std::string("\x00M\x00", 3), {'M'}},
        {"UniversalString", V_ASN1_UNIVERSALSTRING, std::string("\x00\x00\x00\x41\x00\x01\xF6\x00", 8),
         {0x41, 0xD83D, 0xDE00}},
        {"UniversalString out of range", V_ASN1_UNIVERSALSTRING, std::string("\x00\x11\x00\x00", 4), {0xFFFD}},
        {"T61String through PDFDocEncoding", V_ASN1_T61STRING, "a\x80\xE9", {'a', 0x2022, 0xE9}},
        {"PrintableString", V_ASN1_PRINTABLESTRING, "Example", Units("Example")},
        {"empty IA5String", V_ASN1_IA5STRING, "", {}},
    };
    for (const auto& c : kCases) {
        ASN1_STRING* pString = MakeString(c.nType, c.bytes);
        ASSERT_TRUE(pString) << c.what;
        CPdfStringBuffer text;
        static const unsigned short kOld[] = {'o', 'l', 'd'};
        // Old content shows up a conversion that appends, or that leaves the buffer alone for the
        // empty string.
        text.Assign(kOld, 3);
        EXPECT_EQ(AsnStringToText(pString, text), PDF_OK) << c.what;
        EXPECT_EQ(Units(text), c.units) << c.what;
        // The text must also end in a zero unit just past Length(), for callers that read it as a
        // C string.
        EXPECT_EQ(text.CStr()[text.Length()], 0) << c.what;
        ASN1_STRING_free(pString);
    }
    CPdfStringBuffer text;
    EXPECT_EQ(AsnStringToText(nullptr, text), PDF_ERR_INVALID);
}

struct SNameDeleter {
    void operator()(X509_NAME* p) const { X509_NAME_free(p); }
};
typedef std::unique_ptr<X509_NAME, SNameDeleter> NamePtr;

NamePtr MakeName(const std::vector<std::pair<const char*, const char*>>& entries)
{
    NamePtr name(X509_NAME_new());
    // Length -1 means a zero-terminated value, position -1 appends, and set 0 starts a new RDN, so
    // the name keeps the order of the list.
    for (const auto& e : entries)
        X509_NAME_add_entry_by_txt(name.get(), e.first, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(e.second),
                                   -1, -1, 0);
    return name;
}

TEST(NameToTextTest, ComponentsInOrder)
{
    NamePtr name = MakeName({{"C", "DE"}, {"O", "Example"}, {"CN", "Test"}});
    CPdfStringBuffer text;
    ASSERT_EQ(NameToText(name.get(), text), PDF_OK);
    EXPECT_EQ(Units(text), Units("C=DE, O=Example, CN=Test"));
    // The buffer still holds the text from the call before, so the zero length shows that a null
    // name clears it.
    EXPECT_EQ(NameToText(nullptr, text), PDF_ERR_INVALID);
    EXPECT_EQ(text.Length(), 0u);
}

TEST(NameToTextTest, SubjectAsOpensslPrintsIt)
{
    if (!CTestPki::OpensslAvailable())
        GTEST_SKIP() << "no openssl command";
    const CTestPki* pPki = CTestPki::Get();
    ASSERT_TRUE(pPki);
    for (const char* cert : {"signer.der", "root.der", "v1.der"}) {
        // The compat option prints the name on one line with a slash before each component, such
        // as subject=/C=DE/CN=Test.
        std::string subject = pPki->Openssl(std::string("x509 -inform DER -in ") + cert + " -noout -subject -nameopt compat");
        ASSERT_EQ(subject.compare(0, 9, "subject=/"), 0) << subject;
        // The nine characters skipped include the first slash, so every slash left is a separator:
        // /C=DE/CN=Test becomes "C=DE, CN=Test". This holds as long as no value in the test
        // certificates contains a slash.
        std::string expected;
        for (char c : subject.substr(9, subject.find('\n') - 9))
            expected += c == '/' ? std::string(", ") : std::string(1, c);

        std::string der = pPki->Bytes(cert);
        // d2i_X509 moves the pointer it is given past the bytes it read, hence the separate
        // variable.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        X509* pCert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_TRUE(pCert) << cert;
        CPdfStringBuffer text;
        EXPECT_EQ(NameToText(X509_get_subject_name(pCert), text), PDF_OK);
        EXPECT_EQ(Units(text), Units(expected)) << cert;
        X509_free(pCert);
    }
}

TEST(NameToTextTest, EntryByShortName)
{
    // CN occurs twice and the later entry, Müller, is the one expected, not First.
    NamePtr name = MakeName({{"C", "DE"}, {"CN", "First"}, {"O", "Example"}, {"CN", "M\xC3\xBCller"}});
    CPdfStringBuffer text;
    EXPECT_EQ(GetNameEntryText(name.get(), "CN", text), PDF_OK);
    EXPECT_EQ(Units(text), (std::vector<unsigned>{'M', 0xFC, 'l', 'l', 'e', 'r'}));
    EXPECT_EQ(GetNameEntryText(name.get(), "O", text), PDF_OK);
    EXPECT_EQ(Units(text), Units("Example"));
    // A known attribute that the name lacks is "not found" and empties the text; a short name
    // unknown to the library is an invalid argument instead.
    EXPECT_EQ(GetNameEntryText(name.get(), "OU", text), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_EQ(GetNameEntryText(name.get(), "NoSuchAttribute", text), PDF_ERR_INVALID);
}

TEST(GeneralNameToTextTest, TextFormsByKind)
{
    NamePtr name = MakeName({{"C", "DE"}, {"CN", "Dir"}});
    GENERAL_NAME* pDir = GENERAL_NAME_new();
    ASSERT_TRUE(pDir);
    // set0 hands the name over to pDir, so it gets a duplicate; the original stays with the smart
    // pointer and would otherwise be freed twice.
    GENERAL_NAME_set0_value(pDir, GEN_DIRNAME, X509_NAME_dup(name.get()));
    const struct {
        const char* what;
        GENERAL_NAME* pName;
        int nStatus;
        std::string text;
    } kCases[] = {
        {"URI", a2i_GENERAL_NAME(nullptr, nullptr, nullptr, GEN_URI, "http://example.org/ca", 0), PDF_OK,
         "http://example.org/ca"},
        {"DNS", a2i_GENERAL_NAME(nullptr, nullptr, nullptr, GEN_DNS, "example.org", 0), PDF_OK, "example.org"},
        {"email", a2i_GENERAL_NAME(nullptr, nullptr, nullptr, GEN_EMAIL, "signer@example.org", 0), PDF_OK,
         "signer@example.org"},
        {"dirName", pDir, PDF_OK, "C=DE, CN=Dir"},
        {"IP address", a2i_GENERAL_NAME(nullptr, nullptr, nullptr, GEN_IPADD, "10.0.0.1", 0), PDF_ERR_UNSUPPORTED, ""},
        {"registered ID", a2i_GENERAL_NAME(nullptr, nullptr, nullptr, GEN_RID, "1.2.3.4", 0), PDF_ERR_UNSUPPORTED,
         ""},
    };
    for (const auto& c : kCases) {
        ASSERT_TRUE(c.pName) << c.what;
        CPdfStringBuffer text;
        static const unsigned short kOld[] = {'o', 'l', 'd'};
        // The unsupported kinds expect empty text, so the old content has to go even when the
        // conversion fails.
        text.Assign(kOld, 3);
        EXPECT_EQ(GeneralNameToText(c.pName, text), c.nStatus) << c.what;
        EXPECT_EQ(Units(text), Units(c.text)) << c.what;
        // Frees the names made inside the table, pDir included; the table itself owns nothing.
        GENERAL_NAME_free(c.pName);
    }
    GENERAL_NAME* pUnknown = GENERAL_NAME_new();
    ASSERT_TRUE(pUnknown);
    // The kinds run from 0 (GEN_OTHERNAME) to 8 (GEN_RID), so 9 is the first value outside them.
    pUnknown->type = 9;
    CPdfStringBuffer text;
    EXPECT_EQ(GeneralNameToText(pUnknown, text), PDF_ERR_INVALID);
    EXPECT_EQ(GeneralNameToText(nullptr, text), PDF_ERR_INVALID);
    // Freeing picks the union member by type, so a valid kind is put back first.
    pUnknown->type = GEN_OTHERNAME;
    GENERAL_NAME_free(pUnknown);
}

TEST(AsnTimeToDateTest, UtcAndGeneralizedTimes)
{
    // Offsets are minutes east of UTC: -0530 gives -(5 * 60 + 30) = -330. A two-digit year of 50
    // or more belongs to 19xx, a smaller one to 20xx, so 49 and 50 are a century apart. Fractions
    // after a dot or comma are cut off, not rounded. A stray letter is invalid, text too short for
    // a year is "not found", and a well-formed time in an OCTET STRING is refused for its type.
    const struct {
        int nType;
        const char* text;
        int nStatus;
        int year, month, day, hour, minute, second, offset;
    } kCases[] = {
        {V_ASN1_UTCTIME, "491231235959Z", PDF_OK, 2049, 12, 31, 23, 59, 59, 0},
        {V_ASN1_UTCTIME, "500101000000Z", PDF_OK, 1950, 1, 1, 0, 0, 0, 0},
        {V_ASN1_UTCTIME, "240101120000-0530", PDF_OK, 2024, 1, 1, 12, 0, 0, -330},
        {V_ASN1_GENERALIZEDTIME, "20240229120001.294Z", PDF_OK, 2024, 2, 29, 12, 0, 1, 0},
        {V_ASN1_GENERALIZEDTIME, "20240101120000,5Z", PDF_OK, 2024, 1, 1, 12, 0, 0, 0},
        {V_ASN1_GENERALIZEDTIME, "20240101120000+0100", PDF_OK, 2024, 1, 1, 12, 0, 0, 60},
        {V_ASN1_GENERALIZEDTIME, "20240101120000.123+0130", PDF_OK, 2024, 1, 1, 12, 0, 0, 90},
        {V_ASN1_GENERALIZEDTIME, "20240101120000+01'00", PDF_OK, 2024, 1, 1, 12, 0, 0, 60},
        {V_ASN1_GENERALIZEDTIME, "2024010112000x", PDF_ERR_INVALID, 0, 0, 0, 0, 0, 0, 0},
        {V_ASN1_GENERALIZEDTIME, "202", PDF_ERR_NOT_FOUND, 0, 0, 0, 0, 0, 0, 0},
        {V_ASN1_OCTET_STRING, "20240101120000Z", PDF_ERR_INVALID, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        ASN1_STRING* pTime = MakeString(c.nType, c.text);
        ASSERT_TRUE(pTime) << c.text;
        CPdfDateTime date;
        EXPECT_EQ(AsnTimeToDate(pTime, &date), c.nStatus) << c.text;
        // The zeros in the failing rows are only fillers; the fields are compared after a success
        // alone.
        if (c.nStatus == PDF_OK) {
            EXPECT_EQ(date.m_nYear, c.year) << c.text;
            EXPECT_EQ(date.m_nMonth, c.month) << c.text;
            EXPECT_EQ(date.m_nDay, c.day) << c.text;
            EXPECT_EQ(date.m_nHour, c.hour) << c.text;
            EXPECT_EQ(date.m_nMinute, c.minute) << c.text;
            EXPECT_EQ(date.m_nSecond, c.second) << c.text;
            EXPECT_EQ(date.m_nOffset, c.offset) << c.text;
        }
        ASN1_STRING_free(pTime);
    }
    CPdfDateTime date;
    EXPECT_EQ(AsnTimeToDate(nullptr, &date), PDF_ERR_INVALID);
}

// PDF dates keep their own zone form: the ASN.1 forms are not taken there.
TEST(AsnTimeToDateTest, PdfDatesUnchanged)
{
    CPdfDateTime date;
    // The first two strings use a zone and a fraction that AsnTimeToDate accepts, so the leniency
    // must stay out of Parse. The last argument is the exact string length, 2 + 14 + 5 = 21 here.
    EXPECT_EQ(date.Parse(0, "D:20240101120000+0100", 21), PDF_ERR_INVALID);
    EXPECT_EQ(date.Parse(0, "D:20240101120000.5Z", 19), PDF_ERR_INVALID);
    EXPECT_EQ(date.Parse(0, "D:20240101120000+01'30", 22), PDF_OK);
    EXPECT_EQ(date.m_nOffset, 90);
}

// A time-stamp authority giving milliseconds: its genTime as openssl ts prints it.
TEST(AsnTimeToDateTest, TimeStampGenTime)
{
    if (!CTestPki::OpensslAvailable())
        GTEST_SKIP() << "no openssl command";
    const CTestPki* pPki = CTestPki::Get();
    ASSERT_TRUE(pPki);
    std::string reply = pPki->TimeStampReply("stamped data");
    ASSERT_FALSE(reply.empty());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(reply.data());
    TS_RESP* pResponse = d2i_TS_RESP(nullptr, &p, static_cast<long>(reply.size()));
    ASSERT_TRUE(pResponse);
    // The time belongs to the response, which therefore is freed only at the end of the test.
    const ASN1_GENERALIZEDTIME* pTime = TS_TST_INFO_get_time(TS_RESP_get_tst_info(pResponse));
    ASSERT_TRUE(pTime);
    CPdfDateTime date;
    EXPECT_EQ(AsnTimeToDate(pTime, &date), PDF_OK);

    // The openssl command below names the file without a directory, so it has to lie where the PKI
    // object runs its commands.
    std::string path = pPki->Path("genTime.tsr");
    FILE* pFile = fopen(path.c_str(), "wb");
    ASSERT_TRUE(pFile);
    fwrite(reply.data(), 1, reply.size(), pFile);
    fclose(pFile);
    std::string printed = pPki->Openssl("ts -reply -in genTime.tsr -text");
    size_t at = printed.find("Time stamp: ");
    ASSERT_NE(at, std::string::npos) << printed;
    char month[4] = {};
    int day = 0, hour = 0, minute = 0, second = 0, year = 0;
    // The text starts 12 characters after the match, the length of "Time stamp: ". The starred set
    // skips the fraction of a second without being counted, which leaves six conversions.
    ASSERT_EQ(sscanf(printed.c_str() + at + 12, "%3s %d %d:%d:%d%*[.0-9] %d", month, &day, &hour, &minute, &second, &year), 6)
        << printed.substr(at, 60);
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // Each month takes three letters, so its offset gives the number: Mar is found at 6, and 6 / 3
    // + 1 = 3.
    EXPECT_EQ(date.m_nMonth, static_cast<int>((strstr(kMonths, month) - kMonths) / 3 + 1));
    EXPECT_EQ(date.m_nYear, year);
    EXPECT_EQ(date.m_nDay, day);
    EXPECT_EQ(date.m_nHour, hour);
    EXPECT_EQ(date.m_nMinute, minute);
    EXPECT_EQ(date.m_nSecond, second);
    EXPECT_EQ(date.m_nOffset, 0);
    long long nNow = time(nullptr);
    // The stamp was made moments ago, so ten minutes of slack is ample, while a slip of an hour in
    // ToTime's zone handling would fail.
    EXPECT_LE(llabs(date.ToTime() - nNow), 600);
    TS_RESP_free(pResponse);
}

}  // namespace
