/*
 * Compares what a loaded certificate reports with what the openssl command prints for the same DER
 * bytes, then covers malformed input, hand-made issuer chains, CRL lists, name comparison and the
 * tool's cert command. A test starts with REQUIRE_PKI, which skips it when there is no openssl,
 * and takes its certificates from the shared test PKI or has it issue a self-signed one. Loaded
 * turns the DER into a certificate object held by one reference. Field cuts single values out of
 * openssl's text, and the tests bring both sides to one spelling before comparing them.
 */
#include "TestHex.h"
#include "TestPki.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfCertificate.h"

#include <openssl/x509.h>

#include <string.h>
#include <time.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

// Gives up the pointer's reference instead of deleting, because a certificate set as another one's
// issuer is held by that one too and has to outlive this pointer.
struct SCertificateReleaser {
    void operator()(CPdfCertificate* p) const { p->Release(); }
};
typedef std::unique_ptr<CPdfCertificateImpl, SCertificateReleaser> CertificatePtr;

// Without pStatus a failed load is recorded as a test failure, but the object is still returned
// and the test goes on. With pStatus the caller judges the status, which is how the malformed
// inputs are tested.
CertificatePtr Loaded(const std::string& der, int* pStatus = nullptr)
{
    CertificatePtr cert(CreateCertificate());
    int status = cert->Load(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));
    if (pStatus)
        *pStatus = status;
    else
        EXPECT_EQ(status, PDF_OK);
    return cert;
}

// Units of 0x80 and above become '?', so text outside ASCII shows up as a mismatch instead of
// being cut down to some other character.
std::string Ascii(const CPdfStringBuffer& text)
{
    std::string s;
    for (unsigned i = 0; i < text.Length(); ++i)
        s += text.CStr()[i] < 0x80 ? static_cast<char>(text.CStr()[i]) : '?';
    return s;
}

// The size is passed along, so zero bytes inside the data do not end the string.
std::string Bytes(const CPdfByteVector& v)
{
    return std::string(reinterpret_cast<const char*>(v.Data()), v.Size());
}

// The value after "key" up to the end of its line in openssl's output.
std::string Field(const std::string& output, const std::string& key)
{
    // The first occurrence counts, so a key has to be long enough to match the wanted line first:
    // "subject=/" and not just "subject". A key that is not found gives an empty string.
    size_t n = output.find(key);
    if (n == std::string::npos)
        return std::string();
    n += key.size();
    // For "Version: 3 (0x2)" and the key "Version: " this returns "3 (0x2)". On a last line
    // without a newline the count becomes huge and substr stops at the end of the text.
    return output.substr(n, output.find('\n', n) - n);
}

// Reads dates such as "Jan  1 00:00:00 2021 GMT", which gives 1609459200. timegm takes the fields
// as UTC, where mktime would shift the result by the local time zone. Text that does not parse
// gives -1.
long long OpensslDate(const std::string& text)
{
    struct tm tm;
    memset(&tm, 0, sizeof(tm));
    if (!strptime(text.c_str(), "%b %e %H:%M:%S %Y GMT", &tm))
        return -1;
    return static_cast<long long>(timegm(&tm));
}

// A negative serial is held as a '-' character followed by the bytes of its magnitude, so the sign
// is copied as it is and the rest becomes two hex digits a byte: '-', 0x05 gives "-05".
std::string SerialHex(const CPdfByteVector& serial)
{
    std::string hex;
    for (unsigned i = 0; i < serial.Size(); ++i) {
        if (i == 0 && serial[0] == '-')
            hex += "-";
        else
            hex += LowerHex(std::string(1, static_cast<char>(serial[i])));
    }
    return hex;
}

// Null stands both for a missing command and for a PKI that could not be had. REQUIRE_PKI
// therefore asks for the command first, so that the one skips the test and the other fails it.
const CTestPki* Pki()
{
    return CTestPki::OpensslAvailable() ? CTestPki::Get() : nullptr;
}

