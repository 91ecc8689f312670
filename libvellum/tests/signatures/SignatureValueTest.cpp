/*
 * Signs small PDFs with a test PKI and checks how signature values load, verify and report,
 * including document time stamps, a time stamp embedded in a signature, and revocation lists
 * archived in a signed attribute. A signing callback feeds BuildSignedPdf, the file may then be
 * damaged, and the result goes to CreateSignatureValue and VerifySignature, with pdfsig as a
 * second opinion where it is installed. Return codes and the verdict in GetStatus are separate and
 * both checked. OpenSSL's error queue should end up empty, since leftovers would mislead later
 * calls on the thread. The last test uses the library again after its crypto teardown.
 */
#include "TestBufferFile.h"
#include "TestCertificateStore.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestFixedRoot.h"
#include "TestPki.h"
#include "TestPkiFixture.h"
#include "TestResourceManager.h"
#include "TestSignedPdf.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfSignatureValue.h"
#include "signatures/PdfTimeStamp.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SReleaser {
    void operator()(CPdfRefHandler* p) const { p->Release(); }
};
typedef std::unique_ptr<CPdfSignatureValue, SReleaser> ValuePtr;

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

std::string Sha1(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), n);
}

// A DER length and tag around the content.
std::string Der(unsigned char tag, const std::string& content)
{
    std::string out(1, static_cast<char>(tag));
    size_t n = content.size();
    // Lengths below 128 take one byte. Longer ones take a byte 0x80 | count, followed by the
    // length with its high byte first: 300 = 0x012C becomes 82 01 2C, because the loop takes the
    // low byte first and inserts each further one in front.
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else {
        std::string length;
        for (; n; n >>= 8)
            length.insert(length.begin(), static_cast<char>(n & 0xFF));
        out += static_cast<char>(0x80 | length.size());
        out += length;
    }
    return out + content;
}

template <typename T>
T* DecodePem(const std::string& path, T* (*read)(BIO*, T**, pem_password_cb*, void*))
{
    // Null if the file cannot be opened or decoded; BIO_free accepts null, and the caller frees
    // the object. No password callback is given and OpenSSL's default one would ask at the
    // terminal, so the keys read here have to be unencrypted.
    BIO* pBio = BIO_new_file(path.c_str(), "r");
    T* pObject = pBio ? read(pBio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(pBio);
    return pObject;
}

class SignatureValueTest : public CTestPkiFixture {
protected:

    // A token of the TSA section over the bytes (SHA-256).
    std::string Token(const std::string& bytes, const std::string& section)
    {
        std::string token = m_pPki->TimeStampReply(bytes, section, true);
        EXPECT_FALSE(token.empty());
        return token;
    }

    // pdfsig's "Signature Validation" verdict with an NSS database that trusts the root, or
    // empty when pdfsig or certutil is missing.
    std::string PdfsigVerdict(const std::string& pdf)
    {
        int nExit = -1;
        RunCommand("command -v pdfsig >/dev/null && command -v certutil >/dev/null", &nExit);
        if (nExit != 0)
            return std::string();
        const std::string db = m_pPki->Path("nssdb");
        // cert9.db is there once the database has been made, so later calls reuse it. Otherwise -N
        // creates it without a password and -A adds the root as a trusted CA.
        if (access((db + "/cert9.db").c_str(), R_OK) != 0) {
            RunCommand("mkdir -p " + QuoteArgument(db) + " && certutil -N -d sql:" + QuoteArgument(db) +
                           " --empty-password && certutil -A -d sql:" + QuoteArgument(db) + " -n root -t CT,C,C -i " +
                           QuoteArgument(m_pPki->Path("root.pem")),
                       &nExit);
            EXPECT_EQ(nExit, 0) << "certutil";
        }
        // The counter gives each file of a test its own name.
        std::string path = m_pPki->Path("pdfsig-" + std::to_string(++m_nPdfs) + ".pdf");
        EXPECT_TRUE(WriteWholeFile(path, pdf));
        std::string out = RunCommand("pdfsig -nssdir sql:" + QuoteArgument(db) + " " + QuoteArgument(path) + " 2>&1");
        size_t at = out.find("Signature Validation: ");
        EXPECT_NE(at, std::string::npos) << out;
        // 22 is the length of the label searched for, so "Signature Validation: Signature is
        // Valid." gives "Signature is Valid." Without the label the whole output is returned, and
        // the caller's comparison then shows it.
        return at == std::string::npos ? out : out.substr(at + 22, out.find('\n', at) - at - 22);
    }

    int m_nPdfs = 0;
};

} // namespace

