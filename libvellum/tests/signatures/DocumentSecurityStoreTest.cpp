/*
 * Checks how a PDF's document security store (DSS) is read, extended, written back and used to
 * verify certificates. PDFs are built in memory and opened in an edit session; a store made on the
 * session's document goes through Reload, then AddVRI, then Serialize, and only then is the
 * session saved, because the save has to contain what Serialize put into the document. Saved files
 * are judged from outside by qpdf and openssl, and in two tests also by loading them into a second
 * store. The last tests use the store as a source of issuers and CRLs for chain verification,
 * through the classes and through the command line tool. The fixture supplies the test
 * certificates and removes the files recorded in m_paths.
 */
#include "TestCertificateStore.h"
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "core/PdfDateTime.h"
#include "core/PdfErrors.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfDocumentSecurityStore.h"
#include "signatures/PdfHash.h"

#include <openssl/x509.h>

#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Deleter that gives an object back through Release instead of delete. T may be a base of the held
// type: CertificatePtr holds a CPdfCertificateImpl but releases it as a CPdfCertificate, by the
// implicit pointer conversion in the call.
template <typename T>
struct SReleaser {
    void operator()(T* p) const { p->Release(); }
};
typedef std::unique_ptr<CPdfCertificateImpl, SReleaser<CPdfCertificate>> CertificatePtr;
typedef std::unique_ptr<CPdfDocumentSecurityStore, SReleaser<CPdfDocumentSecurityStore>> StorePtr;

// What qpdf reads of the saved file's DSS: "ext BASE LEVEL" when the catalog has extensions, the DSS arrays as "KEY n g,n g",
// whether /VRI is there, then "vri KEY" with the VRI's arrays, each on its own line.
std::string QpdfDss(const std::string& path)
{
    // The element [1] of qpdf's JSON maps "obj:n g R" to the objects. indirect() asserts a
    // reference, so a DSS, a DSS array, a /VRI or a VRI entry written as a direct object ends the
    // script with an error and fails the test. refs() cuts the last two characters, turning "6 0
    // R" into "6 0". Keys are sorted, so the order of the output does not depend on the order in
    // the file.
    const std::string script = R"(import json, subprocess, sys
out = subprocess.run(['qpdf', '--json', '--json-key=qpdf', sys.argv[1]], capture_output=True, check=True).stdout
objects = json.loads(out)['qpdf'][1]
def resolve(v):
    if isinstance(v, str) and v.endswith(' R'):
        o = objects['obj:' + v]
        return o['value'] if 'value' in o else o['stream']['dict']
    return v
def indirect(v):
    assert isinstance(v, str) and v.endswith(' R'), v
    return resolve(v)
def refs(a):
    return ','.join(r[:-2] for r in a)
root = resolve(objects['trailer']['value']['/Root'])
if '/DSS' not in root:
    print('none'); sys.exit(0)
if '/Extensions' in root:
    adbe = resolve(resolve(root['/Extensions'])['/ADBE'])
    print('ext', adbe['/BaseVersion'], adbe['/ExtensionLevel'])
dss = indirect(root['/DSS'])
for key in ('/Certs', '/CRLs', '/OCSPs'):
    if key in dss:
        print(key[1:], refs(indirect(dss[key])))
print('keys', ' '.join(sorted(dss.keys())))
for key, value in sorted(indirect(dss['/VRI']).items()):
    vri = indirect(value)
    # A VRI read and not changed keeps its own arrays, direct ones too.
    print('vri', key[1:], ' '.join(k[1:] + '=' + refs(resolve(v)) for k, v in sorted(vri.items())))
)";
    std::string scriptPath = WriteTempFile("dss.py", script);
    int nExit = -1;
    // stderr is merged into the output so that a Python traceback shows up in the failure message
    // below.
    std::string out =
        RunCommand("/usr/bin/python3 " + QuoteArgument(scriptPath) + " " + QuoteArgument(path) + " 2>&1", &nExit);
    unlink(scriptPath.c_str());
    EXPECT_EQ(nExit, 0) << out;
    return out;
}

// The decoded data of a stream object as qpdf gives it.
std::string QpdfStream(const std::string& path, int nNumber)
{
    // The exit code is not looked at: if qpdf fails, the text it returns differs from the expected
    // bytes and the caller's comparison reports it.
    return RunCommand("qpdf --show-object=" + std::to_string(nNumber) + " --filtered-stream-data " +
                      QuoteArgument(path));
}

