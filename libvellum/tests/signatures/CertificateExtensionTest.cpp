/*
 * Checks how certificate extensions become the engine's typed objects: their kind, identifier,
 * critical flag, raw value and decoded content. The fixture makes real certificates with the
 * openssl command, loads every extension and compares flags and bytes with what openssl asn1parse
 * reads from the same DER. Values that openssl would not write, such as garbage or extreme path
 * lengths, are built with the library in plain tests that need no command. Loaded objects are
 * reference counted and held by smart pointers that release them, and lookups by identifier only
 * borrow from that list. The rest covers the table of extension identifiers, also under concurrent
 * use, and the certificate seed.
 */
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "signatures/PdfCertificateExtension.h"
#include "signatures/PdfCertificateSeed.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SX509Deleter {
    void operator()(X509* p) const { X509_free(p); }
};
typedef std::unique_ptr<X509, SX509Deleter> X509Ptr;

// The engine's objects are reference counted, so the pointer gives back its reference instead of
// deleting.
struct SExtensionReleaser {
    void operator()(CPdfCertificateExtension* p) const { p->Release(); }
};
typedef std::unique_ptr<CPdfCertificateExtension, SExtensionReleaser> ExtensionPtr;

// Yields a null pointer when the DER does not decode. The local p is needed because d2i_X509
// advances it.
X509Ptr DecodeCertificate(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// Every extension of the certificate as the engine loads it.
std::vector<ExtensionPtr> LoadAll(X509* pCert)
{
    std::vector<ExtensionPtr> extensions;
    for (int i = 0; i < X509_get_ext_count(pCert); ++i) {
        CPdfCertificateExtension* pExtension = nullptr;
        EXPECT_EQ(CreateCertificateExtension(X509_get_ext(pCert, i), &pExtension), PDF_OK);
        if (pExtension) {
            // A new object carries exactly one reference, the one the smart pointer takes over, so
            // a single Release ends it.
            EXPECT_EQ(pExtension->RefCount(), 1);
            extensions.emplace_back(pExtension);
        }
    }
    return extensions;
}

// The result is borrowed from the vector and dies with it; null means no extension has this
// identifier.
const CPdfCertificateExtension* FindById(const std::vector<ExtensionPtr>& extensions, const std::string& id)
{
    for (const ExtensionPtr& e : extensions)
        if (std::string(e->GetId().CStr()) == id)
            return e.get();
    return nullptr;
}

// What openssl asn1parse finds for each extension, in order: the critical flag and the bytes
// inside the OCTET STRING (taken out with -strparse).
struct SPeerExtension {
    bool bCritical;
    std::string value;
};

std::vector<SPeerExtension> PeerExtensions(const std::string& der)
{
    std::vector<SPeerExtension> out;
    std::string path = WriteTempFile("extensions.der", der);
    std::string listing = RunCommand("openssl asn1parse -inform DER -in " + QuoteArgument(path));
    // The flag is carried from line to line, since a BOOLEAN comes before the OCTET STRING it
    // applies to.
    bool bCritical = false;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        std::string line = listing.substr(start, end - start);
        // A last line without a newline moves start to the end of the listing, which stops the
        // loop.
        start = end == std::string::npos ? listing.size() : end + 1;
        // Each extension begins with its OBJECT. DER leaves the critical flag out when it is
        // false, so without the reset here an extension would inherit the flag of the one before.
        // The identifiers in the names and algorithms ahead of the extensions only reset it too.
        if (line.find("OBJECT") != std::string::npos)
            bCritical = false;
        else if (line.find("BOOLEAN") != std::string::npos)
            bCritical = line.find(":255") != std::string::npos;
        else if (line.find("OCTET STRING") != std::string::npos) {
            // A listing line starts with the element's offset and a colon, so atol reads just that
            // number. Parsing from there makes openssl write out the content without the OCTET
            // STRING header.
            std::string valuePath = TempPath("extension-value.der");
            RunCommand("openssl asn1parse -inform DER -in " + QuoteArgument(path) + " -noout -strparse " +
                       std::to_string(atol(line.c_str())) + " -out " + QuoteArgument(valuePath));
            out.push_back({bCritical, ReadWholeFile(valuePath)});
            unlink(valuePath.c_str());
        }
    }
    unlink(path.c_str());
    return out;
}

class CertificateExtensionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the tests may
        // use m_pPki unchecked.
        if (!CTestPki::OpensslAvailable())
            GTEST_SKIP() << "no openssl command";
        m_pPki = CTestPki::Get();
        ASSERT_TRUE(m_pPki);
    }

    // A certificate with the extensions; the engine's objects for all of its extensions, checked
    // against openssl's reading of the same DER.
    std::vector<ExtensionPtr> Load(const std::vector<std::string>& extensions)
    {
        std::string der = m_pPki->SelfSigned(extensions);
        EXPECT_FALSE(der.empty());
        X509Ptr cert = DecodeCertificate(der);
        EXPECT_TRUE(cert);
        // The checks above do not stop the function, and an ASSERT cannot be used in one that
        // returns a value, so it leaves by hand before using a null certificate.
        if (!cert)
            return {};
        std::vector<ExtensionPtr> loaded = LoadAll(cert.get());
        std::vector<SPeerExtension> peer = PeerExtensions(der);
        EXPECT_EQ(peer.size(), loaded.size());
        // Bounded by both lists, so a differing count is reported above without indexing past the
        // shorter one.
        for (size_t i = 0; i < loaded.size() && i < peer.size(); ++i) {
            const CPdfByteVector& value = loaded[i]->GetValue();
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.Data()), value.Size()), peer[i].value)
                << loaded[i]->GetId().CStr();
            EXPECT_EQ(loaded[i]->IsCritical(), peer[i].bCritical) << loaded[i]->GetId().CStr();
        }
        // The certificate is freed on return while the objects live on, so they must hold their
        // own copies of identifier and value.
        return loaded;
    }

    const CTestPki* m_pPki = nullptr;
};

TEST_F(CertificateExtensionTest, KindsIdentifiersAndValues)
{
    // Kinds are written as plain numbers, so renumbering the enumerators would fail here. An
    // identifier the engine does not know, like 1.2.3.4.5, still loads and gets kind 0.
    const struct {
        const char* addext;
        const char* id;
        int nKind;
    } kCases[] = {
        {"subjectKeyIdentifier=hash", "2.5.29.14", 2},
        {"keyUsage=critical,digitalSignature", "2.5.29.15", 3},
        {"certificatePolicies=1.2.3.4", "2.5.29.32", 4},
        {"policyMappings=1.2.3.4:1.2.3.5", "2.5.29.33", 5},
        {"subjectAltName=email:a@example.org,URI:http://example.org/", "2.5.29.17", 6},
        {"issuerAltName=DNS:example.org", "2.5.29.18", 7},
        {"2.5.29.9=DER:30:00", "2.5.29.9", 8},
        {"basicConstraints=critical,CA:TRUE", "2.5.29.19", 9},
        {"nameConstraints=permitted;DNS:example.org", "2.5.29.30", 10},
        {"policyConstraints=requireExplicitPolicy:1", "2.5.29.36", 11},
        {"extendedKeyUsage=serverAuth", "2.5.29.37", 12},
        {"crlDistributionPoints=URI:http://example.org/ca.crl", "2.5.29.31", 13},
        {"inhibitAnyPolicy=2", "2.5.29.54", 14},
        {"authorityInfoAccess=OCSP;URI:http://example.org/ocsp", "1.3.6.1.5.5.7.1.1", 16},
        {"subjectInfoAccess=caRepository;URI:http://example.org/", "1.3.6.1.5.5.7.1.11", 17},
        {"1.2.3.4.5=critical,DER:05:00", "1.2.3.4.5", 0},
    };
    for (const auto& c : kCases) {
        // openssl may add extensions of its own to the certificate, so the wanted one is looked up
        // by identifier, not by position.
        std::vector<ExtensionPtr> loaded = Load({c.addext});
        const CPdfCertificateExtension* pExtension = FindById(loaded, c.id);
        ASSERT_TRUE(pExtension) << c.addext;
        EXPECT_EQ(pExtension->GetType(), c.nKind) << c.addext;
    }
}