TEST_F(SignatureValueTest, ValuesOfSignedFiles)
{
    const CTestPki& pki = *m_pPki;
    auto cms = [&](const std::string& options) {
        // The options are copied because the parameter is gone when the returned function runs;
        // pki is referenced, as it lives for the whole test.
        return [&pki, options](const std::string& bytes) {
            return pki.SignCms(bytes, "signer", "sha256", "-certfile chain.pem " + options);
        };
    };
    auto flipped = [&](const std::string& bytes) {
        std::string der = pki.SignCms(bytes, "signer", "sha256", "-certfile chain.pem");
        // The signature value is the last element of the signer info, at the end of the DER.
        der[der.size() - 5] ^= 0x01;
        return der;
    };
    auto token = [&](const std::string& bytes) { return Token(bytes, "tsa_full"); };
    // Offset 19 is the first digit of the second 200, so the box becomes [0 0 200 100]. The length
    // stays the same and the byte ranges still fit; only the digest differs.
    auto changeSignedByte = [](std::string& pdf) { pdf[pdf.find("/MediaBox [0 0 200 200]") + 19] = '1'; };
    // Cuts the end off after signing; the row expects a digest mismatch and no error code from
    // VerifySignature.
    auto truncate = [](std::string& pdf) { pdf.resize(pdf.size() - 40); };
    auto none = [](std::string&) {};
    struct {
        const char* what;
        int nSubFilter;
        std::string subFilter;
        std::function<std::string(const std::string&)> sign;
        std::function<void(std::string&)> afterSigning;
        int nLoad;
        // Tells whether the check could run, not how it came out: it is PDF_OK for the changed
        // files as well, and nStatus holds the verdict.
        int nVerify;
        int nStatus;
        const char* pdfsig;  // pdfsig's verdict, null when it is not asked
    } kCases[] = {
        {"valid", PDF_SUBFILTER_PKCS7_DETACHED, "adbe.pkcs7.detached", cms(""), none, PDF_OK, PDF_OK,
         PDF_SIGVALUE_VALID, "Signature is Valid."},
        {"changed byte", PDF_SUBFILTER_PKCS7_DETACHED, "adbe.pkcs7.detached", cms(""), changeSignedByte, PDF_OK, PDF_OK,
         PDF_SIGVALUE_DIGEST_MISMATCH, "Digest Mismatch."},
        {"truncated", PDF_SUBFILTER_PKCS7_DETACHED, "adbe.pkcs7.detached", cms(""), truncate, PDF_OK, PDF_OK,
         PDF_SIGVALUE_DIGEST_MISMATCH, nullptr},
        {"no certificates", PDF_SUBFILTER_PKCS7_DETACHED, "adbe.pkcs7.detached", cms("-nocerts"), none,
         PDF_ERR_NOT_FOUND, PDF_OK, 0, nullptr},
        {"flipped signature", PDF_SUBFILTER_PKCS7_DETACHED, "adbe.pkcs7.detached", flipped, none, PDF_OK, PDF_OK,
         PDF_SIGVALUE_SIGNATURE_FAILURE, "Signature is Invalid."},
        {"not supported", PDF_SUBFILTER_X509_RSA_SHA1, "adbe.x509.rsa_sha1", cms(""), none, PDF_OK, PDF_OK,
         PDF_SIGVALUE_NOT_SUPPORTED, nullptr},
        {"document time stamp", PDF_SUBFILTER_RFC3161, "ETSI.RFC3161", token, none, PDF_OK, PDF_OK, PDF_SIGVALUE_VALID,
         nullptr},
        {"document time stamp, changed range", PDF_SUBFILTER_RFC3161, "ETSI.RFC3161", token, changeSignedByte, PDF_OK,
         PDF_OK, PDF_SIGVALUE_DIGEST_MISMATCH, nullptr},
    };
    for (const auto& c : kCases) {
        STestSignedPdf pdf = BuildSignedPdf(c.subFilter, c.sign);
        ASSERT_FALSE(pdf.bytes.empty()) << c.what;
        // Changes the file's bytes alone; the contents and ranges used below stay as they were at
        // signing.
        c.afterSigning(pdf.bytes);
        if (c.pdfsig) {
            std::string verdict = PdfsigVerdict(pdf.bytes);
            if (!verdict.empty()) {
                EXPECT_EQ(verdict, c.pdfsig) << c.what;
            }
        }
        CPdfSignatureValue* pLoaded = nullptr;
        EXPECT_EQ(CreateSignatureValue(c.nSubFilter, Bytes(pdf.contents), static_cast<long>(pdf.contents.size()),
                                       &pLoaded),
                  c.nLoad)
            << c.what;
        // A failed load must hand out nothing, so there is nothing to release.
        if (c.nLoad != PDF_OK) {
            EXPECT_FALSE(pLoaded);
            continue;
        }
        ValuePtr value(pLoaded);
        ASSERT_TRUE(value) << c.what;
        CTestBufferFile* pFile = CTestBufferFile::Create(pdf.bytes);
        // The value alone: the certificates' pass needs the document's signature cache.
        EXPECT_EQ(value->VerifySignature(pFile, pdf.ranges, 4, nullptr, nullptr), c.nVerify) << c.what;
        pFile->Release();
        EXPECT_EQ(value->GetStatus(), c.nStatus) << c.what;
        EXPECT_EQ(ERR_peek_error(), 0u) << c.what;
        // The unsupported value ends here; the hash, algorithm and certificate checks below apply
        // to the other sub-filters.
        if (c.nSubFilter == PDF_SUBFILTER_X509_RSA_SHA1)
            continue;
        // The hash covers the value's DER bytes, not the padding.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(value->GetHash().Data()), value->GetHash().Size()),
                  Sha1(pdf.value))
            << c.what;
        EXPECT_EQ(value->GetContentDigestAlgorithm(), 2) << c.what;
        EXPECT_EQ(value->GetSigningDigestAlgorithm(), 2) << c.what;
        EXPECT_EQ(value->GetSigningEncryptAlgorithm(), 1) << c.what;
        ASSERT_TRUE(value->GetSignerCertificate()) << c.what;
        CPdfByteVector der;
        ASSERT_EQ(value->GetSignerCertificate()->GetEncoded(der), PDF_OK);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(der.Data()), der.Size()),
                  pki.Bytes(c.nSubFilter == PDF_SUBFILTER_RFC3161 ? "tsa-dp.der" : "signer.der"))
            << c.what;
        // With neither argument given, the call is expected to succeed for a time stamp and to be
        // refused for a CMS signature.
        EXPECT_EQ(value->VerifyCertificates(nullptr, nullptr),
                  c.nSubFilter == PDF_SUBFILTER_RFC3161 ? PDF_OK : PDF_ERR_INVALID);
    }

    // 3000 zero bytes of padding after the value: the same hash, the same verdict.
    STestSignedPdf pdf = BuildSignedPdf("adbe.pkcs7.detached", cms(""));
    ASSERT_FALSE(pdf.bytes.empty());
    std::string padded = pdf.value + std::string(3000, '\0');
    CPdfSignatureValue* pValue = nullptr;
    ASSERT_EQ(CreateSignatureValue(PDF_SUBFILTER_PKCS7_DETACHED, Bytes(padded), static_cast<long>(padded.size()), &pValue),
              PDF_OK);
    ValuePtr value(pValue);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value->GetHash().Data()), value->GetHash().Size()),
              Sha1(pdf.value));
    // pValue is only an output here: the first value belongs to the holder above, and both calls
    // must fail on bytes that do not decode, so nothing new needs releasing.
    EXPECT_EQ(CreateSignatureValue(PDF_SUBFILTER_PKCS7_DETACHED, Bytes("junk"), 4, &pValue), PDF_ERR_FORMAT);
    EXPECT_EQ(CreateSignatureValue(PDF_SUBFILTER_RFC3161, Bytes("junk"), 4, &pValue), PDF_ERR_FORMAT);
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(SignatureValueTest, EmbeddedTimeStampStampsTheSignatureValue)
{
    const CTestPki& pki = *m_pPki;
    std::string embedded;
    STestSignedPdf pdf = BuildSignedPdf("adbe.pkcs7.detached", [&](const std::string& bytes) {
        std::string der = pki.SignCms(bytes, "signer", "sha256", "-certfile chain.pem");
        const unsigned char* p = Bytes(der);
        // d2i_PKCS7 moves the pointer it is given past what it has read, so it gets the separate
        // variable p.
        PKCS7* pPkcs7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
        PKCS7_SIGNER_INFO* pSigner = pPkcs7 ? sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(pPkcs7), 0) : nullptr;
        if (!pSigner)
            return std::string();
        // The token stamps the signer's signature bytes, not the document's, so it can only be
        // made once the CMS exists. A copy stays in embedded to be compared with what the value
        // later hands back.
        embedded = Token(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(pSigner->enc_digest)),
                                     ASN1_STRING_length(pSigner->enc_digest)),
                         "tsa_full");
        ASN1_STRING* pToken = ASN1_STRING_new();
        ASN1_STRING_set(pToken, embedded.data(), static_cast<int>(embedded.size()));
        // The attribute takes over pToken, so only pPkcs7 is freed below. V_ASN1_SEQUENCE says
        // that the string already holds a complete DER SEQUENCE, which is then written as it
        // stands.
        PKCS7_add_attribute(pSigner, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, pToken);
        der = DerOf(pPkcs7, i2d_PKCS7);
        PKCS7_free(pPkcs7);
        return der;
    });
    ASSERT_FALSE(pdf.bytes.empty());
    ASSERT_FALSE(embedded.empty());
    CPdfSignatureValue* pValue = nullptr;
    ASSERT_EQ(CreateSignatureValue(PDF_SUBFILTER_PKCS7_DETACHED, Bytes(pdf.contents), static_cast<long>(pdf.contents.size()),
                                   &pValue),
              PDF_OK);
    ValuePtr value(pValue);
    // Borrowed from value and not released here, so it must not be used once value is gone.
    CPdfTimeStampImpl* pStamp = static_cast<CPdfTimeStampImpl*>(value->GetTimeStamp());
    ASSERT_TRUE(pStamp);
    CPdfByteVector token;
    ASSERT_EQ(pStamp->GetEncoded(token), PDF_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(token.Data()), token.Size()), embedded);
    EXPECT_FALSE(pStamp->GetSigningTime().IsEmpty());
    // The unsigned attribute is outside what the signature covers; the token covers the value.
    CTestBufferFile* pFile = CTestBufferFile::Create(pdf.bytes);
    EXPECT_EQ(value->VerifySignature(pFile, pdf.ranges, 4, nullptr, nullptr), PDF_OK);
    pFile->Release();
    EXPECT_EQ(value->GetStatus(), PDF_SIGVALUE_VALID);
    // The signature's own check of the token found it good as well.
    EXPECT_EQ(pStamp->GetStatus(), PDF_TS_VALID);
    EXPECT_EQ(pStamp->VerifyTokenAt(nullptr, nullptr, nullptr, nullptr), PDF_OK);
    EXPECT_EQ(pStamp->GetStatus(), PDF_TS_VALID);
    // Resetting the value must reset its time stamp too, or the stamp would keep a verdict from
    // the earlier check.
    value->ResetStatus();
    EXPECT_EQ(value->GetStatus(), PDF_SIGVALUE_NOT_VERIFIED);
    EXPECT_EQ(pStamp->GetStatus(), PDF_TS_NOT_VERIFIED);
}

