/*
 * Signs form fields in small generated PDFs and has independent tools judge the result: openssl
 * for the cryptography, qpdf for the file structure, pdfsig where it is installed, and then the
 * engine's own verification. The fixture's Sign helper carries a document from bytes to a signed
 * file and checks that the open document is left as it was; ExpectValid and ExpectValidTimeStamp
 * do the judging. The helpers ahead of the fixture take /ByteRange and /Contents from the raw
 * bytes, without the engine's parser. A derived fixture adds a time stamp server, and some tests
 * drive the command line tool. The fixture must have found its PKI before any of this runs.
 */
#include "TestCancellation.h"
#include "TestCorpus.h"
#include "TestDiskFile.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestPdfsig.h"
#include "TestPki.h"
#include "TestPkiFixture.h"
#include "TestPrivateKey.h"
#include "TestResourceManager.h"
#include "TestTimeStampServer.h"
#include "TestTool.h"
#include "TestUtf16.h"

#include <gtest/gtest.h>

#include "annotations/PdfForm.h"
#include "annotations/PdfSignatureFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"
#include "signatures/PdfSignatureFlags.h"
#include "signatures/PdfSignatureSigner.h"
#include "signatures/PdfSignatureValue.h"
#include "signatures/PdfSigningInfo.h"

#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Its chain verifies with revocation: the root's CRL is served for its distribution point.
const char kSigner[] = "signer-dp";
// The address at which the test stores offer interdp.crl. The chain tests also look for it in the
// list of addresses a verification asked for.
const char kInterCrlUri[] = "http://crl.example.org/interdp.crl";

// Two empty signature fields, a read-only one, two text fields and one whose seed requires a
// seed version the engine does not know, on one page.
std::string UnsignedForm()
{
    // Objects are numbered by their place in this list: 1 is the catalog, 3 the page, 4 and 5 the
    // empty signature fields, 6 and 7 the text fields, 8 the read-only field and 9 the seeded one.
    // Tests use some of these numbers directly, such as 6 in WriteValue and 1 in the check of
    // /Data, so new objects belong at the end.
    const std::string widget = " /Type /Annot /Subtype /Widget /P 3 0 R";
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >> >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>",
                     "<< /FT /Sig /T (Sig1) /Rect [0 0 0 0] /F 132" + widget + " >>",
                     "<< /FT /Sig /T (Sig2) /Rect [0 0 0 0] /F 132" + widget + " >>",
                     "<< /FT /Tx /T (a) /V (one) /Rect [10 10 60 30]" + widget + " >>",
                     "<< /FT /Tx /T (b) /V (two) /Rect [10 40 60 60]" + widget + " >>",
                     "<< /FT /Sig /T (Fixed) /Ff 1 /Rect [0 0 0 0] /F 132" + widget + " >>",
                     "<< /FT /Sig /T (Seeded) /SV << /Ff 4 /V 3 >> /Rect [0 0 0 0] /F 132" + widget + " >>"});
}

// The defaults describe the plainest signature: an approval with a detached PKCS#7 value and
// SHA-256, without permissions, lock, time stamp or revocation data. Tests set only what they are
// about.
struct SSignOptions {
    int nType = PDF_SIGTYPE_APPROVAL;
    int nSubFilter = PDF_SUBFILTER_PKCS7_DETACHED;
    int nDigest = PDF_DIGEST_SHA256;
    int nMdp = 0;
    int nLockAction = 0;
    std::vector<std::string> lockFields;
    bool bTimeStamp = false;
    bool bRevInfo = false;
};

void Configure(CPdfSigningInfo* pInfo, const SSignOptions& options)
{
    pInfo->SetType(options.nType);
    pInfo->SetFilter(PDF_FILTER_PPKLITE);
    pInfo->SetSubFilter(options.nSubFilter);
    pInfo->SetDigestAlgorithm(options.nDigest);
    pInfo->SetMdpPermissions(options.nMdp);
    pInfo->SetFieldLockAction(options.nLockAction);
    // Names are plain ASCII in the options and are widened to UTF-16 here. They are passed on
    // whatever the lock action is.
    for (const std::string& name : options.lockFields)
        pInfo->AddLockField(Utf16View(Utf16Ascii(name)));
    pInfo->Reason().Append(Utf16View(u"Approved"));
    pInfo->SetCreateTimeStamp(options.bTimeStamp);
    pInfo->SetAddRevInfo(options.bRevInfo);
    // The address is set even when no time stamp is asked for. A document time stamp needs it too,
    // although such a test leaves bTimeStamp false.
    pInfo->TimeStampServerUrl().Append(Utf16View(u"http://tsa.example.org"));
}

// The integers of the last /ByteRange of the file.
std::vector<long long> LastRanges(const std::string& bytes)
{
    std::vector<long long> ranges;
    // The search runs from the back because updates are appended: the newest signature's array is
    // the last one. If the key or either bracket is not found, the result is empty, which callers
    // notice by checking for a size of 4.
    size_t n = bytes.rfind("/ByteRange");
    size_t open = n == std::string::npos ? n : bytes.find('[', n);
    size_t close = open == std::string::npos ? open : bytes.find(']', open);
    if (close == std::string::npos)
        return ranges;
    std::string text = bytes.substr(open + 1, close - open - 1);
    char* p = &text[0];
    for (;;) {
        // strtoll skips leading blanks, and when no digit follows it leaves pEnd at p, which ends
        // the loop. The text "0 840 9034 512 " therefore gives four numbers, and the blank at its
        // end adds nothing.
        char* pEnd = nullptr;
        long long v = strtoll(p, &pEnd, 10);
        if (pEnd == p)
            break;
        ranges.push_back(v);
        p = pEnd;
    }
    return ranges;
}

// The DER value in /Contents without its zero padding.
std::string ContentsDer(const std::string& bytes, const std::vector<long long>& ranges)
{
    std::string der;
    // ranges[1] is the offset of '<' and ranges[2] - 1 that of '>'. With 100 and 110 the digits
    // lie at 101 to 108, and the loop takes pairs at 101, 103, 105 and 107, which makes four
    // bytes. The condition lets through complete pairs only.
    for (long long i = ranges[1] + 1; i + 1 < ranges[2] - 1; i += 2)
        der.push_back(static_cast<char>(std::stoi(bytes.substr(static_cast<size_t>(i), 2), nullptr, 16)));
    // The outer SEQUENCE's length decides where the value ends.
    if (der.size() < 4 || static_cast<unsigned char>(der[1]) < 0x80)
        return der.substr(0, der.size() < 2 ? 0 : 2 + static_cast<unsigned char>(der[1]));
    // Long form: the low seven bits say how many length bytes follow. For 30 82 12 34 that is two
    // bytes, 0x1234 or 4660, so 2 + 2 + 4660 = 4664 bytes are kept and the zeros behind them
    // dropped. Cutting at the last nonzero byte instead could lose zeros that belong to the value.
    unsigned nBytes = static_cast<unsigned char>(der[1]) & 0x7F;
    size_t nLength = 0;
    for (unsigned i = 0; i < nBytes; ++i)
        nLength = nLength << 8 | static_cast<unsigned char>(der[2 + i]);
    return der.substr(0, 2 + nBytes + nLength);
}

std::string SignedBytes(const std::string& bytes, const std::vector<long long>& ranges)
{
    // Joins the two spans around /Contents. The hexadecimal string and both its angle brackets lie
    // in the gap, so what is joined is exactly what the signature's digest covers.
    return bytes.substr(0, static_cast<size_t>(ranges[1])) +
           bytes.substr(static_cast<size_t>(ranges[2]), static_cast<size_t>(ranges[3]));
}

// Holds what the signing tests share: the default key, the certificate store entries, and the
// document and session of the latest helper call. Those are kept as members because tests go on
// using objects that belong to them after the helper has returned.
class SignFieldTest : public CTestPkiFixture {
protected:
    void SetUp() override
    {
        CTestPkiFixture::SetUp();
        // A skip or fatal failure inside the base's SetUp leaves that function only, so it has to
        // be asked for here before the PKI is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_key.LoadPem(m_pPki->Path(std::string(kSigner) + ".key"), m_pPki->Path(std::string(kSigner) + ".pem")));
        // As an application's store may: an intermediate it knows without trusting it.
        m_trust.AddCertificate(m_pPki->Bytes("interdp.der"), false);
        m_trust.AddCRL(kInterCrlUri, m_pPki->Bytes("interdp.crl"));
    }