TEST_F(CertificateExtensionTest, KeyUsageBits)
{
    // Usage bit n of the certificate becomes the value 1 << n: digitalSignature and nonRepudiation
    // give 1 | 2 = 3. decipherOnly is bit 8, hence 256, and sits in the second byte of the BIT
    // STRING, so a decoder reading one byte would miss it.
    const struct {
        const char* addext;
        int nBits;
    } kCases[] = {
        {"keyUsage=critical,digitalSignature,nonRepudiation", 3},
        {"keyUsage=decipherOnly,keyAgreement", 16 | 256},
        {"keyUsage=keyEncipherment,dataEncipherment,keyCertSign,cRLSign,encipherOnly", 4 | 8 | 32 | 64 | 128},
    };
    for (const auto& c : kCases) {
        std::vector<ExtensionPtr> loaded = Load({c.addext});
        const CPdfCertificateExtension* pExtension = FindById(loaded, "2.5.29.15");
        ASSERT_TRUE(pExtension) << c.addext;
        // The static cast below is not checked at run time, so the kind has to be right first.
        ASSERT_EQ(pExtension->GetType(), PDF_CERT_EXT_KEY_USAGE);
        EXPECT_EQ(static_cast<const CPdfCertKeyUsage*>(pExtension)->GetKeyUsages(), c.nBits) << c.addext;
    }
}

TEST_F(CertificateExtensionTest, BasicConstraints)
{
    // -1 stands for no path length given, which differs from 0, where no further CA may follow.
    // For a certificate that is no CA, a written length of 3 is not passed on and reads as 0.
    const struct {
        const char* addext;
        bool bCA;
        int nPathLen;
    } kCases[] = {
        {"basicConstraints=critical,CA:TRUE,pathlen:0", true, 0},
        {"basicConstraints=CA:TRUE,pathlen:7", true, 7},
        {"basicConstraints=CA:TRUE", true, -1},
        {"basicConstraints=CA:FALSE", false, -1},
        {"basicConstraints=CA:FALSE,pathlen:3", false, 0},
    };
    for (const auto& c : kCases) {
        std::vector<ExtensionPtr> loaded = Load({c.addext});
        const CPdfCertificateExtension* pExtension = FindById(loaded, "2.5.29.19");
        ASSERT_TRUE(pExtension) << c.addext;
        ASSERT_EQ(pExtension->GetType(), PDF_CERT_EXT_BASIC_CONSTRAINTS);
        const CPdfCertBasicConstraints* pConstraints = static_cast<const CPdfCertBasicConstraints*>(pExtension);
        EXPECT_EQ(pConstraints->IsCA(), c.bCA) << c.addext;
        EXPECT_EQ(pConstraints->GetPathLen(), c.nPathLen) << c.addext;
    }
}

TEST_F(CertificateExtensionTest, ExtendedKeyUsages)
{
    std::vector<ExtensionPtr> loaded = Load({"extendedKeyUsage=timeStamping,1.3.6.1.4.1.311.10.3.12"});
    const CPdfCertificateExtension* pExtension = FindById(loaded, "2.5.29.37");
    ASSERT_TRUE(pExtension);
    const CPdfCertXKeyUsage* pUsages = static_cast<const CPdfCertXKeyUsage*>(pExtension);
    // Usages the engine knows become flags; others are kept as dotted text in a separate list,
    // where an index past its end gives null.
    EXPECT_EQ(pUsages->GetXKeyUsages(), PDF_XKEY_USAGE_TIME_STAMPING);
    ASSERT_EQ(pUsages->GetNumUnknownXKeyUsages(), 1u);
    EXPECT_STREQ(pUsages->GetUnknownXKeyUsage(0)->CStr(), "1.3.6.1.4.1.311.10.3.12");
    EXPECT_EQ(pUsages->GetUnknownXKeyUsage(1), nullptr);

    // The assignment releases the first certificate's objects, so pUsages dangles until it is
    // looked up again.
    loaded = Load({"extendedKeyUsage=serverAuth,clientAuth,emailProtection,codeSigning,msSGC,nsSGC,OCSPSigning,"
                   "timeStamping,DVCS"});
    pUsages = static_cast<const CPdfCertXKeyUsage*>(FindById(loaded, "2.5.29.37"));
    ASSERT_TRUE(pUsages);
    // Nine usages give 255, which has only eight bits set, and none is listed as unknown, so
    // usages do not map one to one onto bits.
    EXPECT_EQ(pUsages->GetXKeyUsages(), 255);
    EXPECT_EQ(pUsages->GetNumUnknownXKeyUsages(), 0u);
}