TEST_F(SignatureValueTest, ArchivedCRLs)
{
    const CTestPki& pki = *m_pPki;
    const std::string interCrl = pki.Bytes("inter.crl");
    const std::string rootCrl = pki.Bytes("root.crl");
    // RevocationInfoArchival: SEQUENCE { [0] EXPLICIT SEQUENCE OF CRL }.
    const std::string archive = Der(0x30, Der(0xA0, Der(0x30, interCrl + rootCrl)));
    // OBJ_create is for an identifier that OpenSSL does not know yet, so it is looked up first;
    // something else in the process may have registered it already.
    int nNid = OBJ_txt2nid("1.2.840.113583.1.1.8");
    if (nNid == NID_undef)
        nNid = OBJ_create("1.2.840.113583.1.1.8", "testRevocationArchive", "test revocation archive");
    ASSERT_NE(nNid, NID_undef);
    X509* pCert = DecodePem(pki.Path("signer.pem"), PEM_read_bio_X509);
    EVP_PKEY* pKey = DecodePem(pki.Path("signer.key"), PEM_read_bio_PrivateKey);
    ASSERT_TRUE(pCert && pKey);
    // A signer info with the attribute as the value given (type, DER), signed by the signer.
    auto signerWith = [&](int nType, const std::string& attribute) {
        BIO* pData = BIO_new_mem_buf("data", 4);
        // PKCS7_PARTIAL leaves the structure open, so that the signer and its attribute can be
        // added before PKCS7_final digests the data and signs.
        PKCS7* pPkcs7 = PKCS7_sign(nullptr, nullptr, nullptr, pData, PKCS7_PARTIAL | PKCS7_DETACHED | PKCS7_BINARY);
        PKCS7_SIGNER_INFO* pSigner = PKCS7_sign_add_signer(pPkcs7, pCert, pKey, EVP_sha256(), PKCS7_BINARY);
        if (!attribute.empty()) {
            ASN1_STRING* pValue = ASN1_STRING_type_new(nType == V_ASN1_SEQUENCE ? V_ASN1_SEQUENCE : V_ASN1_OCTET_STRING);
            ASN1_STRING_set(pValue, attribute.data(), static_cast<int>(attribute.size()));
            // Has to come before PKCS7_final, which signs the attributes; pValue belongs to the
            // signer info from here on.
            PKCS7_add_signed_attribute(pSigner, nNid, nType, pValue);
        }
        EXPECT_EQ(PKCS7_final(pPkcs7, pData, PKCS7_DETACHED | PKCS7_BINARY), 1);
        BIO_free(pData);
        return pPkcs7;
    };
    // The OCTET STRING row carries the same good bytes, so the attribute's type alone causes
    // PDF_ERR_INVALID. Der(0x30, "") is an empty archive, 30 00, and counts as not found. The
    // undecodable bytes are 30 03 02 01 05, a SEQUENCE holding an INTEGER where the archive has
    // its [0] element.
    struct {
        const char* what;
        int nType;
        std::string attribute;
        int nResult;
        std::vector<std::string> crls;
    } kCases[] = {
        {"two CRLs", V_ASN1_SEQUENCE, archive, PDF_OK, {interCrl, rootCrl}},
        {"no attribute", V_ASN1_SEQUENCE, "", PDF_ERR_NOT_FOUND, {}},
        {"archive without CRLs", V_ASN1_SEQUENCE, Der(0x30, ""), PDF_ERR_NOT_FOUND, {}},
        {"no SEQUENCE", V_ASN1_OCTET_STRING, archive, PDF_ERR_INVALID, {}},
        // Undecodable data is a format error, not a memory failure.
        {"undecodable", V_ASN1_SEQUENCE, Der(0x30, Der(0x02, "\x05")), PDF_ERR_FORMAT, {}},
    };
    for (const auto& c : kCases) {
        PKCS7* pPkcs7 = signerWith(c.nType, c.attribute);
        ASSERT_TRUE(pPkcs7) << c.what;
        STACK_OF(X509_CRL)* pList = sk_X509_CRL_new_null();
        EXPECT_EQ(GetArchivedCRLs(sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(pPkcs7), 0), pList), c.nResult)
            << c.what;
        // Encoded again, the lists must equal the source files byte for byte and keep the
        // archive's order.
        std::vector<std::string> crls;
        for (int i = 0; i < sk_X509_CRL_num(pList); ++i)
            crls.push_back(DerOf(sk_X509_CRL_value(pList, i), i2d_X509_CRL));
        EXPECT_EQ(crls, c.crls) << c.what;
        // The list holds references of its own.
        PKCS7_free(pPkcs7);
        sk_X509_CRL_pop_free(pList, X509_CRL_free);
        EXPECT_EQ(ERR_peek_error(), 0u) << c.what;
    }
    X509_free(pCert);
    EVP_PKEY_free(pKey);
}