    // Signs the field of the document (bytes, or a file with its password) into a new file;
    // the file's bytes after it.
    int Sign(const std::string& pdf, const std::string& field, const SSignOptions& options, CPdfPrivateKey* pKey,
             std::string* pSigned, CPdfCancellationSignal* pCancel = nullptr, const std::string& password = "",
             const std::string& initial = "")
    {
        // Without a password the session wraps the bytes itself. An encrypted input is first
        // written to a file, because it is opened by path together with its password.
        std::unique_ptr<CTestEditSession> session;
        if (password.empty()) {
            session.reset(new CTestEditSession(pdf, "sign-in-" + std::to_string(++m_nFiles)));
            EXPECT_EQ(session->Open(), PDF_OK);
        } else {
            std::string path = TempPath("sign-enc-" + std::to_string(++m_nFiles) + ".pdf");
            EXPECT_TRUE(WriteWholeFile(path, pdf));
            session.reset(new CTestEditSession(STestEditFile(path, password)));
            EXPECT_EQ(session->Status(), PDF_OK);
        }
        CPdfDocument* pDocument = session->Document();
        // Negative returns before signing name the step that failed: -1 no document, -2 no
        // signature field of that name, -3 no output file. In these cases *pSigned keeps its old
        // content, so a test that reuses a string must look at the status first.
        if (!pDocument)
            return -1;
        // The signature state is loaded before the field is looked up and its signature
        // remembered; the comparison after signing relies on that.
        pDocument->LoadSignatureState();
        CPdfSignatureFormField* pField = FindField(pDocument, field);
        if (!pField)
            return -2;
        CPdfSigningInfo info;
        Configure(&info, options);
        std::string out = TempPath("signed-" + std::to_string(m_nFiles) + ".pdf");
        if (!initial.empty())
            WriteWholeFile(out, initial);
        CTestDiskFile* pOut = nullptr;
        // "w+b" starts from an empty file, while "r+b" keeps the initial bytes written above, as
        // the test of a non-empty output needs. An empty result after a failure therefore means
        // that no partial output remained.
        EXPECT_EQ(CTestDiskFile::Open(out.c_str(), initial.empty() ? "w+b" : "r+b", &pOut), PDF_OK);
        if (!pOut)
            return -3;
        // Both values are taken before signing and compared afterwards, for successful and failed
        // calls alike. The field is looked up again for the comparison, so the check doesn't
        // depend on the old pointer.
        bool bModified = pDocument->IsModified();
        CPdfSignature* pBefore = pField->GetSignature();
        int status = pField->Sign(pKey, &info, pOut, pCancel);
        pOut->Release();
        // The document keeps none of the signing's changes.
        EXPECT_EQ(pDocument->IsModified(), bModified);
        EXPECT_EQ(FindField(pDocument, field)->GetSignature(), pBefore);
        *pSigned = ReadWholeFile(out);
        // The path is kept for tools that read the file itself. The session stays alive so that a
        // test can save the same document after a refusal. The next call replaces both.
        m_lastPath = out;
        m_pLastSession = std::move(session);
        return status;
    }

    static CPdfSignatureFormField* FindField(CPdfDocument* pDocument, const std::string& name)
    {
        // Gives null for a document without a form, an unknown name, and a field of another type,
        // so the cast is reached for signature fields only.
        CPdfForm* pForm = pDocument->GetForm();
        CPdfFormField* pField = pForm ? pForm->GetFieldByFullName(Utf16View(Utf16Ascii(name))) : nullptr;
        return pField && pField->GetType() == PDF_FIELD_SIGNATURE ? static_cast<CPdfSignatureFormField*>(pField)
                                                                  : nullptr;
    }

    // Every peer and the engine itself take the newest signature as valid over the whole file.
    void ExpectValid(const std::string& bytes, const std::string& label, int nSignatures = 1,
                     const std::string& password = "")
    {
        SCOPED_TRACE(label);
        std::vector<long long> ranges = LastRanges(bytes);
        // The later steps index into the four numbers, so anything else ends the check here. The
        // second span must reach the last byte of the input; a file with an update behind the
        // signature has to be cut to its signed part before it is passed in.
        ASSERT_EQ(ranges.size(), 4u);
        EXPECT_EQ(ranges[0], 0);
        EXPECT_EQ(static_cast<size_t>(ranges[2] + ranges[3]), bytes.size());
        EXPECT_EQ(bytes[static_cast<size_t>(ranges[1])], '<');
        EXPECT_EQ(bytes[static_cast<size_t>(ranges[2] - 1)], '>');
        std::string path = WriteTempFile("valid-" + std::to_string(++m_nFiles) + ".pdf", bytes);
        std::string qpdf;
        EXPECT_EQ(QpdfCheck(path, password, &qpdf), 0) << qpdf;
        std::string der = WriteTempFile("valid-" + std::to_string(m_nFiles) + ".der", ContentsDer(bytes, ranges));
        std::string data = WriteTempFile("valid-" + std::to_string(m_nFiles) + ".bin", SignedBytes(bytes, ranges));
        int nExit = -1;
        // The value is detached, so the signed bytes are passed as -content, and -binary keeps
        // openssl from changing their line endings. By default the command would ask for a
        // certificate fit for e-mail signing; -purpose any lifts that.
        std::string out = m_pPki->Openssl("cms -verify -binary -inform DER -in " + QuoteArgument(der) + " -content " +
                                              QuoteArgument(data) + " -CAfile root.pem -purpose any -out /dev/null",
                                          &nExit);
        EXPECT_EQ(nExit, 0) << out;
        if (PdfsigAvailable()) {
            out = RunPdfsig(*m_pPki, path, password.empty() ? "" : "-upw " + password);
            // The two sides count differently. pdfsig numbers signatures from 1 with the oldest
            // first, so the newest is nSignatures; the engine's cache has the newest at index 0.
            // With two signatures this reads number 2 here and GetAt(0) below.
            EXPECT_EQ(PdfsigField(out, "  - Signature Validation", nSignatures), "Signature is Valid.") << out;
            EXPECT_NE(out.find("Total document signed"), std::string::npos) << out;
        }
        STestDocument opened = password.empty() ? OpenPdfBytes(bytes, &m_resources) : OpenPdfPath(path, &m_resources);
        ASSERT_TRUE(opened.document);
        if (!password.empty()) {
            ASSERT_EQ(opened.document->SetPassword(password.c_str()), PDF_OK);
        }
        EXPECT_EQ(opened.document->VerifyAllSignatures(false, nullptr, nullptr), PDF_OK);
        CPdfSignatureCache* pCache = opened.document->GetSignatureCache();
        ASSERT_EQ(pCache->GetCount(), static_cast<unsigned>(nSignatures));
        CPdfSignature* pNewest = pCache->GetAt(0);
        EXPECT_EQ(pNewest->GetStatus(), PDF_SIGSTATUS_VALID);
        EXPECT_EQ(pNewest->GetMDStatus(), PDF_SIGMD_OK);
    }

    // The newest signature dictionary of the signed bytes, loaded by the engine.
    CPdfObject* SignatureEntry(const std::string& bytes, const char* pPath)
    {
        // The previous object must go before m_opened is replaced, since it was loaded from that
        // document. For the same reason a pointer returned earlier is dead once this runs again,
        // and tests finish with one entry before they ask for the next.
        m_object.reset();
        m_opened = OpenPdfBytes(bytes, &m_resources);
        if (!m_opened.document)
            return nullptr;
        m_opened.document->LoadSignatureState();
        CPdfSignatureCache* pCache = m_opened.document->GetSignatureCache();
        CPdfSignature* pSignature = pCache && pCache->GetCount() > 0 ? pCache->GetAt(0) : nullptr;
        if (!pSignature)
            return nullptr;
        m_object.reset(new CPdfIndirectObject(m_opened.document.get()));
        if (m_opened.document->LoadObject(pSignature->GetDictionaryNumber(), pSignature->GetDictionaryGeneration(),
                                          m_object.get()) != PDF_OK)
            return nullptr;
        CPdfObject* pValue = m_object->GetObject();
        // Null means that the entry is absent, but also that opening or loading failed. A test
        // that expects an absent entry should therefore ask for one that must exist as well.
        return pValue && pValue->GetType() == PDF_TYPE_DICTIONARY ? static_cast<CPdfDictionary*>(pValue)->Find(pPath)
                                                                  : nullptr;
    }

    CTestPrivateKey m_key;
    CTestResourceManager m_resources;
    STestDocument m_opened;
    // Destroyed before the document it was loaded from.
    std::unique_ptr<CPdfIndirectObject> m_object;
    std::unique_ptr<CTestEditSession> m_pLastSession;
    std::string m_lastPath;
    // Numbers the temporary files, so that several Sign and ExpectValid calls within one test
    // don't overwrite each other's inputs and outputs.
    unsigned m_nFiles = 0;
};