// Has to be a macro, because GTEST_SKIP and ASSERT_TRUE return from the function they stand in and
// a helper would only leave itself. It also declares pPki in the test's scope, so it goes once at
// the top of a test.
#define REQUIRE_PKI()                                                                                                  \
    if (!CTestPki::OpensslAvailable())                                                                                 \
        GTEST_SKIP() << "no openssl command";                                                                          \
    const CTestPki* pPki = Pki();                                                                                      \
    ASSERT_TRUE(pPki)

} // namespace

TEST(CertificateTest, FieldsAsOpensslPrintsThem)
{
    REQUIRE_PKI();
    struct {
        const char* file;
        int nKeyAlgorithm;
        int nKeySize;
        int nSigningDigest;
        int nSigningEncrypt;
    } kCases[] = {
        {"root.der", PDF_ENCRYPT_RSA, 2048, PDF_DIGEST_SHA256, PDF_ENCRYPT_RSA},
        {"signer.der", PDF_ENCRYPT_RSA, 2048, PDF_DIGEST_SHA256, PDF_ENCRYPT_RSA},
        {"tsa.der", PDF_ENCRYPT_RSA, 2048, PDF_DIGEST_SHA256, PDF_ENCRYPT_RSA},
        {"v1.der", PDF_ENCRYPT_RSA, 2048, PDF_DIGEST_SHA256, PDF_ENCRYPT_RSA},
    };
    for (const auto& c : kCases) {
        std::string der = pPki->Bytes(c.file);
        // With -nameopt compat the names come as /C=DE/O=Example/CN=..., a form that the loops
        // below can turn into the library's own.
        std::string peer = pPki->Openssl(std::string("x509 -inform DER -in ") + c.file +
                                         " -noout -text -serial -dates -fingerprint -sha1 -subject -issuer -nameopt compat");
        ASSERT_FALSE(peer.empty()) << c.file;
        CertificatePtr cert = Loaded(der);

        // The line reads like "3 (0x2)", the version and then its encoded value, so the first
        // character is enough.
        EXPECT_EQ(std::to_string(cert->GetVersion()), Field(peer, "Version: ").substr(0, 1)) << c.file;
        std::string serial = Field(peer, "serial=");
        for (char& ch : serial)
            ch = static_cast<char>(tolower(ch));
        // SerialHex writes two digits for each byte, so an odd number of digits from openssl gets
        // a leading zero: "abc" is compared as "0abc".
        EXPECT_EQ(SerialHex(cert->GetSerialNumber()), serial.size() % 2 ? "0" + serial : serial) << c.file;
        // The key takes the first slash with it and each later one becomes a comma and a space, so
        // "/C=DE/O=Example" ends as "C=DE, O=Example". A slash inside a value would be changed as
        // well, so the names in the PKI must not contain one.
        std::string subject, issuer;
        for (char ch : Field(peer, "subject=/"))
            subject += ch == '/' ? std::string(", ") : std::string(1, ch);
        for (char ch : Field(peer, "issuer=/"))
            issuer += ch == '/' ? std::string(", ") : std::string(1, ch);
        EXPECT_EQ(Ascii(cert->GetSubject()), subject) << c.file;
        EXPECT_EQ(Ascii(cert->GetIssuer()), issuer) << c.file;
        EXPECT_EQ(cert->GetValidFrom().ToTime(), OpensslDate(Field(peer, "notBefore="))) << c.file;
        EXPECT_EQ(cert->GetValidTo().ToTime(), OpensslDate(Field(peer, "notAfter="))) << c.file;

        // openssl prints upper-case pairs with colons between them, "AB:CD", which become "abcd".
        // The key leaves out the digest's name in front, so its spelling does not matter.
        std::string fingerprint;
        for (char ch : Field(peer, "Fingerprint="))
            if (ch != ':')
                fingerprint += static_cast<char>(tolower(ch));
        // The data hash is the SHA-1 of the complete DER encoding, the same value as openssl's
        // fingerprint.
        EXPECT_EQ(LowerHex(Bytes(cert->GetDataHash())), fingerprint) << c.file;
        EXPECT_EQ(cert->GetDataHash().GetDigestAlgorithm(), PDF_DIGEST_SHA1);

        EXPECT_EQ(cert->GetPublicKeyAlgorithm(), c.nKeyAlgorithm) << c.file;
        EXPECT_EQ(cert->GetPublicKeySize(), c.nKeySize) << c.file;
        // The key ends at the opening parenthesis, so the rest of the line is "2048 bit)", closing
        // parenthesis included.
        EXPECT_EQ(Field(peer, "Public-Key: ("), std::to_string(c.nKeySize) + " bit)") << c.file;
        EXPECT_EQ(cert->GetSigningDigestAlgorithm(), c.nSigningDigest) << c.file;
        EXPECT_EQ(cert->GetSigningEncryptAlgorithm(), c.nSigningEncrypt) << c.file;
        // The text form names the algorithm twice, once inside the signed part and once before the
        // signature. Field sees the first.
        EXPECT_EQ(Field(peer, "Signature Algorithm: "), "sha256WithRSAEncryption") << c.file;
        EXPECT_EQ(cert->GetSubjectUID().Size(), 0u);
        EXPECT_EQ(cert->GetIssuerUID().Size(), 0u);

        CPdfByteVector encoded;
        ASSERT_EQ(cert->GetEncoded(encoded), PDF_OK);
        EXPECT_EQ(Bytes(encoded), der) << c.file;
        // Loading alone gives no verdict: the status stays at not verified, and trust has to be
        // set separately.
        EXPECT_EQ(cert->GetStatus(), PDF_CERT_NOT_VERIFIED);
        EXPECT_FALSE(cert->IsTrusted());
    }
}

