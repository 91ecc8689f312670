/*
 * Checks the ASN.1 template of the revocation archive in both directions against an independent
 * implementation. One test encodes an archive here and has a Python script print its parts, one
 * decodes an archive the script wrote, and one covers an archive that holds nothing but a CRL. The
 * CRLs and OCSP responses come from the shared test PKI, and data passes between the two sides
 * through temporary DER files.
 */
#include "TestCorpus.h"
#include "TestHex.h"
#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "signatures/PdfRevocationArchive.h"

#include <unistd.h>

#include <string>

namespace {

// Debian's python with asn1crypto, whose pdf module knows the archive: the oracle of these tests.
bool OracleAvailable()
{
    // Starts at -1 so that a command that never ran counts as unavailable. Importing the module is
    // the whole probe: it fails if either the interpreter or asn1crypto is absent.
    int nExit = -1;
    RunCommand("/usr/bin/python3 -c 'import asn1crypto.pdf' 2>/dev/null", &nExit);
    return nExit == 0;
}

std::string RunOracle(const std::string& script, const std::string& path)
{
    // The script goes through a file, so its quotes and line breaks need no shell escaping; the
    // data path reaches it as sys.argv[1]. A failing script fails the test and prints its own
    // source.
    std::string scriptPath = WriteTempFile("oracle.py", script);
    int nExit = -1;
    std::string out = RunCommand("/usr/bin/python3 " + QuoteArgument(scriptPath) + " " + QuoteArgument(path), &nExit);
    unlink(scriptPath.c_str());
    EXPECT_EQ(nExit, 0) << script;
    return out;
}

// One helper for the i2d functions used here. Because pDer starts as null, OpenSSL allocates the
// buffer itself, and it has to be given back with OPENSSL_free. A failed encoding yields an empty
// string, which callers must rule out before using the result.
template <typename T>
std::string Encode(T* pValue, int (*pI2d)(const T*, unsigned char**))
{
    unsigned char* pDer = nullptr;
    int nLength = pI2d(pValue, &pDer);
    std::string der = nLength > 0 ? std::string(reinterpret_cast<char*>(pDer), static_cast<size_t>(nLength)) : "";
    OPENSSL_free(pDer);
    return der;
}

X509_CRL* DecodeCrl(const std::string& der)
{
    // d2i moves the pointer it is given past what it has read, so it gets a local copy. The caller
    // owns the result, which is null for malformed input.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
}

OCSP_RESPONSE* DecodeOcsp(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_OCSP_RESPONSE(nullptr, &p, static_cast<long>(der.size()));
}

ADBE_REVOCATION_INFO_ARCHIVAL* DecodeArchive(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_ADBE_REVOCATION_INFO_ARCHIVAL(nullptr, &p, static_cast<long>(der.size()));
}

class RevocationArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the openssl command and the oracle are needed, so the absence of either skips the
        // tests instead of failing them. The PKI is fetched only after that check.
        if (!CTestPki::OpensslAvailable() || !OracleAvailable())
            GTEST_SKIP() << "no openssl command or python3-asn1crypto";
        m_pPki = CTestPki::Get();
        ASSERT_TRUE(m_pPki);
    }

    const CTestPki* m_pPki = nullptr;
};