struct SMatrixCase {
    const char* label;
    SSignOptions options;
};

// In these tests lock action 1 locks all fields, 2 locks the fields named, and 0 sets no lock. The
// remaining options keep their defaults.
SSignOptions Options(int nType, int nMdp, int nLockAction, std::vector<std::string> fields = {})
{
    SSignOptions o;
    o.nType = nType;
    o.nMdp = nMdp;
    o.nLockAction = nLockAction;
    o.lockFields = fields;
    return o;
}

TEST_F(SignFieldTest, EveryKindAndDigestVerifiesEverywhere)
{
    const SMatrixCase kinds[] = {
        {"approval", Options(PDF_SIGTYPE_APPROVAL, 0, 0)},
        {"certify P1", Options(PDF_SIGTYPE_CERTIFICATION, 1, 0)},
        {"certify P2", Options(PDF_SIGTYPE_CERTIFICATION, 2, 0)},
        {"certify P3", Options(PDF_SIGTYPE_CERTIFICATION, 3, 0)},
        {"lock all", Options(PDF_SIGTYPE_APPROVAL, 0, 1)},
        {"lock a,b", Options(PDF_SIGTYPE_APPROVAL, 0, 2, {"a", "b"})},
    };
    const int digests[] = {PDF_DIGEST_SHA1, PDF_DIGEST_SHA256, PDF_DIGEST_SHA512};
    // Six kinds with three digests each make 18 signings. Each starts from a fresh form, because
    // Sig1 can be signed only once.
    for (const SMatrixCase& c : kinds) {
        for (int nDigest : digests) {
            SSignOptions options = c.options;
            options.nDigest = nDigest;
            std::string label = std::string(c.label) + " digest " + std::to_string(nDigest);
            std::string bytes;
            ASSERT_EQ(Sign(UnsignedForm(), "Sig1", options, &m_key, &bytes), PDF_OK) << label;
            ExpectValid(bytes, label);
        }
    }
}