TEST(CertificateTest, VersionOneLoads)
{
    REQUIRE_PKI();
    CertificatePtr cert = Loaded(pPki->Bytes("v1.der"));
    EXPECT_EQ(cert->GetVersion(), 1);
    // X.509 allows extensions from version 3 on, so an empty list is the right answer here and not
    // a failed parse.
    EXPECT_EQ(cert->GetExtensions().Size(), 0u);
    EXPECT_EQ(cert->GetDataHash().Size(), 20u);
    EXPECT_EQ(SerialHex(cert->GetSerialNumber()), "1092"); // 4242
}

// DER integers are signed, so 0x8F01 needs a zero byte in front to stay positive, and the expected
// text shows that the library drops it. Zero still has one byte, and a serial of 20 bytes comes
// back whole.
TEST(CertificateTest, SerialNumbers)
{
    REQUIRE_PKI();
    struct {
        const char* option;
        const char* hex;
    } kCases[] = {
        {"-set_serial 0x8F01", "8f01"}, // DER 02 03 00 8F 01
        {"-set_serial -5", "-05"},
        {"-set_serial 0", "00"},
        {"-set_serial 0x0102030405060708090A0B0C0D0E0F1011121314", "0102030405060708090a0b0c0d0e0f1011121314"},
    };
    for (const auto& c : kCases) {
        std::string der = pPki->SelfSigned({}, "/CN=Serial", c.option);
        ASSERT_FALSE(der.empty()) << c.option;
        CertificatePtr cert = Loaded(der);
        EXPECT_EQ(SerialHex(cert->GetSerialNumber()), c.hex) << c.option;
    }
    // The DER form of the first case, so the leading zero is really in the file.
    std::string der = pPki->SelfSigned({}, "/CN=Serial", "-set_serial 0x8F01");
    // The length of 5 is needed because of the zero byte. Without it the search string would end
    // after 02 03 and could match almost anywhere.
    EXPECT_NE(der.find(std::string("\x02\x03\x00\x8F\x01", 5)), std::string::npos);
}

TEST(CertificateTest, EllipticCurveKey)
{
    REQUIRE_PKI();
    CertificatePtr cert = Loaded(pPki->SelfSigned({}));
    EXPECT_EQ(cert->GetPublicKeyAlgorithm(), PDF_ENCRYPT_EC);
    // Eight times the largest signature encoding (72 bytes for P-256), not the group size.
    EXPECT_EQ(cert->GetPublicKeySize(), 576);
    EXPECT_EQ(cert->GetSigningDigestAlgorithm(), PDF_DIGEST_SHA256);
    EXPECT_EQ(cert->GetSigningEncryptAlgorithm(), PDF_ENCRYPT_EC);
}