std::string Bytes(const CPdfByteVector& v) { return std::string(reinterpret_cast<const char*>(v.Data()), v.Size()); }

std::string Data(const CPdfDSSStream* pStream)
{
    // The check is EXPECT because gtest's ASSERT macros only compile in functions returning void.
    // After a failure the caller goes on with whatever bytes were delivered.
    CPdfByteVector bytes;
    EXPECT_EQ(pStream->GetData(bytes), PDF_OK);
    return Bytes(bytes);
}

// Wraps bytes as a PDF stream whose body is hex digits, so binary DER can stand in the file text
// and the reader has to apply the filter to get it back. "abc" becomes "616263>" with /Length 7:
// the end mark counts, the line break before endstream does not.
std::string HexStream(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    hex += '>';
    return "<< /Length " + std::to_string(hex.size()) + " /Filter /ASCIIHexDecode >>\nstream\n" + hex + "\nendstream";
}

// The SHA-1 of the text, as the signer keys a VRI by the SHA-1 of a token.
struct SSha1 {
    // The digest is complete once the constructor returns. As a temporary, SSha1("x").hash lives
    // until the end of the full expression, which is long enough for the AddVRI call it is passed
    // to.
    explicit SSha1(const std::string& text)
    {
        hash.SetDigestAlgorithm(1);
        EXPECT_EQ(hash.Compute(text.data(), static_cast<int>(text.size())), PDF_OK);
    }
    CPdfHash hash;
};

// These two become objects 1 and 2 of a built file, since BuildPdf numbers its list from 1. The
// catalog refers to the pages as "2 0 R", so the order is fixed, and it has no /DSS.
const char kCatalog[] = "<< /Type /Catalog /Pages 2 0 R >>";
const char kPages[] = "<< /Type /Pages /Kids [] /Count 0 >>";

class DocumentSecurityStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure here keeps the test body from running, so the tests can use
        // m_pPki without a check. TearDown still runs, with an empty m_paths.
        if (!ToolsAvailable() || !CTestPki::OpensslAvailable())
            GTEST_SKIP() << "no qpdf or openssl command";
        m_pPki = CTestPki::Get();
        ASSERT_TRUE(m_pPki);
    }

    void TearDown() override
    {
        // Runs after a failed ASSERT too, which is why tests record their paths here instead of
        // deleting the files at their end.
        for (const std::string& path : m_paths)
            unlink(path.c_str());
    }

    // Loads one DER file of the test PKI into a fresh certificate with no issuer linked to it.
    CertificatePtr Certificate(const std::string& file)
    {
        std::string der = m_pPki->Bytes(file);
        CertificatePtr cert(CreateCertificate());
        EXPECT_EQ(cert->Load(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size())), PDF_OK);
        return cert;
    }

    // signer -> inter -> root as a verification links them, with the intermediate's CRL.
    void Chain(bool bCrl)
    {
        // The three are kept as fixture members so the linked chain lasts for the whole test;
        // AddVRI follows the issuer links from the certificate it is given.
        m_signer = Certificate("signer.der");
        m_inter = Certificate("inter.der");
        m_root = Certificate("root.der");
        m_signer->SetIssuerCert(m_inter.get());
        m_inter->SetIssuerCert(m_root.get());
        // The CRL issued by the intermediate is the one that covers the signer, so it is attached
        // to the signer and not to its issuer.
        if (bCrl) {
            std::string der = m_pPki->Bytes("inter.crl");
            // d2i_X509_CRL moves the pointer it is given past the parsed data, so it gets a
            // separate variable and der stays untouched.
            const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
            X509_CRL* pCrl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
            // A fatal failure here leaves only Chain, not the test that called it; the test goes
            // on without a CRL and fails in its own checks.
            ASSERT_TRUE(pCrl);
            EXPECT_EQ(m_signer->AddCRL(pCrl), PDF_OK);
            X509_CRL_free(pCrl);
        }
    }

    // Saves the session and has qpdf check the file's structure. The file is always written under
    // the same name, so a second call in one test would aim at the first result. Call Serialize on
    // the store first, or its changes are not in the file.
    std::string SaveChecked(CTestEditSession& session)
    {
        std::string path = TempPath("dss.pdf");
        EXPECT_EQ(session.SaveTo(path), PDF_OK);
        std::string output;
        EXPECT_EQ(QpdfCheck(path, "", &output), 0) << output;
        m_paths.push_back(path);
        return path;
    }

    const CTestPki* m_pPki = nullptr;
    CertificatePtr m_signer, m_inter, m_root;
    std::vector<std::string> m_paths;
};

} // namespace