TEST_F(SignFieldTest, SignatureDictionaryHoldsWhatTheSettingsAsk)
{
    std::string bytes;
    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", Options(PDF_SIGTYPE_CERTIFICATION, 2, 0), &m_key, &bytes), PDF_OK);
    CPdfObject* pReference = SignatureEntry(bytes, "Reference");
    ASSERT_TRUE(pReference && pReference->GetType() == PDF_TYPE_ARRAY);
    CPdfArray* pArray = static_cast<CPdfArray*>(pReference);
    ASSERT_EQ(pArray->Size(), 1u);
    CPdfDictionary* pRef = nullptr;
    ASSERT_EQ(pArray->GetDictionary(0, &pRef), PDF_OK);
    const char* pName = nullptr;
    EXPECT_EQ(pRef->GetName("TransformMethod", &pName), PDF_OK);
    EXPECT_STREQ(pName, "DocMDP");
    CPdfDictionary* pParams = nullptr;
    ASSERT_EQ(pRef->GetDictionary("TransformParams", &pParams), PDF_OK);
    EXPECT_EQ(pParams->GetName("Type", &pName), PDF_OK);
    EXPECT_STREQ(pName, "TransformParams");
    EXPECT_EQ(pParams->GetName("V", &pName), PDF_OK);
    EXPECT_STREQ(pName, "1.2");
    int nValue = 0;
    EXPECT_EQ(pParams->GetInteger("P", &nValue), PDF_OK);
    EXPECT_EQ(nValue, 2);
    // Three entries are /Type, /V and /P, so nothing belonging to a field lock has slipped into
    // the certification's parameters.
    EXPECT_EQ(pParams->Size(), 3u);
    ASSERT_TRUE(SignatureEntry(bytes, "V"));
    // The entry is fetched anew, and this ends the life of pReference and what was taken from it.
    // /V is 1 for this certification and 0 for the plain approval below.
    EXPECT_EQ(static_cast<CPdfSimpleObject*>(SignatureEntry(bytes, "V"))->GetInteger(&nValue), PDF_OK);
    EXPECT_EQ(nValue, 1);
    // The certification is /Perms /DocMDP of the signed file.
    EXPECT_NE(RunCommand("qpdf --show-object=1 " + QuoteArgument(m_lastPath)).find("/Perms"), std::string::npos);

    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", Options(PDF_SIGTYPE_APPROVAL, 0, 0), &m_key, &bytes), PDF_OK);
    // The absence of /Reference counts because the next line finds /V in the same dictionary; a
    // file that failed to load would give null for both.
    EXPECT_EQ(SignatureEntry(bytes, "Reference"), nullptr);
    ASSERT_TRUE(SignatureEntry(bytes, "V"));
    EXPECT_EQ(static_cast<CPdfSimpleObject*>(SignatureEntry(bytes, "V"))->GetInteger(&nValue), PDF_OK);
    EXPECT_EQ(nValue, 0);
    const char* pData = nullptr;
    unsigned nLength = 0;
    ASSERT_TRUE(SignatureEntry(bytes, "Reason"));
    EXPECT_EQ(static_cast<CPdfSimpleObject*>(SignatureEntry(bytes, "Reason"))->GetString(&pData, &nLength), PDF_OK);

    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", Options(PDF_SIGTYPE_APPROVAL, 0, 2, {"a", "b"}), &m_key, &bytes), PDF_OK);
    pReference = SignatureEntry(bytes, "Reference");
    ASSERT_TRUE(pReference && pReference->GetType() == PDF_TYPE_ARRAY);
    pArray = static_cast<CPdfArray*>(pReference);
    ASSERT_EQ(pArray->Size(), 1u);
    ASSERT_EQ(pArray->GetDictionary(0, &pRef), PDF_OK);
    EXPECT_EQ(pRef->GetName("TransformMethod", &pName), PDF_OK);
    EXPECT_STREQ(pName, "FieldMDP");
    int nNumber = 0, nGeneration = 0;
    EXPECT_EQ(pRef->GetReference("Data", &nNumber, &nGeneration), PDF_OK);
    // The lock's /Data refers to object 1, the catalog of the form. Its parameters name an action
    // and the fields in the order they were added, and carry no /P.
    EXPECT_EQ(nNumber, 1);
    ASSERT_EQ(pRef->GetDictionary("TransformParams", &pParams), PDF_OK);
    EXPECT_EQ(pParams->GetName("Action", &pName), PDF_OK);
    EXPECT_STREQ(pName, "Include");
    EXPECT_EQ(pParams->Find("P"), nullptr);
    CPdfArray* pFields = nullptr;
    ASSERT_EQ(pParams->GetArray("Fields", &pFields), PDF_OK);
    ASSERT_EQ(pFields->Size(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        ASSERT_EQ(pFields->GetString(i, &pData, &nLength), PDF_OK);
        EXPECT_EQ(std::string(pData, nLength), i == 0 ? "a" : "b");
    }
}

TEST_F(SignFieldTest, ByteRangeIsRewrittenInPlaceOfItsPlaceholder)
{
    std::string bytes;
    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", SSignOptions(), &m_key, &bytes), PDF_OK);
    std::vector<long long> ranges = LastRanges(bytes);
    ASSERT_EQ(ranges.size(), 4u);
    size_t nOpen = bytes.rfind("/ByteRange");
    nOpen = bytes.find('[', nOpen);
    // The text expected in the file, with the blank before the closing bracket. The rewrite must
    // not change the length of the array: the offsets it states are those of /Contents and the end
    // of the file, and both would move with it.
    std::string text = "[0 " + std::to_string(ranges[1]) + " " + std::to_string(ranges[2]) + " " +
                       std::to_string(ranges[3]) + " ]";
    EXPECT_EQ(bytes.substr(nOpen, text.size()), text);
    // The array keeps the placeholder's width; spaces fill the rest.
    const std::string placeholder = "[0 2147483647 2147483647 2147483647]";
    // The placeholder has 36 characters. An array such as "[0 840 9034 512 ]" takes 17, which
    // leaves 19 spaces behind the bracket.
    EXPECT_EQ(bytes.substr(nOpen + text.size(), placeholder.size() - text.size()),
              std::string(placeholder.size() - text.size(), ' '));
    // /Contents is upper-case hexadecimal, zero-padded.
    std::string hex = bytes.substr(static_cast<size_t>(ranges[1] + 1), static_cast<size_t>(ranges[2] - ranges[1] - 2));
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Zeros at the end show that the space reserved was larger than the value. A value that filled
    // it to the last digit would leave no sign of whether it had been cut.
    EXPECT_EQ(hex.substr(hex.size() - 64), std::string(64, '0'));
    std::string certs = m_pPki->Openssl("pkcs7 -inform DER -print_certs -in " +
                                        QuoteArgument(WriteTempFile("sig-certs.der", ContentsDer(bytes, ranges))));
    EXPECT_NE(certs.find("Test Signer DP"), std::string::npos) << certs;
}

TEST_F(SignFieldTest, KeyModesDecideTheOutcome)
{
    std::string bytes;
    CTestPrivateKey digestOnly;
    ASSERT_TRUE(digestOnly.LoadPem(m_pPki->Path("signer-dp.key"), m_pPki->Path("signer-dp.pem")));
    // This mode makes the engine use the key's digest entry point. Each of the two entry points is
    // called exactly once, and the signature must verify like any other.
    digestOnly.SetMode(CTestPrivateKey::kDigestOnly);
    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", SSignOptions(), &digestOnly, &bytes), PDF_OK);
    EXPECT_EQ(digestOnly.SignCalls(), 1u);
    EXPECT_EQ(digestOnly.DigestCalls(), 1u);
    ExpectValid(bytes, "digest only");

    CTestPrivateKey cancelling;
    ASSERT_TRUE(cancelling.LoadPem(m_pPki->Path("signer-dp.key"), m_pPki->Path("signer-dp.pem")));
    cancelling.SetMode(CTestPrivateKey::kCancelling);
    CTestCancellation cancel;
    // The cancellation object is handed to Sign while the key is in its cancelling mode. The
    // status must be the cancellation's own and not a general signing error, and the output must
    // be empty.
    EXPECT_EQ(Sign(UnsignedForm(), "Sig1", SSignOptions(), &cancelling, &bytes, &cancel), PDF_ERR_CANCELLED);
    EXPECT_EQ(bytes, "");

    // The key of one signer with the certificate of another.
    CTestPrivateKey foreign;
    // The pair loads without complaint; the mismatch is reported by the signing, as a signer error
    // and with nothing left in the file.
    ASSERT_TRUE(foreign.LoadPem(m_pPki->Path("tsa-dp.key"), m_pPki->Path("signer-dp.pem")));
    EXPECT_EQ(Sign(UnsignedForm(), "Sig1", SSignOptions(), &foreign, &bytes), PDF_ERR_SIGNER);
    EXPECT_EQ(bytes, "");
}

// The subjects openssl finds among the certificates of a signature (a DER file), in order.
std::vector<std::string> CarriedSubjects(const CTestPki& pki, const std::string& der)
{
    std::string certs = pki.Openssl("pkcs7 -inform DER -print_certs -noout -in " + QuoteArgument(der));
    std::vector<std::string> subjects;
    // Each match is cut at the end of its line, and the next search starts one character further
    // on. The order is that of the certificates in the signature, which the tests compare exactly.
    for (size_t n = certs.find("subject="); n != std::string::npos; n = certs.find("subject=", n + 1))
        subjects.push_back(certs.substr(n, certs.find('\n', n) - n));
    return subjects;
}

TEST_F(SignFieldTest, IssuersTheVerificationFoundGoIntoTheSignature)
{
    std::string bytes;
    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", SSignOptions(), &m_key, &bytes), PDF_OK);
    std::vector<long long> ranges = LastRanges(bytes);
    ASSERT_EQ(ranges.size(), 4u);
    // The fixture loads only the signer's own certificate with the key. The root in this list was
    // thus added during signing, from the chain the verification built.
    EXPECT_EQ(CarriedSubjects(*m_pPki, WriteTempFile("sig-chain.der", ContentsDer(bytes, ranges))),
              (std::vector<std::string>{"subject=C = DE, O = Example, CN = Test Signer DP",
                                        "subject=C = DE, O = Example, CN = Test Root"}));
}

// A signer under an intermediate that the application's store holds without trusting it: the
// signature carries all three certificates, and it verifies where only the root is known.
TEST_F(SignFieldTest, SignerUnderAnIntermediate)
{
    CTestPrivateKey key;
    ASSERT_TRUE(key.LoadPem(m_pPki->Path("chain-signer.key"), m_pPki->Path("chain-signer.pem")));
    std::string bytes;
    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", SSignOptions(), &key, &bytes), PDF_OK);
    ExpectValid(bytes, "three certificates");
    std::vector<long long> ranges = LastRanges(bytes);
    ASSERT_EQ(ranges.size(), 4u);
    std::string der = WriteTempFile("chain-sig.der", ContentsDer(bytes, ranges));
    EXPECT_EQ(CarriedSubjects(*m_pPki, der),
              (std::vector<std::string>{"subject=C = DE, O = Example, CN = Test Chain Signer",
                                        "subject=C = DE, O = Example, CN = Test Intermediate DP",
                                        "subject=C = DE, O = Example, CN = Test Root"}));

    // Verified where the store knows only the root: the intermediate comes with the signature.
    CTestCertificateStore rootOnly;
    rootOnly.AddCertificate(m_pPki->Bytes("root.der"), true);
    rootOnly.AddCRL("http://crl.example.org/root.crl", m_pPki->Bytes("root.crl"));
    rootOnly.AddCRL(kInterCrlUri, m_pPki->Bytes("interdp.crl"));
    // The old scope is ended first. reset with a new scope alone would construct the new one while
    // the old one still lives, and then destroy the old one last.
    m_storeScope.reset();
    m_storeScope.reset(new CTestCertificateStoreScope(&rootOnly));
    STestDocument opened = OpenPdfBytes(bytes, &m_resources);
    ASSERT_TRUE(opened.document);
    ASSERT_EQ(opened.document->VerifyAllSignatures(false, nullptr, nullptr), PDF_OK);
    CPdfSignature* pSignature = opened.document->GetSignatureCache()->GetAt(0);
    EXPECT_EQ(pSignature->GetStatus(), PDF_SIGSTATUS_VALID);
    CPdfCertificateImpl* pSigner = pSignature->GetValue()->GetSignerCertificate();
    ASSERT_TRUE(pSigner);
    EXPECT_EQ(pSigner->GetChainStatus(), PDF_CERT_VALID);
    // Walks the chain upwards: the signer's issuer is the intermediate, the next is the root, and
    // the root has no issuer object. The null matters, because code that walks the chain stops
    // there.
    ASSERT_TRUE(pSigner->GetIssuerCert() && pSigner->GetIssuerCert()->GetIssuerCert());
    EXPECT_EQ(pSigner->GetIssuerCert()->GetIssuerCert()->GetIssuerCert(), nullptr);
    // The store records the addresses in the order asked: first the list that covers the signer,
    // issued by the intermediate, then the root's list that covers the intermediate.
    EXPECT_EQ(rootOnly.CRLUris(), (std::vector<std::string>{kInterCrlUri, "http://crl.example.org/root.crl"}));
}

struct SChainRefusal {
    const char* label;
    const char* signer;
    const char* intermediate;  // the store's untrusted certificate, or none
    int nChainStatus;          // the key certificate's after the refusal
};

// Signing verifies the whole chain now: a missing or revoked intermediate refuses, as a revoked
// signer does, and nothing is written.
TEST_F(SignFieldTest, SignerChainMustHoldNow)
{
    // Each case changes the signer or the intermediate in the store; the root and both CRLs stay
    // the same, so the refusal comes from the certificates. The last case fixes an order of
    // precedence: when no issuer can be found, the status is the issuer problem, even for a signer
    // that is revoked.
    const SChainRefusal kCases[] = {
        {"missing intermediate", "chain-signer", nullptr, PDF_CERT_ISSUER_PROBLEM},
        {"revoked intermediate", "chain-signer", "interdp-revoked", PDF_CERT_REVOKED},
        {"revoked signer", "chain-revoked", "interdp", PDF_CERT_REVOKED},
        {"revoked signer without its intermediate", "revoked", nullptr, PDF_CERT_ISSUER_PROBLEM},
    };
    for (const SChainRefusal& c : kCases) {
        SCOPED_TRACE(c.label);
        CTestCertificateStore store;
        store.AddCertificate(m_pPki->Bytes("root.der"), true);
        if (c.intermediate)
            store.AddCertificate(m_pPki->Bytes(std::string(c.intermediate) + ".der"), false);
        store.AddCRL("http://crl.example.org/root.crl", m_pPki->Bytes("root.crl"));
        store.AddCRL(kInterCrlUri, m_pPki->Bytes("interdp.crl"));
        m_storeScope.reset();
        m_storeScope.reset(new CTestCertificateStoreScope(&store));
        CTestPrivateKey key;
        ASSERT_TRUE(key.LoadPem(m_pPki->Path(std::string(c.signer) + ".key"), m_pPki->Path(std::string(c.signer) + ".pem")));
        std::string bytes;
        EXPECT_EQ(Sign(UnsignedForm(), "Sig1", SSignOptions(), &key, &bytes), PDF_ERR_SIGNER);
        EXPECT_EQ(bytes, "");
        // Sign reports the same signer error for each case. The reason can be read from the chain
        // status left on the key's certificate, which is how an application can tell them apart.
        EXPECT_EQ(key.GetCertificate()->GetChainStatus(), c.nChainStatus);
        // The scope was given the address of this turn's store, a local variable, so it ends
        // before the store does.
        m_storeScope.reset();
    }
}

// The tool's arguments for the trusted root and its CRL.
std::string ToolTrust(const CTestPki& pki)
{
    // --trust takes a directory, so the root is copied into one that holds just what the tests put
    // there. --crl-uri joins an address and a local file with '=', and the tool can then answer
    // for the distribution point without a network.
    std::string trust = TempPath("sign-trust");
    RunCommand("mkdir -p " + QuoteArgument(trust) + " && cp " + QuoteArgument(pki.Path("root.pem")) + " " +
               QuoteArgument(trust));
    return " --trust " + QuoteArgument(trust) + " --crl-uri " +
           QuoteArgument("http://crl.example.org/root.crl=" + pki.Path("root.crl"));
}

// The tool's arguments for the signer's key, the trusted root and its CRL.
std::string ToolSignCommon(const CTestPki& pki, const std::string& signer = "signer-dp")
{
    return " --key " + QuoteArgument(pki.Path(signer + ".key")) + " --cert " + QuoteArgument(pki.Path(signer + ".pem")) +
           ToolTrust(pki);
}

// The tool's line for the signed file.
std::string SignedLine(const std::string& field, const std::string& bytes)
{
    std::vector<long long> ranges = LastRanges(bytes);
    // The fallback text can't equal a line the tool prints, so a file without a readable
    // /ByteRange shows up as a failed comparison. For ranges 0 840 9034 512 the line reads "signed
    // Sig1 size 9546 ranges 0 840 9034 512", where 9034 + 512 is the size.
    if (ranges.size() != 4)
        return "no ranges";
    return "signed " + field + " size " + std::to_string(bytes.size()) + " ranges 0 " +
           std::to_string(ranges[1]) + " " + std::to_string(ranges[2]) + " " + std::to_string(ranges[3]) + "\n";
}

TEST_F(SignFieldTest, ToolSignsAndLeavesNothingWhenItFails)
{
    std::string in = WriteTempFile("tool-sign-in.pdf", UnsignedForm());
    std::string out = TempPath("tool-sign-out.pdf");
    SToolRun run = RunVellumTool("sign " + QuoteArgument(in) + " " + QuoteArgument(out) + " Sig1" +
                                 ToolSignCommon(*m_pPki) + " --type certify --mdp 2 --digest sha512 --reason Checked");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string bytes = ReadWholeFile(out);
    EXPECT_EQ(run.out, SignedLine("Sig1", bytes));
    ExpectValid(bytes, "tool");
    std::string refused = TempPath("tool-sign-refused.pdf");
    // An expired signer gives exit code 1 and a single line naming the error. The output path must
    // not exist afterwards; an empty file would count as a failure too.
    run = RunVellumTool("sign " + QuoteArgument(in) + " " + QuoteArgument(refused) + " Sig1" +
                        ToolSignCommon(*m_pPki, "expired"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vellum-tool: sign: PDF_ERR_SIGNER\n");
    EXPECT_EQ(access(refused.c_str(), F_OK), -1);
}

// --chain certificates, or those a PKCS#12 file carries, link the signer to a trusted root; they
// are not trusted themselves.
TEST_F(SignFieldTest, ToolSignsUnderAnIntermediate)
{
    const CTestPki& pki = *m_pPki;
    // Both files hold the same key and certificate, but only chain-signer.p12 gets the
    // intermediate through -certfile. The two PKCS#12 cases below differ in nothing else.
    for (const char* p12 : {"chain-signer.p12", "chain-signer-alone.p12"}) {
        int nExit = -1;
        pki.Openssl(std::string("pkcs12 -export -in chain-signer.pem -inkey chain-signer.key -passout pass:pw -out ") +
                        p12 + (strcmp(p12, "chain-signer.p12") == 0 ? " -certfile interdp.pem" : ""),
                    &nExit);
        ASSERT_EQ(nExit, 0) << p12;
    }
    std::string in = WriteTempFile("tool-chain-in.pdf", UnsignedForm());
    // Both CRLs are given to each case, so a refusal can't come from a list that was not
    // available. What differs is where the intermediate comes from and whether it is revoked.
    const std::string crl = ToolTrust(pki) + " --crl-uri " + QuoteArgument(std::string(kInterCrlUri) + "=" + pki.Path("interdp.crl"));
    const std::string pem = " --key " + QuoteArgument(pki.Path("chain-signer.key")) + " --cert " +
                            QuoteArgument(pki.Path("chain-signer.pem"));
    const std::string refused = "vellum-tool: sign: PDF_ERR_SIGNER\n";
    struct {
        const char* label;
        std::string key;
        int nExit;
        std::string err;
    } kCases[] = {
        {"--chain", pem + " --chain " + QuoteArgument(pki.Path("interdp.pem")), 0, ""},
        {"--chain revoked", pem + " --chain " + QuoteArgument(pki.Path("interdp-revoked.pem")), 1, refused},
        {"no intermediate", pem, 1, refused},
        {"PKCS#12 with its chain", " --p12 " + QuoteArgument(pki.Path("chain-signer.p12")) + " --p12-pass pw", 0, ""},
        {"PKCS#12 alone", " --p12 " + QuoteArgument(pki.Path("chain-signer-alone.p12")) + " --p12-pass pw", 1, refused},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        std::string out = TempPath("tool-chain-out.pdf");
        // The cases share one output path. Without the removal, the file of a case that succeeded
        // would still be there when a later one checks that nothing was written.
        unlink(out.c_str());
        SToolRun run = RunVellumTool("sign " + QuoteArgument(in) + " " + QuoteArgument(out) + " Sig1" + c.key + crl);
        EXPECT_EQ(run.exitCode, c.nExit) << run.err;
        EXPECT_EQ(run.err, c.err);
        if (c.nExit != 0) {
            EXPECT_EQ(access(out.c_str(), F_OK), -1);
            continue;
        }
        std::string bytes = ReadWholeFile(out);
        EXPECT_EQ(run.out, SignedLine("Sig1", bytes));
        ExpectValid(bytes, c.label);
    }
}

struct SRefusal {
    const char* label;
    const char* field;
    SSignOptions options;
    const char* signer;
    int status;
};

TEST_F(SignFieldTest, RefusalsChangeNothing)
{
    // Each of these options differs from an accepted set in one respect, such as the time stamp
    // subfilter on a certification that would otherwise pass. This way the status can be tied to a
    // single cause.
    SSignOptions timeStampCertification;
    timeStampCertification.nType = PDF_SIGTYPE_CERTIFICATION;
    timeStampCertification.nMdp = 2;
    timeStampCertification.nSubFilter = PDF_SUBFILTER_RFC3161;
    SSignOptions noSubFilter;
    noSubFilter.nSubFilter = 0;
    SSignOptions badDigest;
    badDigest.nDigest = PDF_DIGEST_MD5;
    SSignOptions approvalTimeStamp;
    approvalTimeStamp.nSubFilter = PDF_SUBFILTER_RFC3161;
    const SRefusal cases[] = {
        {"read-only field", "Fixed", SSignOptions(), kSigner, PDF_ERR_ACCESS_DENIED},
        {"seed that did not load", "Seeded", SSignOptions(), kSigner, PDF_ERR_NOT_IMPLEMENTED},
        {"SubFilter 0", "Sig1", noSubFilter, kSigner, PDF_ERR_NOT_IMPLEMENTED},
        {"certification at MDP 0", "Sig1", Options(PDF_SIGTYPE_CERTIFICATION, 0, 0), kSigner, PDF_ERR_INVALID},
        {"certification as a time stamp", "Sig1", timeStampCertification, kSigner, PDF_ERR_INVALID},
        {"approval as a time stamp", "Sig1", approvalTimeStamp, kSigner, PDF_ERR_INVALID},
        {"MD5", "Sig1", badDigest, kSigner, PDF_ERR_INVALID},
        {"bad lock action", "Sig1", Options(PDF_SIGTYPE_APPROVAL, 0, 4), kSigner, PDF_ERR_INVALID},
        {"expired signer", "Sig1", SSignOptions(), "expired", PDF_ERR_SIGNER},
        {"revoked signer", "Sig1", SSignOptions(), "chain-revoked", PDF_ERR_SIGNER},
    };
    for (const SRefusal& c : cases) {
        SCOPED_TRACE(c.label);
        CTestPrivateKey key;
        ASSERT_TRUE(key.LoadPem(m_pPki->Path(std::string(c.signer) + ".key"), m_pPki->Path(std::string(c.signer) + ".pem")));
        std::string bytes;
        EXPECT_EQ(Sign(UnsignedForm(), c.field, c.options, &key, &bytes), c.status);
        EXPECT_EQ(bytes, "");
        // A save of the document afterwards holds no signing change.
        std::string saved = TempPath("after-refusal.pdf");
        // m_pLastSession is the session Sign has just used, so this saves the very document whose
        // signing was refused. The two keys searched for would appear if a placeholder or the
        // form's signature flags had stayed behind in its edits.
        ASSERT_EQ(m_pLastSession->SaveTo(saved), PDF_OK);
        std::string after = ReadWholeFile(saved);
        EXPECT_EQ(after.find("/ByteRange"), std::string::npos);
        EXPECT_EQ(after.find("/SigFlags"), std::string::npos);
    }
    // A backdated signing time does not let an expired certificate sign.
    CTestPrivateKey expired;
    ASSERT_TRUE(expired.LoadPem(m_pPki->Path("expired.key"), m_pPki->Path("expired.pem")));
    std::string bytes;
    // Uses a session of its own, because the Sign helper builds the signing info itself and offers
    // no way to set the time.
    CTestEditSession session(UnsignedForm(), "sign-backdated");
    ASSERT_EQ(session.Open(), PDF_OK);
    session.Document()->LoadSignatureState();
    CPdfSigningInfo info;
    Configure(&info, SSignOptions());
    info.SigningTime().SetTime(1275350400);  // 2010-06-01, inside the certificate's validity
    std::string out = TempPath("sign-backdated.pdf");
    CTestDiskFile* pOut = nullptr;
    ASSERT_EQ(CTestDiskFile::Open(out.c_str(), "w+b", &pOut), PDF_OK);
    EXPECT_EQ(FindField(session.Document(), "Sig1")->Sign(&expired, &info, pOut, nullptr), PDF_ERR_SIGNER);
    pOut->Release();
    EXPECT_EQ(ReadWholeFile(out), "");
}

TEST_F(SignFieldTest, OutputMustBeEmpty)
{
    std::string bytes;
    // The refusal must also leave the existing bytes alone: an output that already holds something
    // is neither truncated nor appended to.
    EXPECT_EQ(Sign(UnsignedForm(), "Sig1", SSignOptions(), &m_key, &bytes, nullptr, "", "old bytes"), PDF_ERR_INVALID);
    EXPECT_EQ(bytes, "old bytes");
}

TEST_F(SignFieldTest, SignedFilesRefuseWhatWouldBreakThem)
{
    std::string approved;
    // Signs Sig1 and locks Sig2 by name. The next two calls then meet two different rules: a field
    // that already has a signature is an invalid target, while a locked field is denied.
    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", Options(PDF_SIGTYPE_APPROVAL, 0, 2, {"Sig2"}), &m_key, &approved), PDF_OK);
    std::string bytes;
    EXPECT_EQ(Sign(approved, "Sig1", SSignOptions(), &m_key, &bytes), PDF_ERR_INVALID) << "signed field";
    EXPECT_EQ(Sign(approved, "Sig2", SSignOptions(), &m_key, &bytes), PDF_ERR_ACCESS_DENIED) << "locked field";
    std::string plain;
    // A file without a lock, so that Sig2 can be signed in it. The certification is denied all the
    // same, because it may not come after another signature, and a plain approval is then accepted
    // on the same file.
    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", SSignOptions(), &m_key, &plain), PDF_OK);
    EXPECT_EQ(Sign(plain, "Sig2", Options(PDF_SIGTYPE_CERTIFICATION, 2, 0), &m_key, &bytes), PDF_ERR_ACCESS_DENIED)
        << "certification after an approval";
    // A second approval: both stay valid.
    ASSERT_EQ(Sign(plain, "Sig2", SSignOptions(), &m_key, &bytes), PDF_OK);
    // The second signature is an update appended to the first file. Changing any earlier byte
    // would break the first signature, whose range covers that file to its end.
    EXPECT_EQ(bytes.compare(0, plain.size(), plain), 0);
    ExpectValid(bytes, "second signature", 2);
    if (PdfsigAvailable()) {
        std::string out = RunPdfsig(*m_pPki, m_lastPath);
        // ExpectValid asked pdfsig about the newest signature only; number 1 is the first one,
        // which has to stay valid now that an update follows it.
        EXPECT_EQ(PdfsigField(out, "  - Signature Validation", 1), "Signature is Valid.") << out;
    }
}

TEST_F(SignFieldTest, EditsAfterSigningKeepTheSignedBytes)
{
    std::string bytes;
    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", SSignOptions(), &m_key, &bytes), PDF_OK);
    CTestEditSession session(bytes, "sign-edit");
    ASSERT_EQ(session.Open(), PDF_OK);
    // Writes 7 into object 6, the text field "a". The save has to append this edit, so the signed
    // file must return unchanged as the beginning of the new one.
    ASSERT_EQ(session.WriteValue(6, 7), PDF_OK);
    std::string edited = TempPath("sign-edited.pdf");
    ASSERT_EQ(session.SaveTo(edited), PDF_OK);
    std::string after = ReadWholeFile(edited);
    ASSERT_GT(after.size(), bytes.size());
    EXPECT_EQ(after.compare(0, bytes.size(), bytes), 0);
    std::string out;
    EXPECT_EQ(QpdfCheck(edited, "", &out), 0) << out;
}

TEST_F(SignFieldTest, PendingEditsGoIntoTheSignedFile)
{
    CTestEditSession session(UnsignedForm(), "sign-pending");
    ASSERT_EQ(session.Open(), PDF_OK);
    session.Document()->LoadSignatureState();
    // The edit is made after the session is opened and before signing, so at this point it exists
    // only in the edit state. This is why the test can't go through the Sign helper, which opens
    // its own session.
    ASSERT_EQ(session.WriteValue(6, 42), PDF_OK);
    CPdfSigningInfo info;
    Configure(&info, SSignOptions());
    std::string out = TempPath("sign-pending.pdf");
    CTestDiskFile* pOut = nullptr;
    ASSERT_EQ(CTestDiskFile::Open(out.c_str(), "w+b", &pOut), PDF_OK);
    EXPECT_EQ(FindField(session.Document(), "Sig1")->Sign(&m_key, &info, pOut, nullptr), PDF_OK);
    pOut->Release();
    // Signing writes the edit into the output but doesn't count as saving: the document still has
    // unsaved changes, and the later save from the same session holds the edit without a
    // signature.
    EXPECT_TRUE(session.Document()->IsModified());
    std::string bytes = ReadWholeFile(out);
    ExpectValid(bytes, "pending edit");
    CTestEditSession signedSession(bytes, "sign-pending-read");
    ASSERT_EQ(signedSession.Open(), PDF_OK);
    EXPECT_EQ(signedSession.ReadValue(6), 42);
    // The open document still saves without the signature.
    std::string later = TempPath("sign-pending-later.pdf");
    ASSERT_EQ(session.SaveTo(later), PDF_OK);
    EXPECT_EQ(ReadWholeFile(later).find("/ByteRange"), std::string::npos);
}

TEST_F(SignFieldTest, EncryptedInputKeepsContentsInTheClear)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "no qpdf";
    std::string plain = WriteTempFile("sign-plain.pdf", UnsignedForm());
    std::string encrypted = TempPath("sign-aes.pdf");
    int nExit = -1;
    std::string out = RunCommand("qpdf --encrypt user owner 256 -- " + QuoteArgument(plain) + " " +
                                     QuoteArgument(encrypted) + " 2>&1",
                                 &nExit);
    ASSERT_EQ(nExit, 0) << out;
    std::string bytes;
    ASSERT_EQ(Sign(ReadWholeFile(encrypted), "Sig1", SSignOptions(), &m_key, &bytes, nullptr, "user"), PDF_OK);
    // ExpectValid reads /Contents from the raw bytes and gives it to openssl without decrypting
    // anything. It passes only if the signature value was left out of the encryption that covers
    // the document's other strings.
    ExpectValid(bytes, "AES-256", 1, "user");
}

// Adds a time stamp authority that answers inside the test process, so that requests to the
// address set in Configure need no network. Scope and server are created last and given up in the
// reverse order.
class SignTimeStampTest : public SignFieldTest {
protected:
    void SetUp() override
    {
        SignFieldTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_server.reset(new CTestTimeStampServer(*m_pPki));
        m_server->ReplyWith("tsa_full");
        m_scope.reset(new CTestTimeStampServerScope(m_server.get()));
    }
    void TearDown() override
    {
        // The scope holds a pointer to the server, so it goes first, and before the base takes
        // down what the server was built from. It is null after a skipped set-up, and resetting it
        // then does nothing.
        m_scope.reset();
        SignFieldTest::TearDown();
    }

    // A document time stamp over the whole file, valid for openssl ts, qpdf and the engine.
    void ExpectValidTimeStamp(const std::string& bytes)
    {
        std::vector<long long> ranges = LastRanges(bytes);
        ASSERT_EQ(ranges.size(), 4u);
        EXPECT_EQ(static_cast<size_t>(ranges[2] + ranges[3]), bytes.size());
        // Room for real authorities' tokens with their certificates.
        EXPECT_EQ(ranges[2] - ranges[1] - 2, 32768);
        EXPECT_NE(bytes.find("/Type /DocTimeStamp"), std::string::npos);
        std::string token = WriteTempFile("doc-ts.tsr", ContentsDer(bytes, ranges));
        std::string data = WriteTempFile("doc-ts.bin", SignedBytes(bytes, ranges));
        int nExit = -1;
        // -token_in says that the input is the bare token, as /Contents holds it, and not a full
        // response with a status around it. The authority's certificate is passed as -untrusted,
        // so openssl still has to build the chain to the root.
        std::string out = m_pPki->Openssl("ts -verify -token_in -in " + QuoteArgument(token) + " -data " +
                                              QuoteArgument(data) + " -CAfile root.pem -untrusted tsa-dp.pem",
                                          &nExit);
        EXPECT_EQ(nExit, 0) << out;
        std::string path = WriteTempFile("doc-ts.pdf", bytes);
        std::string qpdf;
        EXPECT_EQ(QpdfCheck(path, "", &qpdf), 0) << qpdf;
        STestDocument opened = OpenPdfBytes(bytes, &m_resources);
        ASSERT_TRUE(opened.document);
        EXPECT_EQ(opened.document->VerifyAllSignatures(false, nullptr, nullptr), PDF_OK);
        ASSERT_EQ(opened.document->GetSignatureCache()->GetCount(), 1u);
        EXPECT_EQ(opened.document->GetSignatureCache()->GetAt(0)->GetStatus(), PDF_SIGSTATUS_VALID);
    }

    std::unique_ptr<CTestTimeStampServer> m_server;
    std::unique_ptr<CTestTimeStampServerScope> m_scope;
};

TEST_F(SignTimeStampTest, DocumentTimeStampCoversTheFile)
{
    // The engine's digest is varied while the server's answer setting stays the same, so each turn
    // also shows that the token covers the digest that was asked for.
    for (int nDigest : {PDF_DIGEST_SHA1, PDF_DIGEST_SHA256, PDF_DIGEST_SHA512}) {
        SCOPED_TRACE(nDigest);
        SSignOptions options;
        options.nType = PDF_SIGTYPE_TIMESTAMP;
        options.nSubFilter = PDF_SUBFILTER_RFC3161;
        options.nDigest = nDigest;
        std::string bytes;
        // No key: a document time stamp needs none.
        ASSERT_EQ(Sign(UnsignedForm(), "Sig1", options, nullptr, &bytes), PDF_OK);
        EXPECT_EQ(m_server->Addresses().back(), "http://tsa.example.org");
        ExpectValidTimeStamp(bytes);
    }
}

TEST_F(SignTimeStampTest, SignatureTimeStampIsEmbedded)
{
    const SSignOptions kinds[] = {Options(PDF_SIGTYPE_APPROVAL, 0, 0), Options(PDF_SIGTYPE_CERTIFICATION, 2, 0)};
    for (const SSignOptions& kind : kinds) {
        SSignOptions options = kind;
        options.bTimeStamp = true;
        std::string bytes;
        ASSERT_EQ(Sign(UnsignedForm(), "Sig1", options, &m_key, &bytes), PDF_OK);
        ExpectValid(bytes, "time-stamped");
        std::vector<long long> ranges = LastRanges(bytes);
        ASSERT_EQ(ranges.size(), 4u);
        std::string der = WriteTempFile("sig-ts.der", ContentsDer(bytes, ranges));
        std::string printed = m_pPki->Openssl("cms -cmsout -print -inform DER -in " + QuoteArgument(der));
        EXPECT_NE(printed.find("id-smime-aa-timeStampToken"), std::string::npos);
        // The reserve grew by the token's room.
        EXPECT_GT(ranges[2] - ranges[1] - 2, 2 * 16384);
    }
    // An authority that fails fails the signing, and nothing is left.
    m_server->FailWith(PDF_ERR_TIMESTAMP);
    SSignOptions options;
    options.bTimeStamp = true;
    std::string bytes;
    EXPECT_EQ(Sign(UnsignedForm(), "Sig1", options, &m_key, &bytes), PDF_ERR_TIMESTAMP);
    EXPECT_EQ(bytes, "");
}

// The DER of the value of the first attribute of that name openssl asn1parse finds in the
// signature (the SEQUENCE inside the attribute's SET); empty when there is none.
std::string AttributeValue(const std::string& der, const std::string& attribute)
{
    std::string path = WriteTempFile("attribute.der", der);
    std::string listing = RunCommand("openssl asn1parse -inform DER -in " + QuoteArgument(path));
    // The listing prints an object identifier's name after a colon, so the colon keeps the search
    // from matching in the middle of another name. The first newline found ends that line and the
    // second ends the SET's, which leaves n just before the value's line.
    size_t n = listing.find(":" + attribute);
    // Two lines on: the attribute's SET, then its value.
    for (int i = 0; i < 2 && n != std::string::npos; ++i)
        n = listing.find('\n', n + 1);
    if (n == std::string::npos)
        return std::string();
    unsigned long nOffset = 0, nHeader = 0, nLength = 0;
    // %*d reads the depth without storing it, so a complete match counts three. An element at
    // offset 40 with a header of 4 and a length of 100 is then the 104 bytes from 40 on. The sum
    // is held against the size before cutting, so a listing that doesn't fit gives an empty
    // string.
    if (sscanf(listing.c_str() + n + 1, "%lu:d=%*d hl=%lu l=%lu", &nOffset, &nHeader, &nLength) != 3 ||
        nOffset + nHeader + nLength > der.size())
        return std::string();
    return der.substr(nOffset, nHeader + nLength);
}

std::string UpperHexSha1(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    // High half first, then the low half, so the byte 0x3F becomes "3F". Upper case matters,
    // because the result is compared with a PDF name, and those are case-sensitive.
    for (unsigned char c : digest) {
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 15]);
    }
    return hex;
}