TEST_F(RevocationArchiveTest, OursReadByTheOracle)
{
    ADBE_REVOCATION_INFO_ARCHIVAL* pArchive = ADBE_REVOCATION_INFO_ARCHIVAL_new();
    ASSERT_TRUE(pArchive);
    // The archive's three lists are optional and start as null, so each has to be created before
    // anything can be pushed. A successful push hands the element to the list, and freeing the
    // archive later frees the lists with their contents.
    pArchive->crls = sk_X509_CRL_new_null();
    pArchive->ocspResponses = sk_OCSP_RESPONSE_new_null();
    pArchive->otherRevInfo = sk_ADBE_OTHER_REV_INFO_new_null();
    for (const char* crl : {"root.crl", "inter.crl"})
        ASSERT_GT(sk_X509_CRL_push(pArchive->crls, DecodeCrl(m_pPki->Bytes(crl))), 0);
    ASSERT_GT(sk_OCSP_RESPONSE_push(pArchive->ocspResponses, DecodeOcsp(m_pPki->Bytes("signer.ocsp"))), 0);
    ADBE_OTHER_REV_INFO* pOther = ADBE_OTHER_REV_INFO_new();
    ASSERT_TRUE(pOther);
    // The new structure already holds a placeholder object in type, which is given up before the
    // pointer is replaced. The value is an existing octet string, and the set call copies the five
    // bytes into it.
    ASN1_OBJECT_free(pOther->type);
    pOther->type = OBJ_txt2obj("1.2.3.4.5", 1);
    ASN1_OCTET_STRING_set(pOther->value, reinterpret_cast<const unsigned char*>("other"), 5);
    ASSERT_GT(sk_ADBE_OTHER_REV_INFO_push(pArchive->otherRevInfo, pOther), 0);
    std::string der = Encode(pArchive, i2d_ADBE_REVOCATION_INFO_ARCHIVAL);
    ADBE_REVOCATION_INFO_ARCHIVAL_free(pArchive);
    ASSERT_FALSE(der.empty());

    std::string path = WriteTempFile("archive.der", der);
    std::string out = RunOracle(R"(import sys
from asn1crypto import pdf
a = pdf.RevocationInfoArchival.load(open(sys.argv[1], 'rb').read())
for c in a['crl']: print('crl', c.dump().hex())
for r in a['ocsp']: print('ocsp', r.dump().hex())
for o in a['other_rev_info']: print('other', o['type'].dotted, o['value'].native.hex())
)",
                                path);
    unlink(path.c_str());
    int nExit = -1;
    // The expected bytes of the second CRL are converted from its PEM form by openssl, so they
    // don't depend on the DER file that was pushed above.
    std::string interCrl = RunCommand("openssl crl -in " + QuoteArgument(m_pPki->Path("inter.crl.pem")) + " -outform DER", &nExit);
    ASSERT_EQ(nExit, 0);
    EXPECT_EQ(out, "crl " + LowerHex(m_pPki->Bytes("root.crl")) + "\ncrl " + LowerHex(interCrl) + "\nocsp " +
                       LowerHex(m_pPki->Bytes("signer.ocsp")) + "\nother 1.2.3.4.5 " + LowerHex("other") + "\n");
}

TEST_F(RevocationArchiveTest, OraclesReadByUs)
{
    std::string path = TempPath("oracle-archive.der");
    RunOracle(R"(import sys
from asn1crypto import pdf, crl, ocsp, core
d = ')" + m_pPki->Dir() + R"('
a = pdf.RevocationInfoArchival({
  'crl': [crl.CertificateList.load(open(d + '/' + n, 'rb').read()) for n in ('inter.crl', 'root.crl')],
  'ocsp': [ocsp.OCSPResponse.load(open(d + '/' + n, 'rb').read()) for n in ('signer.ocsp', 'revoked.ocsp')],
  'other_rev_info': [pdf.OtherRevInfo({'type': '1.3.6.1.4.1.99', 'value': b'\x01\x02\x03'})],
})
open(sys.argv[1], 'wb').write(a.dump())
)",
              path);
    std::string der = ReadWholeFile(path);
    unlink(path.c_str());
    ADBE_REVOCATION_INFO_ARCHIVAL* pArchive = DecodeArchive(der);
    ASSERT_TRUE(pArchive);
    ASSERT_EQ(sk_X509_CRL_num(pArchive->crls), 2);
    // The script stored inter.crl before root.crl, the reverse of the other test, so these
    // comparisons also show that the order of the list survives. Encoding each element again gives
    // bytes that can be held against the PKI's files.
    EXPECT_EQ(Encode(sk_X509_CRL_value(pArchive->crls, 0), i2d_X509_CRL), m_pPki->Bytes("inter.crl"));
    EXPECT_EQ(Encode(sk_X509_CRL_value(pArchive->crls, 1), i2d_X509_CRL), m_pPki->Bytes("root.crl"));
    ASSERT_EQ(sk_OCSP_RESPONSE_num(pArchive->ocspResponses), 2);
    EXPECT_EQ(Encode(sk_OCSP_RESPONSE_value(pArchive->ocspResponses, 1), i2d_OCSP_RESPONSE), m_pPki->Bytes("revoked.ocsp"));
    ASSERT_EQ(sk_ADBE_OTHER_REV_INFO_num(pArchive->otherRevInfo), 1);
    ADBE_OTHER_REV_INFO* pOther = sk_ADBE_OTHER_REV_INFO_value(pArchive->otherRevInfo, 0);
    char dotted[64];
    OBJ_obj2txt(dotted, sizeof(dotted), pOther->type, 1);
    EXPECT_STREQ(dotted, "1.3.6.1.4.1.99");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(pOther->value)),
                          static_cast<size_t>(ASN1_STRING_length(pOther->value))),
              "\x01\x02\x03");
    // Our encoding of what we read is the oracle's.
    EXPECT_EQ(Encode(pArchive, i2d_ADBE_REVOCATION_INFO_ARCHIVAL), der);
    ADBE_REVOCATION_INFO_ARCHIVAL_free(pArchive);
}