TEST_F(DocumentSecurityStoreTest, NewStoreWithOneSignature)
{
    Chain(true);
    CTestEditSession session(BuildPdf({kCatalog, kPages}), "dss-new");
    ASSERT_EQ(session.Open(), PDF_OK);
    // Declared after the session, so the store is released before the document it works on. The
    // other tests keep this order.
    StorePtr store(new CPdfDocumentSecurityStore(session.Document()));
    ASSERT_EQ(store->Reload(), PDF_OK);
    EXPECT_EQ(store->GetCerts().Size() + store->GetCRLs().Size() + store->GetVRICount(), 0u);
    EXPECT_FALSE(store->IsModified());
    // Serializing an unmodified store succeeds and creates nothing: the object number stays 0,
    // which means no object in the file.
    EXPECT_EQ(store->Serialize(), PDF_OK);
    EXPECT_EQ(store->GetObjectNumber(), 0);

    const SSha1 token("token");
    const CPdfHash& hash = token.hash;
    ASSERT_EQ(store->AddVRI(hash, m_signer.get()), PDF_OK);
    EXPECT_TRUE(store->IsModified());
    ASSERT_EQ(store->GetVRICount(), 1u);
    std::string key = store->GetVRI(0)->GetKey().CStr();
    // A SHA-1 digest has 20 bytes, so its key has 40 hex digits, upper case.
    EXPECT_EQ(key.size(), 40u);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
    ASSERT_EQ(store->Serialize(), PDF_OK);
    EXPECT_FALSE(store->IsModified());

    std::string path = SaveChecked(session);
    std::string dss = QpdfDss(path);
    // The catalog had no /DSS, so adding one also declares the extension: base version /1.7, level
    // 8. qpdf prints the name with its slash.
    EXPECT_NE(dss.find("ext /1.7 8\n"), std::string::npos) << dss;
    // "CRLs" sorts before "Certs" because upper case R comes before lower case e. No /OCSPs key is
    // written when there are no responses. The same sorting puts CRL= right after the key in the
    // next check.
    EXPECT_NE(dss.find("keys /CRLs /Certs /VRI\n"), std::string::npos) << dss;
    EXPECT_NE(dss.find("vri " + key + " CRL="), std::string::npos) << dss;

    // The streams hold the certificates' DER, in chain order, and the CRL.
    const char* kFiles[] = {"signer.der", "inter.der", "root.der"};
    ASSERT_EQ(store->GetCerts().Size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        int nNumber = store->GetCerts()[i]->GetObjectNumber();
        // The built file uses numbers 1 and 2, so a new stream must have a higher one. A 0 would
        // mean it was never written.
        ASSERT_GT(nNumber, 2);
        EXPECT_EQ(QpdfStream(path, nNumber), m_pPki->Bytes(kFiles[i])) << kFiles[i];
    }
    std::string crlPath = WriteTempFile("dss.crl", QpdfStream(path, store->GetCRLs()[0]->GetObjectNumber()));
    m_paths.push_back(crlPath);
    int nExit = -1;
    // openssl has to parse the extracted bytes as a CRL, which shows that the stream is usable
    // outside this library.
    std::string crl = RunCommand("openssl crl -inform DER -noout -issuer -nameopt compat -in " + QuoteArgument(crlPath),
                                 &nExit);
    EXPECT_EQ(nExit, 0);
    EXPECT_EQ(crl, "issuer=/C=DE/O=Example/CN=Test Intermediate\n");

    // Read back from the saved file, the store is the same.
    CTestEditSession saved(ReadWholeFile(path), "dss-new-saved");
    ASSERT_EQ(saved.Open(), PDF_OK);
    StorePtr again(new CPdfDocumentSecurityStore(saved.Document()));
    ASSERT_EQ(again->Reload(), PDF_OK);
    EXPECT_EQ(again->GetObjectNumber(), store->GetObjectNumber());
    ASSERT_EQ(again->GetCerts().Size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(again->GetCerts()[i]->GetObjectNumber(), store->GetCerts()[i]->GetObjectNumber());
        EXPECT_EQ(Data(again->GetCerts()[i]), m_pPki->Bytes(kFiles[i]));
    }
    ASSERT_EQ(again->GetCRLs().Size(), 1u);
    EXPECT_EQ(Data(again->GetCRLs()[0]), m_pPki->Bytes("inter.crl"));
    ASSERT_EQ(again->GetVRICount(), 1u);
    EXPECT_EQ(std::string(again->GetVRI(0)->GetKey().CStr()), key);
    EXPECT_EQ(again->GetVRI(0)->GetCerts().Size(), 3u);
    EXPECT_EQ(again->GetVRI(0)->GetCRLs().Size(), 1u);
    CPdfDSSStream* pFound = nullptr;
    std::string inter = m_pPki->Bytes("inter.der");
    EXPECT_EQ(again->FindCert(reinterpret_cast<const unsigned char*>(inter.data()), static_cast<unsigned>(inter.size()),
                              &pFound),
              PDF_OK);
    EXPECT_EQ(pFound, again->GetCerts()[1]);
    // The intermediate's certificate is looked up among the CRLs. Finding nothing is no error, and
    // since pFound still holds the certificate from the call before, the null shows that a miss
    // clears it.
    EXPECT_EQ(again->FindCRL(reinterpret_cast<const unsigned char*>(inter.data()), static_cast<unsigned>(inter.size()),
                             &pFound),
              PDF_OK);
    EXPECT_EQ(pFound, nullptr);
}