TEST_F(SignTimeStampTest, RevocationInfoGoesIntoTheSignatureAndTheSecurityStore)
{
    SSignOptions options;
    options.bTimeStamp = true;
    options.bRevInfo = true;
    std::string bytes;
    ASSERT_EQ(Sign(UnsignedForm(), "Sig1", options, &m_key, &bytes), PDF_OK);
    std::vector<long long> ranges = LastRanges(bytes);
    ASSERT_EQ(ranges.size(), 4u);
    // The end of the signature's range, which here is not the end of the file: the security store
    // follows as a later update. ExpectValid demands a range up to the last byte, so it is given
    // the signed part only, and the complete file is verified separately below.
    size_t nSigned = static_cast<size_t>(ranges[2] + ranges[3]);
    ASSERT_LT(nSigned, bytes.size()) << "the security store is an update of its own";
    ExpectValid(bytes.substr(0, nSigned), "signed part");

    std::string der = ContentsDer(bytes, ranges);
    std::string printed =
        m_pPki->Openssl("cms -cmsout -print -inform DER -in " + QuoteArgument(WriteTempFile("rev-info.der", der)));
    EXPECT_NE(printed.find("1.2.840.113583.1.1.8"), std::string::npos) << printed;
    std::string token = AttributeValue(der, "id-smime-aa-timeStampToken");
    ASSERT_FALSE(token.empty());

    std::string path = WriteTempFile("rev-info.pdf", bytes);
    std::string qpdf;
    EXPECT_EQ(QpdfCheck(path, "", &qpdf), 0) << qpdf;
    std::string json = RunCommand("qpdf --json=2 --json-key=qpdf " + QuoteArgument(path));
    EXPECT_NE(json.find("\"/DSS\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"/VRI\""), std::string::npos) << json;
    // Looks for the quoted name and not the bare digits, so the hash must be a key or name of its
    // own. It is taken over the token's exact DER, header included, as AttributeValue returns it.
    EXPECT_NE(json.find("\"/" + UpperHexSha1(token) + "\""), std::string::npos) << "the token's SHA-1 keys its VRI";
    if (PdfsigAvailable()) {
        std::string out = RunPdfsig(*m_pPki, path);
        EXPECT_EQ(PdfsigField(out, "  - Signature Validation"), "Signature is Valid.") << out;
    }
    STestDocument opened = OpenPdfBytes(bytes, &m_resources);
    ASSERT_TRUE(opened.document);
    EXPECT_EQ(opened.document->VerifyAllSignatures(false, nullptr, nullptr), PDF_OK);
    ASSERT_EQ(opened.document->GetSignatureCache()->GetCount(), 1u);
    // The update with the security store lies outside the signed range, and the complete file must
    // still verify as valid and unmodified.
    EXPECT_EQ(opened.document->GetSignatureCache()->GetAt(0)->GetStatus(), PDF_SIGSTATUS_VALID);
    EXPECT_EQ(opened.document->GetSignatureCache()->GetAt(0)->GetMDStatus(), PDF_SIGMD_OK);
}