TEST(SignatureCryptoTest, DigestsSurviveSetUpAndTearDown)
{
    InitCryptoDigests();
    for (const char* name : {"ssl2-md5", "ssl3-md5", "ssl3-sha1", "RSA-SHA1-2", "ripemd", "rmd160", "SHA256", "SHA384",
                             "SHA512"})
        EXPECT_TRUE(EVP_get_digestbyname(name)) << name;
    CleanupCrypto();
    // The library stays usable: digests, and the standard security handler.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    ASSERT_EQ(EVP_Digest("abc", 3, digest, &n, EVP_sha256(), nullptr), 1);
    // The SHA-256 of "abc" begins with the byte ba, so this tells a real digest from a call that
    // merely returned success.
    EXPECT_EQ(digest[0], 0xba);
    // Skipping this late keeps the digest checks above in force on machines without the tools.
    if (!ToolsAvailable())
        GTEST_SKIP() << "no qpdf for the encrypted file";
    std::string plain = WriteTempFile("crypto-plain.pdf", BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                     "<< /Type /Pages /Kids [] /Count 0 >>"}));
    // The first password is the user's, the one SetPassword gives below; opening the result takes
    // the security handler through its work after CleanupCrypto.
    std::string locked = QpdfVariant(plain, "--encrypt user owner 128 --use-aes=y --");
    ASSERT_FALSE(locked.empty());
    // Declared before the document so that it is destroyed after it, since the document was opened
    // with a pointer to it.
    CTestResourceManager resources;
    STestDocument document = OpenPdfPath(locked, &resources);
    ASSERT_EQ(document.status, PDF_OK);
    ASSERT_TRUE(document.document->RequiresPassword());
    EXPECT_EQ(document.document->SetPassword("user"), PDF_OK);
    unlink(plain.c_str());
    unlink(locked.c_str());
}