TEST_F(DocumentSecurityStoreTest, SameChainForTwoSignaturesIsStoredOnce)
{
    Chain(false);
    CTestEditSession session(BuildPdf({kCatalog, kPages}), "dss-twice");
    ASSERT_EQ(session.Open(), PDF_OK);
    StorePtr store(new CPdfDocumentSecurityStore(session.Document()));
    ASSERT_EQ(store->Reload(), PDF_OK);
    ASSERT_EQ(store->AddVRI(SSha1("first").hash, m_signer.get()), PDF_OK);
    // The second signature starts at the intermediate, so its chain is intermediate and root, both
    // already stored by the first call. The total stays 3 and not 3 + 2 = 5.
    ASSERT_EQ(store->AddVRI(SSha1("second").hash, m_inter.get()), PDF_OK);
    ASSERT_EQ(store->Serialize(), PDF_OK);
    EXPECT_EQ(store->GetCerts().Size(), 3u);
    // The same pointer is expected, not just equal bytes: the VRI's first certificate is the DSS's
    // own second stream object.
    EXPECT_EQ(store->GetVRI(1)->GetCerts()[0], store->GetCerts()[1]);

    std::string path = SaveChecked(session);
    std::string dss = QpdfDss(path);
    // No CRLs: neither the DSS nor a VRI has a CRL array.
    EXPECT_EQ(dss.find("CRL"), std::string::npos) << dss;
    // Gives "number generation", the form in which the script prints a reference.
    auto Ref = [&](unsigned i) {
        return std::to_string(store->GetCerts()[i]->GetObjectNumber()) + " " +
               std::to_string(store->GetCerts()[i]->GetGeneration());
    };
    EXPECT_NE(dss.find("Certs " + Ref(0) + "," + Ref(1) + "," + Ref(2) + "\n"), std::string::npos) << dss;
    EXPECT_NE(dss.find(std::string("vri ") + store->GetVRI(0)->GetKey().CStr() + " Cert=" + Ref(0) + "," + Ref(1) +
                       "," + Ref(2) + "\n"),
              std::string::npos)
        << dss;
    // The line break right after the second reference proves that the list ends there and the
    // signer is not in it.
    EXPECT_NE(dss.find(std::string("vri ") + store->GetVRI(1)->GetKey().CStr() + " Cert=" + Ref(1) + "," + Ref(2) +
                       "\n"),
              std::string::npos)
        << dss;
}