TEST_F(SignFieldTest, RevocationArchiveHoldsTheCertificatesRevocationLists)
{
    // A certificate that was never verified has no list: no attribute, and no failure.
    for (bool bVerified : {false, true}) {
        SCOPED_TRACE(bVerified);
        CTestPrivateKey key;
        ASSERT_TRUE(key.LoadPem(m_pPki->Path(std::string(kSigner) + ".key"), m_pPki->Path(std::string(kSigner) + ".pem")));
        if (bVerified) {
            // Verification is what fetches the revocation lists and attaches them to the
            // certificate. Without it the function has nothing to archive, and it must then return
            // PDF_OK without adding an attribute.
            ASSERT_EQ(key.GetCertificate()->Verify(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, true, nullptr, nullptr),
                      PDF_OK);
        }
        PKCS7_SIGNER_INFO* pInfo = PKCS7_SIGNER_INFO_new();
        ASSERT_NE(pInfo, nullptr);
        EXPECT_EQ(AddRevocationInfoAttribute(&key, pInfo), PDF_OK);
        ASN1_OBJECT* pType = OBJ_txt2obj("1.2.840.113583.1.1.8", 1);
        // Returns -1 when the attribute is not there, also if the signer info has no signed
        // attributes at all. Both turns can therefore use the same lookup.
        int nIndex = X509at_get_attr_by_OBJ(pInfo->auth_attr, pType, -1);
        ASN1_OBJECT_free(pType);
        EXPECT_EQ(nIndex >= 0, bVerified);
        if (nIndex >= 0) {
            // The attribute's values form a set, and 0 takes the first. For a sequence OpenSSL
            // keeps the complete encoding with its header, so these bytes can go to asn1parse as
            // they are. The pointers belong to pInfo, which is why it is freed last.
            ASN1_TYPE* pValue = X509_ATTRIBUTE_get0_type(X509at_get_attr(pInfo->auth_attr, nIndex), 0);
            ASSERT_NE(pValue, nullptr);
            ASSERT_EQ(pValue->type, V_ASN1_SEQUENCE);
            std::string archive(reinterpret_cast<const char*>(pValue->value.sequence->data),
                                static_cast<size_t>(pValue->value.sequence->length));
            std::string listing = RunCommand("openssl asn1parse -inform DER -in " +
                                             QuoteArgument(WriteTempFile("archive.der", archive)));
            EXPECT_NE(listing.find(":Test Root"), std::string::npos) << "the root's CRL is archived\n" << listing;
        }
        PKCS7_SIGNER_INFO_free(pInfo);
    }
}