// Extensions whose values are not what their identifiers promise still load, with nothing decoded.
TEST(CertificateExtensionValueTest, UndecodableValues)
{
    ASN1_OCTET_STRING* pGarbage = ASN1_OCTET_STRING_new();
    ASSERT_TRUE(pGarbage);
    // The bytes announce an OCTET STRING of two bytes but hold one, and the tag fits none of the
    // three extension types.
    ASN1_OCTET_STRING_set(pGarbage, reinterpret_cast<const unsigned char*>("\x04\x02\xFF"), 3);
    for (int nNid : {NID_key_usage, NID_basic_constraints, NID_ext_key_usage}) {
        X509_EXTENSION* pRaw = X509_EXTENSION_create_by_NID(nullptr, nNid, 1, pGarbage);
        ASSERT_TRUE(pRaw);
        CPdfCertificateExtension* pExtension = nullptr;
        // Empties the thread's error queue, so anything found after the load was left by the load
        // itself.
        ERR_clear_error();
        ASSERT_EQ(CreateCertificateExtension(pRaw, &pExtension), PDF_OK) << nNid;
        EXPECT_EQ(ERR_peek_error(), 0u) << "a successful load leaves no library error behind";
        EXPECT_TRUE(pExtension->IsCritical());
        // The raw bytes stay available although they did not decode; the typed getters fall back
        // to no usages, no CA and path length -1.
        EXPECT_EQ(pExtension->GetValue().Size(), 3u);
        if (nNid == NID_key_usage) {
            EXPECT_EQ(static_cast<CPdfCertKeyUsage*>(pExtension)->GetKeyUsages(), 0);
        } else if (nNid == NID_basic_constraints) {
            EXPECT_FALSE(static_cast<CPdfCertBasicConstraints*>(pExtension)->IsCA());
            EXPECT_EQ(static_cast<CPdfCertBasicConstraints*>(pExtension)->GetPathLen(), -1);
        } else {
            EXPECT_EQ(static_cast<CPdfCertXKeyUsage*>(pExtension)->GetXKeyUsages(), 0);
        }
        pExtension->Release();
        X509_EXTENSION_free(pRaw);
    }
    ASN1_OCTET_STRING_free(pGarbage);
    // A non-null dummy shows that the failing call resets the output pointer.
    CPdfCertificateExtension* pExtension = reinterpret_cast<CPdfCertificateExtension*>(1);
    EXPECT_EQ(CreateCertificateExtension(nullptr, &pExtension), PDF_ERR_INVALID);
    EXPECT_EQ(pExtension, nullptr);
}

// Path lengths a CA may write but an int cannot hold, and negative ones.
TEST(CertificateExtensionValueTest, PathLengthsOutOfRange)
{
    // Out-of-range lengths are clamped: 2^40 becomes INT_MAX and -5 becomes 0, so neither can wrap
    // round or be taken for the -1 that means "absent".
    const struct {
        int64_t nValue;
        int nPathLen;
    } kCases[] = {{int64_t(1) << 40, INT_MAX}, {INT_MAX, INT_MAX}, {-5, 0}};
    for (const auto& c : kCases) {
        BASIC_CONSTRAINTS* pValue = BASIC_CONSTRAINTS_new();
        ASSERT_TRUE(pValue);
        pValue->ca = 0xFF;
        pValue->pathlen = ASN1_INTEGER_new();
        ASSERT_TRUE(pValue->pathlen && ASN1_INTEGER_set_int64(pValue->pathlen, c.nValue));
        // This encodes the structure to DER, so it can be freed at once, and the integer attached
        // to it goes along.
        X509_EXTENSION* pRaw = X509V3_EXT_i2d(NID_basic_constraints, 0, pValue);
        BASIC_CONSTRAINTS_free(pValue);
        ASSERT_TRUE(pRaw);
        CPdfCertificateExtension* pExtension = nullptr;
        ASSERT_EQ(CreateCertificateExtension(pRaw, &pExtension), PDF_OK);
        EXPECT_TRUE(static_cast<CPdfCertBasicConstraints*>(pExtension)->IsCA());
        EXPECT_EQ(static_cast<CPdfCertBasicConstraints*>(pExtension)->GetPathLen(), c.nPathLen) << c.nValue;
        pExtension->Release();
        X509_EXTENSION_free(pRaw);
    }
}