TEST_F(DocumentSecurityStoreTest, DirectVriAndLoadedOcspsWrittenBack)
{
    const std::string ocsp = m_pPki->Bytes("signer.ocsp");
    const std::string cert = m_pPki->Bytes("inter.der");
    // 3: DSS (direct /VRI with a direct entry and an indirect one), 4: OCSPs array, 5: OCSP
    // stream, 6: certificate stream, 7: the indirect VRI.
    CTestEditSession session(
        BuildPdf({"<< /Type /Catalog /Pages 2 0 R /DSS 3 0 R >>", kPages,
                  "<< /Certs [6 0 R] /OCSPs 4 0 R /VRI << /AAAA << /OCSP [5 0 R] /Cert [6 0 R] >> /BBBB 7 0 R >> >>",
                  "[5 0 R]", HexStream(ocsp), HexStream(cert), "<< /Cert [6 0 R] >>"}),
        "dss-direct");
    ASSERT_EQ(session.Open(), PDF_OK);
    StorePtr store(new CPdfDocumentSecurityStore(session.Document()));
    ASSERT_EQ(store->Reload(), PDF_OK);
    EXPECT_EQ(store->GetObjectNumber(), 3);
    ASSERT_EQ(store->GetOCSPs().Size(), 1u);
    EXPECT_EQ(store->GetOCSPs().GetArrayNumber(), 4);
    EXPECT_EQ(Data(store->GetOCSPs()[0]), ocsp);
    ASSERT_EQ(store->GetVRICount(), 2u);
    EXPECT_EQ(std::string(store->GetVRI(0)->GetKey().CStr()), "AAAA");
    // An entry written directly inside /VRI has no object of its own, hence 0. The indirect one
    // below reports its number, 7.
    EXPECT_EQ(store->GetVRI(0)->GetObjectNumber(), 0);
    EXPECT_EQ(Data(store->GetVRI(0)->GetOCSPs()[0]), ocsp);
    EXPECT_EQ(store->GetVRI(1)->GetObjectNumber(), 7);
    EXPECT_EQ(Data(store->GetVRI(1)->GetCerts()[0]), cert);

    // A new signature whose chain shares the certificate already there.
    Chain(false);
    ASSERT_EQ(store->AddVRI(SSha1("new").hash, m_inter.get()), PDF_OK);
    // The chain is intermediate and root. The intermediate's bytes match the stream in object 6,
    // so only the root is added: 1 + 1 = 2.
    EXPECT_EQ(store->GetCerts().Size(), 2u);
    ASSERT_EQ(store->Serialize(), PDF_OK);
    std::string path = SaveChecked(session);
    std::string dss = QpdfDss(path);
    EXPECT_NE(dss.find("OCSPs 5 0\n"), std::string::npos) << dss;
    // The DSS object was there already: the catalog is not touched.
    EXPECT_EQ(dss.find("ext "), std::string::npos) << dss;
    // The script accepts only indirect VRI entries, so the direct AAAA has been moved to an object
    // of its own while its references stay as they were.
    EXPECT_NE(dss.find("vri AAAA Cert=6 0 OCSP=5 0\n"), std::string::npos) << dss;
    EXPECT_NE(dss.find("vri BBBB Cert=6 0\n"), std::string::npos) << dss;
    // Objects 1 to 7 were in the file, so the new object for AAAA is numbered above them.
    EXPECT_GT(store->GetVRI(0)->GetObjectNumber(), 7);

    CTestEditSession saved(ReadWholeFile(path), "dss-direct-saved");
    ASSERT_EQ(saved.Open(), PDF_OK);
    StorePtr again(new CPdfDocumentSecurityStore(saved.Document()));
    ASSERT_EQ(again->Reload(), PDF_OK);
    EXPECT_EQ(again->GetOCSPs().GetArrayNumber(), 4);
    EXPECT_EQ(again->GetVRI(0)->GetObjectNumber(), store->GetVRI(0)->GetObjectNumber());
    // AAAA, BBBB and the entry added for the new signature.
    EXPECT_EQ(again->GetVRICount(), 3u);
}