TEST(CertificateTest, ExtensionsInCertificateOrder)
{
    REQUIRE_PKI();
    std::string der = pPki->SelfSigned({"extendedKeyUsage=timeStamping", "keyUsage=critical,digitalSignature,keyCertSign",
                                        "basicConstraints=critical,CA:TRUE,pathlen:3"},
                                       "/CN=Order", "-addext subjectAltName=email:a@example.org");
    ASSERT_FALSE(der.empty());
    CertificatePtr cert = Loaded(der);
    // The order openssl prints them in, by name.
    const std::pair<const char*, int> kNames[] = {
        {"Subject Key Identifier", PDF_CERT_EXT_SUBJECT_KEY_ID},  {"Authority Key Identifier", PDF_CERT_EXT_AUTHORITY_KEY_ID},
        {"Key Usage", PDF_CERT_EXT_KEY_USAGE},                    {"Extended Key Usage", PDF_CERT_EXT_EXTENDED_KEY_USAGE},
        {"Basic Constraints", PDF_CERT_EXT_BASIC_CONSTRAINTS},    {"Subject Alternative Name", PDF_CERT_EXT_SUBJECT_ALT_NAME},
    };
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // next command reads it.
    std::ofstream(pPki->Path("order.der"), std::ios::binary) << der;
    std::string peer = pPki->Openssl("x509 -inform DER -noout -text -in order.der");
    std::string expected, kinds;
    // Walks over the "X509v3 " headings, whose prefix is 7 characters long, and takes the text up
    // to the colon. The heading "X509v3 extensions" matches no name and adds nothing. The names
    // are compared whole because "Key Usage" is also part of "Extended Key Usage".
    for (size_t n = peer.find("X509v3 "); n != std::string::npos; n = peer.find("X509v3 ", n + 1)) {
        std::string line = peer.substr(n + 7, peer.find(':', n) - n - 7);
        for (const auto& name : kNames)
            if (line == name.first)
                expected += std::to_string(name.second) + " ";
    }
    for (unsigned i = 0; i < cert->GetExtensions().Size(); ++i)
        kinds += std::to_string(cert->GetExtensions()[i]->GetType()) + " ";
    EXPECT_EQ(cert->GetExtensions().Size(), 5u);
    EXPECT_EQ(kinds, expected);
    ASSERT_TRUE(cert->GetBasicConstraints());
    EXPECT_TRUE(cert->GetBasicConstraints()->IsCA());
    EXPECT_EQ(cert->GetBasicConstraints()->GetPathLen(), 3);
    ASSERT_TRUE(cert->GetKeyUsage());
    EXPECT_TRUE(cert->GetKeyUsage()->IsCritical());
    // Compared for equality, so a usage bit that was not asked for fails the test too.
    EXPECT_EQ(cert->GetKeyUsage()->GetKeyUsages(), PDF_KEY_USAGE_DIGITAL_SIGNATURE | PDF_KEY_USAGE_KEY_CERT_SIGN);
    ASSERT_TRUE(cert->GetExtendedKeyUsage());
    EXPECT_EQ(cert->GetExtendedKeyUsage()->GetXKeyUsages(), PDF_XKEY_USAGE_TIME_STAMPING);

    // A certificate without extensions gives null from these getters, so callers have to test the
    // pointer before using it.
    CertificatePtr bare = Loaded(pPki->Bytes("v1.der"));
    EXPECT_FALSE(bare->GetBasicConstraints());
    EXPECT_FALSE(bare->GetKeyUsage());
    EXPECT_FALSE(bare->GetExtendedKeyUsage());
}