// The dotted-only identifiers live with the certificate store, but loading does not depend on
// them: a name-constraints extension is kind 10 before, during and after their life, also while
// another thread frees and makes them.
TEST(CertificateExtensionValueTest, KindsDoNotDependOnTheStoreObjects)
{
    ASN1_OCTET_STRING* pValue = ASN1_OCTET_STRING_new();
    ASSERT_TRUE(pValue);
    // 30 00 is an empty SEQUENCE. The extension copies the value, which is why it is freed before
    // use.
    ASN1_OCTET_STRING_set(pValue, reinterpret_cast<const unsigned char*>("\x30\x00"), 2);
    X509_EXTENSION* pRaw = X509_EXTENSION_create_by_NID(nullptr, NID_name_constraints, 0, pValue);
    ASN1_OCTET_STRING_free(pValue);
    ASSERT_TRUE(pRaw);

    // An earlier user in the same process may have left the identifiers in place, so the test
    // first brings them to a known state.
    FreeExtensionObjects();
    EXPECT_FALSE(HasExtensionObject("2.5.29.30"));
    CreateExtensionObjects();
    EXPECT_TRUE(HasExtensionObject("2.5.29.30"));
    EXPECT_TRUE(HasExtensionObject("1.3.6.1.5.5.7.1.11"));
    CreateExtensionObjects();

    // Each round frees before it creates, so the identifiers exist again when the thread ends.
    std::thread store([] {
        for (int i = 0; i < 500; ++i) {
            FreeExtensionObjects();
            CreateExtensionObjects();
        }
    });
    // Only this thread touches the counter. Counting gives one report after the loop instead of up
    // to 500.
    int nWrongKinds = 0;
    for (int i = 0; i < 500; ++i) {
        CPdfCertificateExtension* pExtension = nullptr;
        if (CreateCertificateExtension(pRaw, &pExtension) != PDF_OK || pExtension->GetType() != 10)
            ++nWrongKinds;
        if (pExtension)
            pExtension->Release();
    }
    // Has to come before the next free, or the other thread could create the identifiers again
    // afterwards.
    store.join();
    EXPECT_EQ(nWrongKinds, 0);
    FreeExtensionObjects();
    // Creating is not counted: 502 creations stand against 501 frees since the first of them, and
    // the identifiers are gone all the same.
    EXPECT_FALSE(HasExtensionObject("2.5.29.30"));
    CPdfCertificateExtension* pExtension = nullptr;
    ASSERT_EQ(CreateCertificateExtension(pRaw, &pExtension), PDF_OK);
    EXPECT_EQ(pExtension->GetType(), PDF_CERT_EXT_NAME_CONSTRAINTS);
    // The dotted text comes from the extension itself, so it is there even with the identifiers
    // freed.
    EXPECT_STREQ(pExtension->GetId().CStr(), "2.5.29.30");
    pExtension->Release();
    X509_EXTENSION_free(pRaw);
}

TEST(CertificateSeedTest, RecordsTheDocumentOnly)
{
    CPdfCertificateSeed seed;
    EXPECT_EQ(seed.GetDocument(), nullptr);
    // The address of the seed serves as a distinct non-null pointer. No document lies behind it,
    // so Load may store it but must not look inside.
    CPdfDocument* pDocument = reinterpret_cast<CPdfDocument*>(&seed);
    EXPECT_EQ(seed.Load(pDocument, nullptr), PDF_OK);
    EXPECT_EQ(seed.GetDocument(), pDocument);
}

}  // namespace