TEST_F(DocumentSecurityStoreTest, DamagedStores)
{
    // 64 MiB and one more byte of zeros: beyond the document's stream output limit.
    std::string zeros((64u << 20) + 1, '\0');
    uLongf nPacked = compressBound(static_cast<uLong>(zeros.size()));
    std::string packed(nPacked, '\0');
    // nPacked goes in as the buffer's capacity and comes out as the size used, so the string is
    // cut to it afterwards. Without the cut, unused zero bytes would become part of the stream.
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(&packed[0]), &nPacked, reinterpret_cast<const Bytef*>(zeros.data()),
                        static_cast<uLong>(zeros.size()), 9),
              Z_OK);
    packed.resize(nPacked);
    std::string bomb = "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
                       "\nendstream";
    // Each case replaces only object 3, the DSS. Object 4 is a valid certificate stream, 5 the
    // oversized one, 6 a string, and 9 does not exist. nCerts is the count after Reload, even a
    // failed one; nData is the status of reading the last certificate.
    struct {
        const char* what;
        std::string dss;
        int nReload;
        int nCerts;
        int nData;
    } kCases[] = {
        {"element no reference", "<< /Certs [4 0 R 5] >>", PDF_ERR_WRONG_TYPE, 1, PDF_OK},
        {"array of another type", "<< /Certs 5 /CRLs (x) >>", PDF_OK, 0, PDF_OK},
        {"stream bomb", "<< /Certs [5 0 R] >>", PDF_OK, 1, PDF_ERR_NO_MEMORY},
        {"missing stream", "<< /Certs [9 0 R] >>", PDF_OK, 1, PDF_ERR_NOT_FOUND},
        {"VRI of no dictionary", "<< /VRI << /K 6 0 R /L 7 >> >>", PDF_OK, 0, PDF_OK},
    };
    for (const auto& c : kCases) {
        CTestEditSession session(BuildPdf({"<< /Type /Catalog /Pages 2 0 R /DSS 3 0 R >>", kPages, c.dss,
                                           HexStream(m_pPki->Bytes("root.der")), bomb, "(text)"}),
                                 "dss-damaged");
        ASSERT_EQ(session.Open(), PDF_OK) << c.what;
        StorePtr store(new CPdfDocumentSecurityStore(session.Document()));
        int status = store->Reload();
        // For the case with a wrong element, any failure status is accepted. The reference before
        // the bad element is still kept, so [4 0 R 5] leaves one certificate.
        if (c.nReload == PDF_ERR_WRONG_TYPE)
            EXPECT_NE(status, PDF_OK) << c.what;
        else
            EXPECT_EQ(status, c.nReload) << c.what;
        ASSERT_EQ(store->GetCerts().Size(), static_cast<unsigned>(c.nCerts)) << c.what;
        if (c.nCerts > 0) {
            CPdfByteVector bytes;
            // Reload succeeds for the oversized and the missing stream, because stream data is
            // only fetched here. Errors in it appear on reading, not on loading.
            EXPECT_EQ(store->GetCerts()[c.nCerts - 1]->GetData(bytes), c.nData) << c.what;
            CPdfDSSStream* pFound = nullptr;
            // The search compares contents, so it must read the stream and passes on its error.
            // With readable data, the one byte "x" matches nothing and the result is still PDF_OK.
            EXPECT_EQ(store->FindCert(reinterpret_cast<const unsigned char*>("x"), 1, &pFound),
                      c.nData == PDF_OK ? PDF_OK : c.nData)
                << c.what;
        }
    }
}

TEST_F(DocumentSecurityStoreTest, StreamsInMemory)
{
    CTestEditSession session(BuildPdf({kCatalog, kPages}), "dss-memory");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfDSSStream* pStream = CreateDSSStream(session.Document(), reinterpret_cast<const unsigned char*>("abc"), 3);
    ASSERT_TRUE(pStream);
    EXPECT_TRUE(pStream->IsModified());
    EXPECT_EQ(Data(pStream), "abc");
    // Reload drops the bytes held in memory. This stream was never written to the document, so
    // there is nothing to read them from again and GetData fails.
    EXPECT_EQ(pStream->Reload(), PDF_OK);
    CPdfByteVector bytes;
    EXPECT_EQ(pStream->GetData(bytes), PDF_ERR_INVALID);
    pStream->Release();

    StorePtr store(new CPdfDocumentSecurityStore(session.Document()));
    CertificatePtr empty(CreateCertificate());
    // Both a null certificate and one with nothing loaded are refused. The two calls use the same
    // digest, and together they leave one entry.
    EXPECT_EQ(store->AddVRI(SSha1("x").hash, nullptr), PDF_ERR_INVALID);
    EXPECT_EQ(store->AddVRI(SSha1("x").hash, empty.get()), PDF_ERR_INVALID);
    // What was added before the failure stays.
    EXPECT_EQ(store->GetVRICount(), 1u);
}