TEST(CertificateTest, NameEntries)
{
    REQUIRE_PKI();
    // The name holds CN twice and the last one is expected. The same buffer then takes the O
    // entry, which shows that a result replaces the text and is not appended to it.
    CertificatePtr two = Loaded(pPki->SelfSigned({}, "/CN=First/O=Example/CN=Last"));
    CPdfStringBuffer text;
    EXPECT_EQ(two->GetSubjectName("CN", text), PDF_OK);
    EXPECT_EQ(Ascii(text), "Last");
    EXPECT_EQ(two->GetIssuerName("O", text), PDF_OK);
    EXPECT_EQ(Ascii(text), "Example");
    EXPECT_EQ(two->GetSubjectName("noSuchAttribute", text), PDF_ERR_INVALID);

    CertificatePtr mail = Loaded(pPki->SelfSigned({}, "/O=Example/emailAddress=who@example.org"));
    // An attribute that is known but absent from the name is told apart from the unknown one
    // above: not found here, invalid there. The buffer is left empty.
    EXPECT_EQ(mail->GetSubjectName("CN", text), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_EQ(mail->GetSubjectName("emailAddress", text), PDF_OK);
    EXPECT_EQ(Ascii(text), "who@example.org");
}

TEST(CertificateTest, BadDerAndEmptyCertificate)
{
    REQUIRE_PKI();
    std::string der = pPki->Bytes("signer.der");
    // The inputs fail at different points: nothing at all, well-formed DER that is a sequence of
    // one integer and no certificate, a certificate cut in half, and bytes that are no DER.
    const std::string kBad[] = {std::string(), std::string("\x30\x03\x02\x01\x01", 5), der.substr(0, der.size() / 2),
                                std::string(200, '\xFF')};
    for (const std::string& bytes : kBad) {
        int status = 0;
        CertificatePtr cert = Loaded(bytes, &status);
        EXPECT_EQ(status, PDF_ERR_INVALID) << bytes.size();
        EXPECT_FALSE(cert->GetX509());
    }

    // Loading garbage after a good certificate leaves nothing of the first behind.
    CertificatePtr cert = Loaded(der);
    // Sets something that a failed load has to wipe: the trust flag must not pass from the old
    // certificate to whatever is loaded next.
    cert->SetTrusted(true);
    EXPECT_EQ(cert->Load(reinterpret_cast<const unsigned char*>("junk"), 4), PDF_ERR_INVALID);
    EXPECT_FALSE(cert->IsTrusted());
    EXPECT_EQ(cert->GetExtensions().Size(), 0u);

    CertificatePtr empty(CreateCertificate());
    CPdfByteVector bytes;
    // Puts a byte in first, so that the size of 0 below proves that the failing call clears its
    // output.
    bytes.Append(1);
    CPdfStringBuffer text;
    EXPECT_EQ(empty->GetEncoded(bytes), PDF_ERR_INVALID);
    EXPECT_EQ(bytes.Size(), 0u);
    EXPECT_EQ(empty->GetSubjectName("CN", text), PDF_ERR_INVALID);
    EXPECT_EQ(empty->GetIssuerName("CN", text), PDF_ERR_INVALID);
    EXPECT_EQ(empty->GetVersion(), 0);
    EXPECT_EQ(empty->GetSubject().Length(), 0u);
    EXPECT_EQ(empty->GetSerialNumber().Size(), 0u);
    EXPECT_EQ(empty->GetDataHash().Size(), 0u);
    EXPECT_TRUE(empty->GetValidTo().IsEmpty());
    EXPECT_EQ(empty->GetExtensions().Size(), 0u);
    EXPECT_FALSE(empty->GetIssuerCert());
    EXPECT_EQ(empty->GetCRLCount(), 0);
    EXPECT_EQ(empty->GetCRL(0, bytes), PDF_ERR_INVALID);
    CPdfDateTime expiry;
    // With no certificate there is no expiry, and that counts as success with an empty date,
    // unlike the name and encoding calls above.
    EXPECT_EQ(empty->GetChainExpirationTime(expiry), PDF_OK);
    EXPECT_TRUE(expiry.IsEmpty());
}

TEST(CertificateTest, ChainStatusAndExpiry)
{
    REQUIRE_PKI();
    CertificatePtr leaf = Loaded(pPki->Bytes("signer.der"));   // to 2041
    CertificatePtr issuer = Loaded(pPki->Bytes("expired.der")); // to 2011
    CertificatePtr root = Loaded(pPki->Bytes("root.der"));
    leaf->SetStatus(PDF_CERT_VALID);
    issuer->SetStatus(PDF_CERT_VALID);
    root->SetStatus(PDF_CERT_UNTRUSTED);
    // The links are set by hand and need not be true: expired.der did not issue the signer. This
    // tests how a chain is read, not how it is built.
    leaf->SetIssuerCert(issuer.get());
    issuer->SetIssuerCert(root.get());
    // One reference belongs to the test's pointer and one to the leaf.
    EXPECT_EQ(issuer->RefCount(), 2);
    EXPECT_EQ(leaf->GetIssuerCert(), issuer.get());
    EXPECT_EQ(leaf->GetChainNext(), leaf->GetIssuerCert());
    EXPECT_EQ(leaf->GetChainStatus(), PDF_CERT_UNTRUSTED);
    root->SetStatus(PDF_CERT_VALID);
    EXPECT_EQ(leaf->GetChainStatus(), PDF_CERT_VALID);
    // The chain status is the first status from the leaf upwards that is not valid, so the leaf's
    // own problem hides the issuer's.
    leaf->SetStatus(PDF_CERT_OUTSIDE_VALIDITY);
    issuer->SetStatus(PDF_CERT_NOT_VERIFIED);
    EXPECT_EQ(leaf->GetChainStatus(), PDF_CERT_OUTSIDE_VALIDITY);

    CPdfDateTime expiry;
    ASSERT_EQ(leaf->GetChainExpirationTime(expiry), PDF_OK);
    // The leaf runs to 2041 and its issuer to 2011, so the chain ends in 2011.
    EXPECT_EQ(expiry.Compare(issuer->GetValidTo()), 0);
    // The earliest wins whichever end of the chain it is at.
    CertificatePtr early = Loaded(pPki->Bytes("expired.der"));
    CertificatePtr late = Loaded(pPki->Bytes("inter.der"));
    early->SetIssuerCert(late.get());
    ASSERT_EQ(early->GetChainExpirationTime(expiry), PDF_OK);
    EXPECT_EQ(expiry.Compare(early->GetValidTo()), 0);

    // Resetting clears the status and also gives up the reference to the issuer, which the count
    // of 1 shows.
    leaf->ResetVerification();
    EXPECT_EQ(leaf->GetStatus(), PDF_CERT_NOT_VERIFIED);
    EXPECT_FALSE(leaf->GetIssuerCert());
    EXPECT_EQ(issuer->RefCount(), 1);
    early->SetIssuerCert(nullptr);
    issuer->SetIssuerCert(nullptr);
}

TEST(CertificateTest, RevocationLists)
{
    REQUIRE_PKI();
    CertificatePtr cert = Loaded(pPki->Bytes("signer.der"));
    const char* kCrls[] = {"inter.crl", "root.crl"};
    for (const char* file : kCrls) {
        std::string der = pPki->Bytes(file);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        // The decoder moves the pointer it is given past what it has read, so it gets p and not
        // the string's own data.
        X509_CRL* pCrl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_TRUE(pCrl);
        EXPECT_EQ(cert->AddCRL(pCrl), PDF_OK);
        // Freed straight after adding: the lists read back below show that the certificate does
        // not depend on the caller's reference.
        X509_CRL_free(pCrl);
    }
    ASSERT_EQ(cert->GetCRLCount(), 2);
    CPdfByteVector out;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(cert->GetCRL(i, out), PDF_OK);
        EXPECT_EQ(Bytes(out), pPki->Bytes(kCrls[i]));
    }
    // An index just past the end and a negative one are both refused, and the output is emptied
    // instead of keeping the last list.
    EXPECT_EQ(cert->GetCRL(2, out), PDF_ERR_INVALID);
    EXPECT_EQ(out.Size(), 0u);
    EXPECT_EQ(cert->GetCRL(-1, out), PDF_ERR_INVALID);
    cert->ResetVerification();
    EXPECT_EQ(cert->GetCRLCount(), 0);
}