TEST_F(SignTimeStampTest, ToolAddsFieldsAndTimeStamps)
{
    // The default section of the configuration answers: the authority under the root.
    std::string config = ReadWholeFile(m_pPki->Path("openssl.cnf"));
    size_t n = config.find("default_tsa = tsa_config");
    ASSERT_NE(n, std::string::npos);
    // The tool has no access to the test's server object and gets an openssl configuration
    // instead. The assertion before this line matters: if the text had changed, the tool would use
    // another authority and the test would fail for an unclear reason.
    config.replace(n, strlen("default_tsa = tsa_config"), "default_tsa = tsa_full");
    std::string cnf = WriteTempFile("tool-tsa.cnf", config);
    const std::string common = ToolSignCommon(*m_pPki) + " --tsa-config " + QuoteArgument(cnf);
    // A document without /AcroForm and without annotations. --new 0 has to create the form, the
    // field and the page's /Annots, and the checks below find each of them in the output.
    std::string plain = WriteTempFile("tool-new-in.pdf", BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] >>"}));
    std::string out = TempPath("tool-new-ts.pdf");
    SToolRun run =
        RunVellumTool("sign " + QuoteArgument(plain) + " " + QuoteArgument(out) + " --new 0" + common + " --type timestamp");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string bytes = ReadWholeFile(out);
    ExpectValidTimeStamp(bytes);
    // The new field is the form's only one, on the page, and carries the time stamp.
    STestDocument opened = OpenPdfBytes(bytes, &m_resources);
    ASSERT_TRUE(opened.document);
    opened.document->LoadSignatureState();
    CPdfForm* pForm = opened.document->GetForm();
    ASSERT_NE(pForm, nullptr);
    ASSERT_EQ(pForm->GetChildCount(), 1u);
    CPdfFormField* pField = pForm->GetChild(0);
    ASSERT_EQ(pField->GetType(), PDF_FIELD_SIGNATURE);
    CPdfByteVector name;
    ASSERT_EQ(pField->GetFullName().ToUtf8(name), PDF_OK);
    // The test doesn't fix the name of the new field. It reads the name from the signed file and
    // expects the tool to have printed the same one.
    std::string fieldName(reinterpret_cast<const char*>(name.Data()), name.Size());
    EXPECT_EQ(run.out, SignedLine(fieldName, bytes));
    EXPECT_NE(bytes.find("/Annots"), std::string::npos);

    // A signature with a time stamp of its value, and its authority in a DSS.
    std::string form = WriteTempFile("tool-ts-in.pdf", UnsignedForm());
    out = TempPath("tool-sig-ts.pdf");
    // No option asks for the time stamp here: giving an authority with --tsa-config is enough for
    // a normal signature to receive one. The output is checked for both the token and the
    // revocation attribute.
    run = RunVellumTool("sign " + QuoteArgument(form) + " " + QuoteArgument(out) + " Sig1" + common + " --rev-info");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    bytes = ReadWholeFile(out);
    std::vector<long long> ranges = LastRanges(bytes);
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(run.out, SignedLine("Sig1", bytes));
    std::string printed =
        m_pPki->Openssl("cms -cmsout -print -inform DER -in " + QuoteArgument(WriteTempFile("tool-sig-ts.der", ContentsDer(bytes, ranges))));
    EXPECT_NE(printed.find("id-smime-aa-timeStampToken"), std::string::npos);
    EXPECT_NE(printed.find("1.2.840.113583.1.1.8"), std::string::npos);
    // The search starts at the end of the signed range, so a /DSS inside the signed part would not
    // count.
    EXPECT_NE(bytes.find("/DSS", static_cast<size_t>(ranges[2] + ranges[3])), std::string::npos) << "the DSS follows";
    ExpectValid(bytes.substr(0, static_cast<size_t>(ranges[2] + ranges[3])), "tool, time-stamped");

    // A null err means that only the exit code is compared. Code 2 goes with arguments the tool
    // rejects, where the message is left open; code 1 goes with a signing that was tried and
    // failed, where the message is fixed.
    struct SFailure {
        const char* label;
        std::string args;
        int exitCode;
        const char* err;
    };
    // The form has a single page, so page 7 is well formed but not there and fails with 1, while
    // "x" is no number and fails with 2. The time stamp case leaves out --tsa-config by using
    // ToolSignCommon instead of common.
    const SFailure failures[] = {
        {"no such page", " --new 7" + common, 1, "vellum-tool: sign: PDF_ERR_NOT_FOUND\n"},
        {"time stamp without authority", " Sig1" + ToolSignCommon(*m_pPki) + " --type timestamp", 2, nullptr},
        {"page not a number", " --new x" + common, 2, nullptr},
    };
    for (const SFailure& f : failures) {
        SCOPED_TRACE(f.label);
        std::string refused = TempPath("tool-sign-refused.pdf");
        run = RunVellumTool("sign " + QuoteArgument(form) + " " + QuoteArgument(refused) + f.args);
        EXPECT_EQ(run.exitCode, f.exitCode) << run.err;
        if (f.err) {
            EXPECT_EQ(run.err, f.err);
        }
        EXPECT_EQ(access(refused.c_str(), F_OK), -1);
    }
}

}  // namespace