TEST_F(DocumentSecurityStoreTest, ToolCountsTheStore)
{
    // The same certificate stream fills objects 3 and 4 and is also listed as OCSP and CRL. The
    // tool counts references and does not parse what they point to.
    const std::string cert = HexStream(m_pPki->Bytes("inter.der"));
    std::string path = WriteTempFile(
        "dss-tool.pdf",
        BuildPdf({"<< /Type /Catalog /Pages 2 0 R /DSS << /Certs [3 0 R 4 0 R] /OCSPs [3 0 R] "
                  "/VRI << /BB << /Cert [4 0 R] /CRL [3 0 R] >> /AA 5 0 R >> >> >>",
                  kPages, cert, cert, "<< /OCSP [3 0 R] >>"}));
    m_paths.push_back(path);
    SToolRun run = RunVellumTool("dss " + QuoteArgument(path));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The entries come out sorted by key although BB stands first in the file. BB has a CRL while
    // the DSS counts none: a VRI's lists are counted on their own.
    EXPECT_EQ(run.out, "certs 2 crls 0 ocsps 1\nvri AA certs 0 crls 0 ocsps 1\nvri BB certs 1 crls 1 ocsps 0\n");

    std::string none = WriteTempFile("dss-none.pdf", BuildPdf({kCatalog, kPages}));
    m_paths.push_back(none);
    run = RunVellumTool("dss " + QuoteArgument(none));
    // A document without a DSS prints the same first line with zeros and no vri lines.
    EXPECT_EQ(run.out, "certs 0 crls 0 ocsps 0\n");

    std::string bad = WriteTempFile("dss-bad.pdf", BuildPdf({"<< /Type /Catalog /Pages 2 0 R /DSS << /CRLs [1] >> >>", kPages}));
    m_paths.push_back(bad);
    run = RunVellumTool("dss " + QuoteArgument(bad));
    // A number in place of a reference makes loading fail, and the tool reports that through its
    // exit code and stderr.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("error -"), std::string::npos) << run.err;
}

TEST_F(DocumentSecurityStoreTest, VerificationReadsTheStore)
{
    // The intermediate, the root and both CRLs only in the DSS: the chain verifies with
    // revocation at the signing time and is LTV; the store is asked for the trust anchor only.
    CTestEditSession session(
        BuildPdf({"<< /Type /Catalog /Pages 2 0 R /DSS << /Certs [3 0 R 4 0 R] /CRLs [5 0 R 6 0 R] >> >>", kPages,
                  HexStream(m_pPki->Bytes("inter.der")), HexStream(m_pPki->Bytes("root.der")),
                  HexStream(m_pPki->Bytes("inter.crl")), HexStream(m_pPki->Bytes("root.crl"))}),
        "dss-verify");
    ASSERT_EQ(session.Open(), PDF_OK);
    StorePtr store(new CPdfDocumentSecurityStore(session.Document()));
    ASSERT_EQ(store->Reload(), PDF_OK);
    CTestCertificateStore trust;
    trust.AddCertificate(m_pPki->Bytes("root.der"), true);
    // Declared after trust so that the scope ends before the store it points to is destroyed.
    CTestCertificateStoreScope scope(&trust);
    CertificatePtr leaf = Certificate("signer.der");
    CPdfDateTime at;
    // 2030-01-01 00:00:00 UTC, the same moment the tool test passes as 20300101000000Z.
    at.SetTime(1893456000);
    ASSERT_EQ(leaf->Verify(PDF_CERT_PURPOSE_SIGNING, &at, nullptr, true, store.get(), nullptr), PDF_OK);
    EXPECT_EQ(leaf->GetChainStatus(), PDF_CERT_VALID);
    EXPECT_TRUE(leaf->IsLTVEnabled());
    // One CRL for each certificate below the root: the intermediate's covers the signer, the
    // root's covers the intermediate.
    EXPECT_EQ(leaf->GetCRLCount(), 2);
    EXPECT_EQ(leaf->GetValidationTimeStamp().ToTime(), 1893456000);
    // No CRL was requested from the certificate store, so both came from the DSS.
    EXPECT_TRUE(trust.CRLUris().empty());

    // A certificate stream that is no certificate ends the verification with -999.
    CTestEditSession bad(BuildPdf({"<< /Type /Catalog /Pages 2 0 R /DSS << /Certs [3 0 R] >> >>", kPages,
                                   HexStream("not a certificate")}),
                         "dss-verify-bad");
    ASSERT_EQ(bad.Open(), PDF_OK);
    StorePtr badStore(new CPdfDocumentSecurityStore(bad.Document()));
    ASSERT_EQ(badStore->Reload(), PDF_OK);
    // The same leaf is used again on purpose: it was valid a moment ago, and the failed run must
    // not leave that result behind, as the status check below shows.
    EXPECT_EQ(leaf->Verify(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, badStore.get(), nullptr), PDF_ERR_INVALID);
    EXPECT_EQ(leaf->GetStatus(), PDF_CERT_NOT_VERIFIED);
}