TEST(CertificateTest, NamesCompared)
{
    REQUIRE_PKI();
    CertificatePtr signer = Loaded(pPki->Bytes("signer.der"));
    CertificatePtr inter = Loaded(pPki->Bytes("inter.der"));
    // The issuer name belongs to the signer's certificate, so the name object is given a duplicate
    // of its own.
    CPdfCertificateName name(X509_NAME_dup(X509_get_issuer_name(signer->GetX509())));
    EXPECT_TRUE(inter->IsSubject(name));
    EXPECT_FALSE(signer->IsSubject(name));
    CertificatePtr empty(CreateCertificate());
    EXPECT_FALSE(empty->IsSubject(name));

    auto Der = [](const X509_NAME* pName) {
        // A null pointer makes the encoder allocate the buffer, which has to go back through
        // OPENSSL_free. A negative result means failure and becomes an empty string.
        unsigned char* p = nullptr;
        int n = i2d_X509_NAME(pName, &p);
        std::string der(reinterpret_cast<char*>(p), n > 0 ? static_cast<size_t>(n) : 0);
        OPENSSL_free(p);
        return der;
    };
    // A well-formed name that differs gives not found, and bytes that are no name give a format
    // error. In the third case the sequence claims 5 bytes and just 4 follow.
    struct {
        std::string der;
        int expected;
    } kCases[] = {
        {Der(X509_get_subject_name(inter->GetX509())), PDF_OK},
        {Der(X509_get_subject_name(signer->GetX509())), PDF_ERR_NOT_FOUND},
        {std::string("\x30\x05\x31\x03\x06\x01", 6), PDF_ERR_FORMAT},
        {std::string("\xFF\xFF", 2), PDF_ERR_FORMAT},
        {std::string(), PDF_ERR_FORMAT},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(name.CompareDer(reinterpret_cast<const unsigned char*>(c.der.data()), static_cast<int>(c.der.size())),
                  c.expected)
            << LowerHex(c.der);
}

TEST(CertificateTest, LoadX509KeepsTheCertificate)
{
    REQUIRE_PKI();
    std::string der = pPki->Bytes("inter.der");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* pX509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_TRUE(pX509);
    CertificatePtr cert(CreateCertificate());
    ASSERT_EQ(cert->LoadX509(pX509), PDF_OK);
    // The caller keeps its own reference and drops it here, so the encoding read below comes from
    // what the certificate object holds itself.
    X509_free(pX509);
    CPdfByteVector encoded;
    ASSERT_EQ(cert->GetEncoded(encoded), PDF_OK);
    EXPECT_EQ(Bytes(encoded), der);
    EXPECT_EQ(cert->GetBasicConstraints()->GetPathLen(), 0);
    EXPECT_EQ(cert->LoadX509(nullptr), PDF_ERR_INVALID);
}

TEST(CertificateTest, ToolPrintsTheFields)
{
    REQUIRE_PKI();
    struct {
        const char* file;
        const char* expected;
    } kCases[] = {
        {"inter.pem", "ext 9 2.5.29.19 critical ca yes pathlen 0\n"},
        {"signer.der", "ext 3 2.5.29.15 critical usage 3\n"},
        {"tsa.pem", "ext 12 2.5.29.37 critical xusage 64\n"},
        {"v1.der", "version 1\n"},
    };
    for (const auto& c : kCases) {
        SToolRun run = RunVellumTool(std::string("cert ") + QuoteArgument(pPki->Path(c.file)));
        EXPECT_EQ(run.exitCode, 0) << c.file << run.err;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.file << "\n" << run.out;
        std::string fingerprint;
        for (char ch : Field(pPki->Openssl(std::string("x509 -noout -fingerprint -sha1 -in ") + c.file), "Fingerprint="))
            if (ch != ':')
                fingerprint += static_cast<char>(tolower(ch));
        // The newlines on both sides make this match a whole line and not the start of a longer
        // value.
        EXPECT_NE(run.out.find("\nsha1 " + fingerprint + "\n"), std::string::npos) << c.file;
    }
    SToolRun signer = RunVellumTool("cert " + QuoteArgument(pPki->Path("signer.der")));
    EXPECT_NE(signer.out.find("subject C=DE, O=Example, CN=Test Signer\n"), std::string::npos) << signer.out;
    EXPECT_NE(signer.out.find("valid-from D:20210101000000Z"), std::string::npos) << signer.out;
    EXPECT_NE(signer.out.find("key-alg 1\nkey-bits 2048\n"), std::string::npos) << signer.out;

    // A CRL is sound DER but no certificate, so the tool gets as far as loading it and exits with
    // 1. A missing argument ends with 2.
    SToolRun bad = RunVellumTool("cert " + QuoteArgument(pPki->Path("inter.crl")));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "vellum-tool: cert: PDF_ERR_INVALID\n");
    EXPECT_EQ(RunVellumTool("cert").exitCode, 2);
}