TEST_F(RevocationArchiveTest, CrlsOnly)
{
    ADBE_REVOCATION_INFO_ARCHIVAL* pArchive = ADBE_REVOCATION_INFO_ARCHIVAL_new();
    ASSERT_TRUE(pArchive);
    EXPECT_EQ(pArchive->crls, nullptr);
    pArchive->crls = sk_X509_CRL_new_null();
    ASSERT_GT(sk_X509_CRL_push(pArchive->crls, DecodeCrl(m_pPki->Bytes("inter.crl"))), 0);
    std::string der = Encode(pArchive, i2d_ADBE_REVOCATION_INFO_ARCHIVAL);
    ADBE_REVOCATION_INFO_ARCHIVAL_free(pArchive);
    ASSERT_FALSE(der.empty());

    std::string path = WriteTempFile("crls-only.der", der);
    std::string out = RunOracle(R"(import sys
from asn1crypto import pdf
a = pdf.RevocationInfoArchival.load(open(sys.argv[1], 'rb').read())
print(len(a['crl']), a['ocsp'].native, a['other_rev_info'].native)
)",
                                path);
    unlink(path.c_str());
    EXPECT_EQ(out, "1 None None\n");
    // The sequence holds the [0] element and nothing after it.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    // Walks the encoding by hand. After each call p stands behind the element's header and
    // nContent holds the length of its content. The first call opens the outer sequence, the
    // second its first element; since that one ends exactly at pEnd, the two unset lists left no
    // empty elements behind.
    long nContent = 0;
    int nTag = 0, nClass = 0;
    ASSERT_EQ(ASN1_get_object(&p, &nContent, &nTag, &nClass, static_cast<long>(der.size())), V_ASN1_CONSTRUCTED);
    const unsigned char* pEnd = p + nContent;
    ASSERT_EQ(ASN1_get_object(&p, &nContent, &nTag, &nClass, pEnd - p), V_ASN1_CONSTRUCTED);
    EXPECT_EQ(nClass, V_ASN1_CONTEXT_SPECIFIC);
    EXPECT_EQ(nTag, 0);
    EXPECT_EQ(p + nContent, pEnd);

    pArchive = DecodeArchive(der);
    ASSERT_TRUE(pArchive);
    EXPECT_EQ(sk_X509_CRL_num(pArchive->crls), 1);
    // Absent lists come back as null and not as empty stacks, so code that reads an archive has to
    // be ready for both.
    EXPECT_EQ(pArchive->ocspResponses, nullptr);
    EXPECT_EQ(pArchive->otherRevInfo, nullptr);
    ADBE_REVOCATION_INFO_ARCHIVAL_free(pArchive);
}

}  // namespace