TEST_F(DocumentSecurityStoreTest, ToolVerifiesWithTheStore)
{
    // The same store in a plain and in an encrypted file: with it the chain is complete and
    // LTV; the encrypted file's streams only read with its password.
    std::string plain = WriteTempFile(
        "dss-verify-tool.pdf",
        BuildPdf({"<< /Type /Catalog /Pages 2 0 R /DSS << /Certs [3 0 R 4 0 R] /CRLs [5 0 R 6 0 R] >> >>", kPages,
                  HexStream(m_pPki->Bytes("inter.der")), HexStream(m_pPki->Bytes("root.der")),
                  HexStream(m_pPki->Bytes("inter.crl")), HexStream(m_pPki->Bytes("root.crl"))}));
    std::string locked = TempPath("dss-verify-locked.pdf");
    m_paths.push_back(plain);
    m_paths.push_back(locked);
    SToolRun run = RunVellumTool("encrypt " + QuoteArgument(plain) + " " + QuoteArgument(locked) +
                                 " --user secret --owner owner --method aes128");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The helper's openssl command is a harmless one here; the shell commands after it set up a
    // trust directory holding the root certificate. mkdir -p lets this run again when the
    // directory is already there.
    m_pPki->Openssl("version >/dev/null; mkdir -p trust-dir && cp root.pem trust-dir/");
    const std::string verify = "verify-cert " + QuoteArgument(m_pPki->Path("signer.der")) + " --trust " +
                               QuoteArgument(m_pPki->Path("trust-dir")) + " --revocation --at 20300101000000Z";
    const char kValid[] =
        "depth 0 status 1 C=DE, O=Example, CN=Test Signer\ndepth 1 status 1 C=DE, O=Example, CN=Test Intermediate\n"
        "depth 2 status 1 C=DE, O=Example, CN=Test Root\nchain-status 1\nltv yes\ncrls 2\n";
    // err is only the expected start of stderr, while out must match completely. The cases without
    // a full error name accept whatever error follows the prefix.
    struct {
        std::string args;
        int nExit;
        std::string out;
        const char* err;
    } kCases[] = {
        {" --dss " + QuoteArgument(plain), 0, kValid, ""},
        {" --dss " + QuoteArgument(locked) + " --password secret", 0, kValid, ""},
        {" --dss " + QuoteArgument(locked), 1, "", "vellum-tool: dss: PDF_ERR_ACCESS_DENIED\n"},
        {" --dss " + QuoteArgument(locked) + " --password wrong", 1, "", "vellum-tool: dss: "},
        {" --dss " + QuoteArgument(TempPath("no-such.pdf")), 1, "", "vellum-tool: dss: "},
        // Without the store the intermediate is missing.
        {"", 0, "depth 0 status 3 C=DE, O=Example, CN=Test Signer\nchain-status 3\nltv no\ncrls 0\n", ""},
    };
    for (const auto& c : kCases) {
        run = RunVellumTool(verify + c.args);
        EXPECT_EQ(run.exitCode, c.nExit) << c.args << run.err;
        EXPECT_EQ(run.out, c.out) << c.args;
        // Compares just the first strlen(err) characters. An empty err matches whatever was
        // printed, and output shorter than the expected prefix fails.
        EXPECT_EQ(run.err.compare(0, strlen(c.err), c.err), 0) << c.args << run.err;
    }
}
