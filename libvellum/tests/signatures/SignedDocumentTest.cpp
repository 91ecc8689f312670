/*
 * Builds small signed PDFs in memory, opens them with the library and checks what it reports about
 * signature values, byte ranges, later changes, certificate chains and permissions. A test usually
 * fills an SSignature, lets CTestSignedFile::Sign call back for the signature value, then damages
 * the bytes or appends a revision. Verified() opens and verifies the result, and Signature() picks
 * one signature out of the document's cache. Signing uses the fixture's test PKI, and the chain
 * checks depend on the certificate store in force when verification runs, not when the file was
 * signed. Several tests hold the results against openssl, qpdf or pdfsig, and some are skipped
 * where those tools are missing.
 */
#include "TestCancellation.h"
#include "TestCertificateStore.h"
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestPdfsig.h"
#include "TestPki.h"
#include "TestPkiFixture.h"
#include "TestProgress.h"
#include "TestResourceManager.h"
#include "TestRevisions.h"
#include "TestSignedRevisions.h"
#include "TestTimeStampServer.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "annotations/PdfForm.h"
#include "annotations/PdfSignatureFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfMDResult.h"
#include "signatures/PdfModificationMask.h"
#include "signatures/PdfPermissionHandlers.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"
#include "signatures/PdfSignatureValue.h"
#include "signatures/PdfTimeStamp.h"

#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Its chain verifies with revocation: the root's CRL is served for its distribution point.
const char kSigner[] = "signer-dp";

// The certification's signature dictionary entries for DocMDP level P.
std::string DocMDP(int nLevel)
{
    // The leading space lets the text be appended to other dictionary entries. DocMDP(2) gives /P
    // 2. One test below also searches for the word DocMDP in this text to decide whether to
    // certify.
    return " /Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type /TransformParams /P " +
           std::to_string(nLevel) + " /V /1.2 >> >>]";
}

// Adds the signing, opening and lookup steps the tests share. The helpers report most failures
// without ending the test, so a caller must assert on the document or signature before using it.
class SignedDocumentTest : public CTestPkiFixture {
protected:
    // Gives a callable for CTestSignedFile::Sign that turns the bytes to be signed into a CMS
    // value. The options come last on the command, which is how one row below adds -nocerts to
    // keep the signer's certificate out of the value.
    CTestSignedFile::Signer Cms(const std::string& signer = kSigner, const std::string& options = "")
    {
        // A local copy of the pointer is captured, because naming the member in the lambda would
        // capture this. The callable can then be kept in a table, but the PKI must still exist
        // when it runs.
        const CTestPki* pPki = m_pPki;
        return [pPki, signer, options](const std::string& bytes) {
            return pPki->SignCms(bytes, signer, "sha256", "-certfile chain.pem " + options);
        };
    }

    // The bytes opened and every signature verified; *pVerify gets the verification's result.
    STestDocument Verified(const std::string& bytes, int* pVerify = nullptr)
    {
        // A failed open is recorded without stopping, and the returned document is then null.
        STestDocument opened = OpenPdfBytes(bytes, &m_resources);
        EXPECT_EQ(opened.status, PDF_OK);
        // The -999 stands for "never ran", so a failed open also fails the check below instead of
        // dereferencing null.
        int status = opened.document ? opened.document->VerifyAllSignatures(false, nullptr, nullptr) : -999;
        // The result says whether the verification ran through, not whether the signatures hold:
        // files with invalid signatures are expected to give PDF_OK here too. A caller that passes
        // pVerify takes over judging the result.
        if (pVerify)
            *pVerify = status;
        else
            EXPECT_EQ(status, PDF_OK);
        return opened;
    }

    // Index 0 is the newest signature, so the default picks the last one added. The pointer
    // carries no reference of its own: it is good while the document lives or something else
    // retains the signature.
    static CPdfSignature* Signature(const STestDocument& opened, unsigned nIndex = 0)
    {
        CPdfSignatureCache* pCache = opened.document ? opened.document->GetSignatureCache() : nullptr;
        return pCache ? pCache->GetAt(nIndex) : nullptr;
    }

    // Puts the bytes on disk for the command line tools. The path is returned even when writing
    // failed, and the failure is recorded.
    std::string Saved(const std::string& bytes, const std::string& name)
    {
        std::string path = TempPath(name);
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        return path;
    }

    // A member of the fixture, so it outlives the documents that the test bodies open with its
    // address.
    CTestResourceManager m_resources;
};

// The value is computed over whatever the row's ranges select, so it can be cryptographically
// right while the ranges are wrong. The rows keep these apart: a damaged byte breaks the digest,
// bad ranges stop the value from being accepted, and an expired signer fails although its value is
// valid.
TEST_F(SignedDocumentTest, ByteRangesAndValuesDecideTheStatus)
{
    // Flips the lowest bit of the last character of the text searched for, so the length and all
    // offsets stay as signed. For the media box the final 0 (0x30) becomes 1 (0x31), making the
    // height 201; for the date 2024 becomes 2025.
    auto flip = [](const std::string& what) {
        return [what](std::string& pdf) {
            size_t at = pdf.rfind(what);
            // This assertion returns from the inner lambda only. After a failed search the row
            // goes on with undamaged bytes, but the test is already marked as failed.
            ASSERT_NE(at, std::string::npos) << what;
            pdf[at + what.size() - 1] ^= 1;
        };
    };
    auto none = [](std::string&) {};
    // A null ranges member leaves the choice to CTestSignedFile. nSlots counts numbers, not pairs:
    // 4 for the usual two ranges, 6 for three. The four expected results are separate because a
    // signature can be invalid for reasons that leave its value or its modification status
    // untouched.
    const struct {
        const char* what;
        std::string signer;
        unsigned nPlaceholder;
        unsigned nSlots;
        CTestSignedFile::Ranges ranges;
        std::function<void(std::string&)> after;
        int nStatus;
        int nMDStatus;
        int nValueStatus;     // -1: the dictionary does not load; the value never runs
        bool bOpensslVerifies;  // the value verifies over what the ranges cover
    } kCases[] = {
        {"valid", kSigner, 8192, 4, nullptr, none, PDF_SIGSTATUS_VALID, PDF_SIGMD_OK, PDF_SIGVALUE_VALID, true},
        {"huge /Contents", kSigner, 1 << 20, 4, nullptr, none, PDF_SIGSTATUS_VALID, PDF_SIGMD_OK, PDF_SIGVALUE_VALID,
         true},
        {"byte flipped in the first range", kSigner, 8192, 4, nullptr, flip("/MediaBox [0 0 200 200"),
         PDF_SIGSTATUS_INVALID, PDF_SIGMD_OK, PDF_SIGVALUE_DIGEST_MISMATCH, false},
        {"byte flipped in the second range", kSigner, 8192, 4, nullptr, flip("/M (D:2024"), PDF_SIGSTATUS_INVALID,
         PDF_SIGMD_OK, PDF_SIGVALUE_DIGEST_MISMATCH, false},
        {"truncated", kSigner, 8192, 4, nullptr, [](std::string& pdf) { pdf.resize(pdf.size() - 6); },
         PDF_SIGSTATUS_INVALID, PDF_SIGMD_TRUNCATED, PDF_SIGVALUE_DIGEST_MISMATCH, false},
        {"gap wider than /Contents", kSigner, 8192, 4,
         [](long long lt, long long after, long long size) {
             // With lt 1000, after 9000 and size 9600 the ranges are [0 1000 9024 576]. They still
             // reach the end of the file, but 24 bytes behind /Contents are covered by neither.
             return std::vector<long long>{0, lt, after + 24, size - after - 24};
         },
         none, PDF_SIGSTATUS_INVALID, PDF_SIGMD_OK, PDF_SIGVALUE_NOT_VERIFIED, true},
        {"three pairs", kSigner, 8192, 6,
         [](long long lt, long long after, long long size) {
             // With the same numbers this gives [0 1000 9000 10 9010 590]. The same bytes are
             // covered as by two sound ranges, yet the three pairs alone make it invalid.
             return std::vector<long long>{0, lt, after, 10, after + 10, size - after - 10};
         },
         none, PDF_SIGSTATUS_INVALID, PDF_SIGMD_OK, PDF_SIGVALUE_NOT_VERIFIED, true},
        {"first offset 10", kSigner, 8192, 4,
         [](long long lt, long long after, long long size) {
             // Gives [10 990 9000 600]: the gap is right, but the first ten bytes of the file are
             // left out.
             return std::vector<long long>{10, lt - 10, after, size - after};
         },
         none, PDF_SIGSTATUS_INVALID, PDF_SIGMD_OK, PDF_SIGVALUE_NOT_VERIFIED, true},
        {"gap ending inside /Contents", kSigner, 8192, 4,
         [](long long lt, long long after, long long size) {
             // Gives [0 1000 8998 602]: the second range starts two bytes early and so takes in
             // the tail of /Contents itself.
             return std::vector<long long>{0, lt, after - 2, size - after + 2};
         },
         none, PDF_SIGSTATUS_INVALID, PDF_SIGMD_OK, PDF_SIGVALUE_NOT_VERIFIED, true},
        {"negative values", kSigner, 8192, 4,
         [](long long lt, long long after, long long size) {
             // Gives [0 1000 -9000 600]. Unlike the other bad ranges this already fails on
             // loading, so neither the modification check nor the value runs.
             return std::vector<long long>{0, lt, -after, size - after};
         },
         none, PDF_SIGSTATUS_INVALID, PDF_SIGMD_NOT_CHECKED, -1, false},
        {"expired signer", "expired", 8192, 4, nullptr, none, PDF_SIGSTATUS_INVALID, PDF_SIGMD_OK, PDF_SIGVALUE_VALID,
         true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CTestSignedFile file;
        CTestSignedFile::SSignature signature;
        signature.nPlaceholder = c.nPlaceholder;
        signature.nRangeSlots = c.nSlots;
        signature.ranges = c.ranges;
        // Kept from the signing callback, so that openssl can later check exactly the bytes and
        // value that went into the file.
        std::string covered, value;
        ASSERT_TRUE(file.Sign(signature, [&](const std::string& bytes) {
            covered = bytes;
            value = Cms(c.signer)(bytes);
            return value;
        }));
        std::string bytes = file.Bytes();
        // The damage comes after signing: the value was made over the intact bytes and must no
        // longer match.
        c.after(bytes);
        if (c.bOpensslVerifies) {
            // The peer holds the value good over what the ranges cover: only the range check
            // tells a wide gap from a sound one.
            ASSERT_TRUE(WriteWholeFile(m_pPki->Path("ranges.bin"), covered));
            ASSERT_TRUE(WriteWholeFile(m_pPki->Path("ranges.der"), value));
            int nExit = -1;
            // -noverify leaves out the certificate check, so only the digest and the signature
            // count. The expired signer's row passes here for that reason.
            m_pPki->Openssl("cms -verify -binary -noverify -inform DER -in ranges.der -content ranges.bin -out /dev/null",
                            &nExit);
            EXPECT_EQ(nExit, 0) << "openssl cms -verify";
        }
        STestDocument opened = Verified(bytes);
        ASSERT_TRUE(opened.document);
        CPdfSignature* pSignature = Signature(opened);
        ASSERT_TRUE(pSignature);
        EXPECT_EQ(pSignature->GetStatus(), c.nStatus);
        EXPECT_EQ(pSignature->GetMDStatus(), c.nMDStatus);
        EXPECT_EQ(opened.document->GetSignaturesStatus(), c.nStatus);
        // When the dictionary fails to load there may be no value at all; if there is one, it must
        // not have been verified.
        if (c.nValueStatus < 0) {
            EXPECT_EQ(pSignature->GetLoadError(), PDF_ERR_INVALID);
            EXPECT_TRUE(!pSignature->GetValue() || pSignature->GetValue()->GetStatus() == PDF_SIGVALUE_NOT_VERIFIED);
        } else {
            ASSERT_TRUE(pSignature->GetValue());
            EXPECT_EQ(pSignature->GetValue()->GetStatus(), c.nValueStatus);
        }
        // Only the valid rows promise a good chain. The expired signer's row has a valid value and
        // still an invalid status, which must come from the certificate.
        if (c.nStatus == PDF_SIGSTATUS_VALID) {
            EXPECT_EQ(pSignature->GetValue()->GetSignerCertificate()->GetChainStatus(), PDF_CERT_VALID);
        }
        // Verification must leave nothing in OpenSSL's error queue, even for a bad signature.
        // Peeking does not remove an entry, so a leftover would fail the following rows as well.
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}


// The file is signed while the fixture's store is in force and verified under an empty one. The
// value stays valid, since it depends on the bytes and the key alone, but the chain does not, and
// that makes the signature invalid.
TEST_F(SignedDocumentTest, UntrustedRootIsInvalid)
{
    CTestSignedFile file;
    ASSERT_TRUE(file.Sign(CTestSignedFile::SSignature(), Cms()));
    // A store that trusts nothing.
    m_storeScope.reset();
    // Declared before the scope that is given its address, so it is destroyed after it.
    CTestCertificateStore nothing;
    CTestCertificateStoreScope scope(&nothing);
    STestDocument opened = Verified(file.Bytes());
    CPdfSignature* pSignature = Signature(opened);
    ASSERT_TRUE(pSignature);
    EXPECT_EQ(pSignature->GetValue()->GetStatus(), PDF_SIGVALUE_VALID);
    EXPECT_NE(pSignature->GetValue()->GetSignerCertificate()->GetChainStatus(), PDF_CERT_VALID);
    EXPECT_EQ(pSignature->GetStatus(), PDF_SIGSTATUS_INVALID);
}

// pdfsig as the peer: files it signed verify here, and files signed here verify there.
TEST_F(SignedDocumentTest, PdfsigAgrees)
{
    if (!PdfsigAvailable())
        GTEST_SKIP() << "no pdfsig, certutil or pk12util";
    CTestSignedFile file;
    ASSERT_TRUE(file.Sign(CTestSignedFile::SSignature(), Cms()));
    std::string ours = Saved(file.Bytes(), "sigs-ours.pdf");
    std::string out = RunPdfsig(*m_pPki, ours);
    EXPECT_EQ(PdfsigField(out, "  - Signature Validation"), "Signature is Valid.") << out;
    // The only signature covers the file up to its end, as nothing was appended.
    EXPECT_NE(out.find("Total document signed"), std::string::npos) << out;
    std::string theirs = TempPath("sigs-theirs.pdf");
    out = RunCommand("pdfsig -nssdir " + QuoteArgument(PdfsigNssDir(*m_pPki)) +
                     " -add-signature -nick signer -new-signature-field-name Sig2 " + QuoteArgument(ours) + " " +
                     QuoteArgument(theirs) + " 2>&1");
    // The output of the adding command is dropped here. If adding failed, the next assertion
    // notices, because no valid second signature is reported.
    out = RunPdfsig(*m_pPki, theirs);
    ASSERT_EQ(PdfsigField(out, "  - Signature Validation", 2), "Signature is Valid.") << out;
    EXPECT_EQ(PdfsigField(out, "  - Signature Validation", 1), "Signature is Valid.") << out;
    STestDocument opened = Verified(ReadWholeFile(theirs));
    ASSERT_EQ(opened.document->GetSignatureCache()->GetCount(), 2u);
    // pdfsig counts from 1 with the added signature as 2, while the cache lists the newest first:
    // its index 0 is pdfsig's 2.
    CPdfSignature* pNewer = Signature(opened, 0);
    CPdfSignature* pOlder = Signature(opened, 1);
    EXPECT_EQ(pNewer->GetStatus(), PDF_SIGSTATUS_VALID);
    EXPECT_EQ(pNewer->GetMDStatus(), PDF_SIGMD_OK);
    EXPECT_EQ(pOlder->GetStatus(), PDF_SIGSTATUS_VALID);
    EXPECT_EQ(pOlder->GetMDStatus(), PDF_SIGMD_OK);
    // The signature that pdfsig appended is a change made after the older one. The detector has to
    // find it permitted, or the older signature would not stay valid.
    EXPECT_EQ(pOlder->GetDetector().GetStatus(), PDF_MD_PERMITTED);
    EXPECT_EQ(opened.document->GetSignaturesStatus(), PDF_SIGSTATUS_VALID);
}

// A certification and the changes made after it, at each DocMDP level.
TEST_F(SignedDocumentTest, CertificationJudgesLaterEdits)
{
    // qpdf is optional here: without it the table still runs and only the structural check of the
    // files is left out.
    const bool bQpdf = MissingTools({"qpdf"}).empty();
    // The first signature field is 6, its dictionary 7; edits add objects from 8 on.
    // The text field filled, with more entries of its widget changed.
    auto fill = [](const std::string& extra, const std::string& da = "/Helv 10 Tf 0 g") {
        // Returns the object number with a complete replacement for the widget. A revision
        // replaces whole objects, so entries meant to stay must be repeated. The extra text goes
        // in before the closing brackets, which lets a row change one more entry at a time.
        return std::make_pair<uint32_t, std::string>(
            CTestSignedFile::kTextField, "<< /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /P 3 0 R "
                                         "/T (Text1) /V (new) /DA (" + da + ")" + extra + " >>");
    };
    // A new appearance form and the font it embeds, as a fill that regenerates the appearance writes them.
    const std::string kShown = "/Tx BMC q BT /F0 10 Tf (new) Tj ET Q EMC";
    // Object 8 draws with the font in object 9, so a row using this form must write both. The
    // length is computed from the content, so the text can be edited without breaking the stream.
    const std::pair<uint32_t, std::string> kForm = {
        8, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F0 9 0 R >> >> /Length " +
               std::to_string(kShown.size()) + " >>\nstream\n" + kShown + "\nendstream"};
    const std::pair<uint32_t, std::string> kFont = {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    const std::string kRegenerated = " /AP << /N 8 0 R >> /Contents (new) /M (D:20260101000000Z)";
    // Filling the field is refused only under P 1, and adding a square is accepted only under P 3.
    // Changes to the widget's flags, default appearance, border colour or read-only state are
    // refused at all three levels, although they come along with a permitted fill. So is replaced
    // page content.
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, std::string>> objects;
        int nMD[3];  // md status under P 1, 2, 3
    } kEdits[] = {
        {"nothing appended", {}, {PDF_SIGMD_OK, PDF_SIGMD_OK, PDF_SIGMD_OK}},
        {"text field filled", {fill("")}, {PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_OK, PDF_SIGMD_OK}},
        // A missing /F is the flags 0: writing /F 0 with the fill changes no flag.
        {"filled with a new appearance, /F 0, /Contents and /M",
         {fill(kRegenerated + " /F 0"), kForm, kFont},
         {PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_OK, PDF_SIGMD_OK}},
        {"filled and hidden", {fill(" /F 2")},
         {PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED}},
        {"filled and made printable", {fill(" /F 4")},
         {PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED}},
        {"filled with flags that are no number", {fill(" /F /Print")},
         {PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED}},
        {"filled with another default appearance", {fill("", "/Helv 14 Tf 1 0 0 rg")},
         {PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED}},
        {"filled with a new border colour", {fill(" /MK << /BC [1 0 0] >>")},
         {PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED}},
        {"filled and made read-only", {fill(" /Ff 1")},
         {PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED}},
        {"square added",
         {{8, "<< /Type /Annot /Subtype /Square /Rect [50 50 80 80] /P 3 0 R >>"},
          {CTestSignedFile::kPage,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 8 0 R] >>"}},
         {PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_OK}},
        {"page content replaced",
         {{8, "<< /Length 8 >>\nstream\n0 0 m S\nendstream"},
          {CTestSignedFile::kPage,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] /Contents 8 0 R >>"}},
         {PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED, PDF_SIGMD_NOT_PERMITTED}},
    };
    for (int nLevel = 1; nLevel <= 3; ++nLevel) {
        for (const auto& edit : kEdits) {
            SCOPED_TRACE(std::string(edit.what) + " P " + std::to_string(nLevel));
            CTestSignedFile file;
            CTestSignedFile::SSignature signature;
            signature.bCertify = true;
            signature.extra = DocMDP(nLevel);
            ASSERT_TRUE(file.Sign(signature, Cms()));
            // The table uses the fixed numbers 8 and 9 for new objects, which are free only if the
            // signature's dictionary is object 7.
            ASSERT_EQ(file.LastSignature(), 7u);
            const std::string signedBytes = file.Bytes();
            // New objects take the numbers after the signature's.
            uint32_t nHighest = 0;
            for (const auto& object : edit.objects)
                nHighest = std::max(nHighest, object.first);
            // Claims the numbers the row is going to use. The new appearance row reaches 9, so
            // after signature dictionary 7 the loop claims 8 and 9. A plain fill only replaces an
            // existing object, and the loop does not run.
            for (uint32_t n = file.LastSignature() + 1; n <= nHighest; ++n)
                (void)file.NewNumber();
            // The first row must end with the signed revision itself, so not even an empty
            // revision is appended.
            if (!edit.objects.empty())
                file.Revise(edit.objects);
            // The signed bytes stay a prefix of every later file.
            ASSERT_EQ(file.Bytes().compare(0, signedBytes.size(), signedBytes), 0);
            if (bQpdf) {
                EXPECT_EQ(QpdfCheck(Saved(file.Bytes(), "sigs-md.pdf")), 0);
            }
            STestDocument opened = Verified(file.Bytes());
            CPdfSignature* pSignature = Signature(opened);
            ASSERT_TRUE(pSignature);
            EXPECT_EQ(pSignature->GetType(), PDF_SIGTYPE_CERTIFICATION);
            EXPECT_EQ(pSignature->GetMDStatus(), edit.nMD[nLevel - 1]);
            EXPECT_EQ(pSignature->GetStatus(),
                      edit.nMD[nLevel - 1] == PDF_SIGMD_OK ? PDF_SIGSTATUS_VALID : PDF_SIGSTATUS_INVALID);
            // The signed size is that of the file at signing time, however much has been appended
            // since.
            EXPECT_EQ(pSignature->GetSignedSize(), signedBytes.size());
            // A refusal must be explained by at least one recorded change, not by the status
            // alone.
            if (edit.nMD[nLevel - 1] == PDF_SIGMD_NOT_PERMITTED) {
                EXPECT_GT(pSignature->GetDetector().GetResultCount(), 0u);
            }
        }
    }
}

// An edit made by the engine itself (vellum-tool field-set) after a P 2 certification.
TEST_F(SignedDocumentTest, FormFillByTheToolKeepsAFormCertificationValid)
{
    if (!MissingTools({"qpdf"}).empty())
        GTEST_SKIP() << "not installed: qpdf";
    CTestSignedFile file;
    CTestSignedFile::SSignature signature;
    signature.bCertify = true;
    signature.extra = DocMDP(2);
    ASSERT_TRUE(file.Sign(signature, Cms()));
    std::string in = Saved(file.Bytes(), "sigs-tool-in.pdf");
    std::string out = TempPath("sigs-tool-out.pdf");
    SToolRun run = RunVellumTool("field-set " + QuoteArgument(in) + " " + QuoteArgument(out) + " Text1 filled");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(QpdfCheck(out), 0);
    std::string edited = ReadWholeFile(out);
    // The tool must append its edit and leave the signed bytes as they are. If it rewrote the
    // file, the digest over the signed ranges would no longer match.
    ASSERT_EQ(edited.compare(0, file.Bytes().size(), file.Bytes()), 0);
    STestDocument opened = Verified(edited);
    CPdfSignature* pSignature = Signature(opened);
    ASSERT_TRUE(pSignature);
    EXPECT_EQ(pSignature->GetMDStatus(), PDF_SIGMD_OK);
    EXPECT_EQ(pSignature->GetStatus(), PDF_SIGSTATUS_VALID);
}

// The certification can be reached through the permissions and through its form field. Both ways
// must lead to one object, or a status set through one would not be seen through the other. The
// file is only opened here, so the links must exist before any verification.
TEST_F(SignedDocumentTest, CertificationSharesItsSignatureWithItsField)
{
    CTestSignedFile file;
    CTestSignedFile::SSignature signature;
    signature.bCertify = true;
    signature.extra = DocMDP(1);
    ASSERT_TRUE(file.Sign(signature, Cms()));
    STestDocument opened = OpenPdfBytes(file.Bytes(), &m_resources);
    ASSERT_EQ(opened.status, PDF_OK);
    CPdfDocument* pDocument = opened.document.get();
    // One entry, although both the field and the permissions refer to the signature.
    ASSERT_EQ(pDocument->GetSignatureCache()->GetCount(), 1u);
    CPdfPermissionHandlers* pPerms = pDocument->GetPermissionHandlers();
    ASSERT_TRUE(pPerms);
    CPdfSignature* pCertification = pPerms->GetDocMDPSignature();
    ASSERT_TRUE(pCertification);
    EXPECT_EQ(pCertification->GetDictionaryNumber(), 7);
    CPdfSignatureFormField* pField = pCertification->GetField();
    ASSERT_TRUE(pField);
    EXPECT_EQ(pField->GetSignature(), pCertification);
    EXPECT_EQ(pField->GetId().nNumber, 6);
    EXPECT_EQ(pPerms->GetPermissions(), kPdfDocMDPMask1);
    // P 1 permits no annotation or form change; the document offers none.
    EXPECT_EQ(pDocument->GetPermissions() & (PDF_MOD_ANNOTS_CREATE | PDF_MOD_ANNOTS_MODIFY | PDF_MOD_FORM_FILL_IN), 0u);
    EXPECT_FALSE(pDocument->IsCertifyAllowed());
    // A document holds one certification. With 7 recorded, setting 9 is refused and the old number
    // stays.
    EXPECT_EQ(pPerms->SetDocMDP(9, 0), PDF_ERR_INVALID);
    EXPECT_EQ(pPerms->GetDocMDPNumber(), 7);
}

TEST_F(SignedDocumentTest, CertificationIsAllowedOnlyBeforeCertificationsAndApprovals)
{
    // nState is 1 for the unsigned file and 2 for the signed ones, whatever the kind of signature.
    // The files are only opened and not verified, so the dictionary's entries decide. That is why
    // the same CMS signer serves rows whose /SubFilter names another format.
    const struct {
        const char* what;
        std::string subFilter;
        std::string extra;
        bool bSign;
        int nState;
        bool bAllowed;
    } kCases[] = {
        {"unsigned", "", "", false, 1, true},
        {"approval", "adbe.pkcs7.detached", "", true, 2, false},
        {"certification", "adbe.pkcs7.detached", DocMDP(2), true, 2, false},
        {"usage rights", "adbe.x509.rsa_sha1", " /Reference [<< /TransformMethod /UR3 >>]", true, 2, true},
        {"document time stamp", "ETSI.RFC3161", "", true, 2, true},
        // A signature that does not load far enough to have a type may be either.
        {"unreadable kind", "adbe.pkcs7.detached", " /V 2", true, 2, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CTestSignedFile file;
        if (c.bSign) {
            CTestSignedFile::SSignature signature;
            signature.subFilter = c.subFilter;
            signature.extra = c.extra;
            // Only the row whose extra text came from DocMDP() is made a certification; the usage
            // rights row has a /Reference too, but names /UR3.
            signature.bCertify = c.extra.find("DocMDP") != std::string::npos;
            ASSERT_TRUE(file.Sign(signature, Cms()));
        }
        STestDocument opened = OpenPdfBytes(file.Bytes(), &m_resources);
        ASSERT_EQ(opened.status, PDF_OK);
        EXPECT_EQ(opened.document->GetSignatureState(), c.nState);
        EXPECT_EQ(opened.document->IsCertifyAllowed(), c.bAllowed);
    }
}

TEST_F(SignedDocumentTest, BrokenSignaturesOpenAndCountAsInvalid)
{
    // The rows break the signature at different depths: its dictionary, its value, the field's /V
    // and the catalog's /Perms. In all of them the document must still open and verification must
    // run through; the damage shows up as a load error and an invalid status.
    const struct {
        const char* what;
        std::string extra;
        // A signer per row allows the value itself to be broken. One returns four bytes, an OCTET
        // STRING of length 2 holding "zz", which is well-formed DER but no CMS message.
        CTestSignedFile::Signer sign;
        // Objects written after signing: field 6, dictionary 7, a new object 8.
        std::vector<std::pair<uint32_t, std::string>> later;
        int nLoadError;
    } kCases[] = {
        {"/V 2", " /V 2", Cms(), {}, PDF_ERR_NOT_IMPLEMENTED},
        {"no /SubFilter", "", Cms(), {{7, "<< /Type /Sig /Contents <00> /ByteRange [0 1 2 3] >>"}}, PDF_ERR_UNSUPPORTED},
        {"undecodable /Contents", "", [](const std::string&) { return std::string("\x04\x02zz", 4); }, {},
         PDF_ERR_FORMAT},
        {"no signer certificate", "", Cms(kSigner, "-nocerts"), {}, PDF_ERR_NOT_FOUND},
        {"/V of the field is a number", "", Cms(),
         {{6, "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /T (Sig1) /V 5 >>"}},
         PDF_ERR_INVALID},
        {"/V names a missing object", "", Cms(),
         {{6, "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /T (Sig1) /V 99 0 R >>"}},
         PDF_ERR_INVALID},
        {"/DocMDP is no dictionary", "", Cms(),
         {{8, "42"}, {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /Perms << /DocMDP 8 0 R >> >>"}},
         PDF_ERR_INVALID},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CTestSignedFile file;
        CTestSignedFile::SSignature signature;
        signature.extra = c.extra;
        ASSERT_TRUE(file.Sign(signature, c.sign));
        // Claims number 8 for the row that writes it. The other rows only replace objects 6 or 7.
        if (!c.later.empty()) {
            (void)file.NewNumber();
            file.Revise(c.later);
        }
        STestDocument opened = Verified(file.Bytes());
        ASSERT_TRUE(opened.document);
        EXPECT_EQ(opened.document->GetSignatureState(), 2);
        EXPECT_EQ(opened.document->GetSignaturesStatus(), PDF_SIGSTATUS_INVALID);
        // Searched for instead of taken from index 0, because the cache may hold more than the
        // broken signature. In the /DocMDP row the field's own signature is left intact, and the
        // document must count as invalid all the same.
        bool bFound = false;
        CPdfSignatureCache* pCache = opened.document->GetSignatureCache();
        for (unsigned i = 0; i < pCache->GetCount(); ++i) {
            if (pCache->GetAt(i)->GetLoadError() == c.nLoadError) {
                bFound = true;
                EXPECT_EQ(pCache->GetAt(i)->GetStatus(), PDF_SIGSTATUS_INVALID);
            }
        }
        EXPECT_TRUE(bFound);
    }
}

// A cancellation signalled while the first of three signatures reports its progress.
class CCancelAtProgress : public CTestProgress {
public:
    // The signal is borrowed and must outlive this object.
    explicit CCancelAtProgress(CPdfCancellationSignal* pCancel) : m_pCancel(pCancel) {}
    void SetProgress(uint32_t nProgress) override
    {
        // The value is recorded before the cancellation, so the test can still see the 1 that
        // triggered it.
        CTestProgress::SetProgress(nProgress);
        if (nProgress == 1)
            m_pCancel->Cancel();
    }

private:
    CPdfCancellationSignal* m_pCancel;
};

TEST_F(SignedDocumentTest, VerifyAllSignaturesRunsInOrderAndStopsWhenCancelled)
{
    CTestSignedFile unsignedFile;
    STestDocument plain = OpenPdfBytes(unsignedFile.Bytes(), &m_resources);
    ASSERT_EQ(plain.status, PDF_OK);
    CTestProgress untouched;
    // Without signatures there is nothing to verify even when forced: the call succeeds, the
    // status stays 0 and the progress is never given a maximum.
    EXPECT_EQ(plain.document->VerifyAllSignatures(true, &untouched, nullptr), PDF_OK);
    EXPECT_EQ(plain.document->GetSignaturesStatus(), 0);
    EXPECT_TRUE(untouched.Maximums().empty());

    CTestSignedFile file;
    // The signatures are added one after another, so Sig3 is the newest and is verified first, at
    // index 0.
    for (const char* name : {"Sig1", "Sig2", "Sig3"}) {
        CTestSignedFile::SSignature signature;
        signature.name = name;
        ASSERT_TRUE(file.Sign(signature, Cms()));
    }
    STestDocument opened = OpenPdfBytes(file.Bytes(), &m_resources);
    ASSERT_EQ(opened.status, PDF_OK);
    CTestCancellation cancel;
    CCancelAtProgress progress(&cancel);
    // The cancellation falls on the first progress report, so the run ends after one of three
    // signatures. The maximum of 3 was already announced by then.
    EXPECT_EQ(opened.document->VerifyAllSignatures(false, &progress, &cancel), PDF_ERR_CANCELLED);
    EXPECT_EQ(progress.Maximums(), std::vector<uint32_t>{3});
    EXPECT_EQ(progress.Values(), std::vector<uint32_t>{1});
    // The signature finished before the cancellation keeps its result; the two after it must be
    // untouched, not marked invalid.
    EXPECT_EQ(Signature(opened, 0)->GetStatus(), PDF_SIGSTATUS_VALID);
    EXPECT_EQ(Signature(opened, 1)->GetStatus(), PDF_SIGSTATUS_NOT_VERIFIED);
    EXPECT_EQ(Signature(opened, 1)->GetMDStatus(), PDF_SIGMD_NOT_CHECKED);
    EXPECT_EQ(Signature(opened, 2)->GetStatus(), PDF_SIGSTATUS_NOT_VERIFIED);
    // One valid signature is not enough: the document counts as not verified while others are
    // still open.
    EXPECT_EQ(opened.document->GetSignaturesStatus(), PDF_SIGSTATUS_NOT_VERIFIED);
    // Without force only the ones not yet verified run; all three hold.
    CTestProgress again;
    EXPECT_EQ(opened.document->VerifyAllSignatures(false, &again, nullptr), PDF_OK);
    // The progress still counts all three, including the one that was already verified.
    EXPECT_EQ(again.Values(), (std::vector<uint32_t>{1, 2, 3}));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(Signature(opened, i)->GetStatus(), PDF_SIGSTATUS_VALID) << i;
    EXPECT_EQ(opened.document->GetSignaturesStatus(), PDF_SIGSTATUS_VALID);
}

TEST_F(SignedDocumentTest, UndoKeepsTheSignaturesAndFreesTheirFieldsSafely)
{
    CTestSignedFile file;
    ASSERT_TRUE(file.Sign(CTestSignedFile::SSignature(), Cms()));
    CTestEditSession session(file.Bytes(), "sigs-undo");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfDocument* pDocument = session.Document();
    CPdfSignatureCache* pCache = pDocument->GetSignatureCache();
    ASSERT_EQ(pCache->GetCount(), 1u);
    CPdfSignature* pSignature = pCache->GetAt(0);
    ASSERT_TRUE(pSignature->GetField());
    CPdfUpdate* pUpdate = session.Update();
    // This edit leaves the signature alone. Undoing it must bring back the same signature object,
    // still linked with a field in both directions.
    ASSERT_EQ(WriteObjectText(pUpdate, CTestSignedFile::kTextField, "<< /FT /Tx /T (Text1) /V (x) >>"), PDF_OK);
    ASSERT_EQ(pUpdate->PushState(), PDF_OK);
    ASSERT_EQ(pUpdate->Undo(), PDF_OK);
    ASSERT_EQ(pCache->GetCount(), 1u);
    // Compares the address, because callers may hold the pointer across an undo.
    EXPECT_EQ(pCache->GetAt(0), pSignature);
    ASSERT_TRUE(pSignature->GetField());
    EXPECT_EQ(pSignature->GetField()->GetSignature(), pSignature);
    // A state without the signature field: the field goes, its signature stays without it.
    ASSERT_EQ(pUpdate->Redo(), PDF_OK);
    // Drops the signature field 6 from the form and keeps the text field 5. The undo and redo that
    // follow switch to the state with both fields and back again, so the field goes away by a
    // state change and not only by the edit.
    ASSERT_EQ(WriteObjectText(pUpdate, CTestSignedFile::kAcroForm, "<< /Fields [5 0 R] >>"), PDF_OK);
    ASSERT_EQ(pUpdate->PushState(), PDF_OK);
    ASSERT_EQ(pUpdate->Undo(), PDF_OK);
    ASSERT_EQ(pUpdate->Redo(), PDF_OK);
    EXPECT_EQ(pDocument->GetForm()->GetChildCount(), 1u);
    EXPECT_EQ(pCache->GetAt(0), pSignature);
    // The link must be cleared when the field goes, or it would point to a freed object.
    EXPECT_EQ(pSignature->GetField(), nullptr);
    // Forced, so the signature really is checked again without a field to refer to.
    EXPECT_EQ(pDocument->VerifyAllSignatures(true, nullptr, nullptr), PDF_OK);
}

TEST_F(SignedDocumentTest, PermsKeepUsageRightsWhenACertificationIsRecorded)
{
    if (!MissingTools({"qpdf"}).empty())
        GTEST_SKIP() << "not installed: qpdf";
    CTestSignedFile file;
    (void)file.NewNumber();
    // The usage rights signature is written directly inside /Perms, without an object number of
    // its own. The saved file must refer to it as a separate object, which the checks at the end
    // look for.
    file.Revise({{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /Perms << /UR3 << /Type /Sig /Filter "
                     "/Adobe.PPKLite /SubFilter /adbe.x509.rsa_sha1 /Contents <0102ab> /ByteRange [0 1 2 3] "
                     "/Reference [<< /TransformMethod /UR3 >>] >> >> >>"}});
    CTestEditSession session(file.Bytes(), "sigs-perms");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfDocument* pDocument = session.Document();
    CPdfPermissionHandlers* pPerms = pDocument->GetPermissionHandlers();
    ASSERT_TRUE(pPerms && pPerms->GetUR3Signature());
    CPdfSignature* pRights = pPerms->GetUR3Signature();
    EXPECT_EQ(pRights->GetType(), PDF_SIGTYPE_USAGE_RIGHTS);
    EXPECT_EQ(pDocument->GetSignatureCache()->FindByType(PDF_SIGTYPE_USAGE_RIGHTS), pRights);
    EXPECT_TRUE(pDocument->IsCertifyAllowed());
    // Object 5 is the text field and no signature. It serves as an existing object to refer to,
    // since the test looks at how the reference is recorded and saved.
    ASSERT_EQ(pPerms->SetDocMDP(5, 0), PDF_OK);
    EXPECT_EQ(pPerms->SetDocMDP(5, 0), PDF_ERR_INVALID);
    ASSERT_EQ(pPerms->Serialize(), PDF_OK);
    EXPECT_FALSE(pPerms->IsModified());
    std::string saved = TempPath("sigs-perms-saved.pdf");
    ASSERT_EQ(session.SaveTo(saved), PDF_OK);
    EXPECT_EQ(QpdfCheck(saved), 0);
    std::string json = RunCommand("qpdf --json=2 --json-key=qpdf " + QuoteArgument(saved));
    std::string perms = RunCommand("qpdf --show-object=1 " + QuoteArgument(saved));
    size_t at = perms.find("/Perms ");
    ASSERT_NE(at, std::string::npos) << perms;
    // Takes the number between "/Perms ", seven characters long, and the next space: "/Perms 12 0
    // R" gives "12". This works only if /Perms was saved as a reference.
    std::string permsNumber = perms.substr(at + 7, perms.find(' ', at + 7) - at - 7);
    std::string permsObject = RunCommand("qpdf --show-object=" + permsNumber + " " + QuoteArgument(saved));
    EXPECT_NE(permsObject.find("/DocMDP 5 0 R"), std::string::npos) << permsObject;
    at = permsObject.find("/UR3 ");
    ASSERT_NE(at, std::string::npos) << permsObject;
    // The same for "/UR3 ", which has five characters.
    std::string rightsNumber = permsObject.substr(at + 5, permsObject.find(' ', at + 5) - at - 5);
    std::string rights = RunCommand("qpdf --show-object=" + rightsNumber + " " + QuoteArgument(saved));
    // The value must come through the save byte for byte, as must the transform method that marks
    // it as usage rights.
    EXPECT_NE(rights.find("/Contents <0102ab>"), std::string::npos) << rights;
    EXPECT_NE(rights.find("/TransformMethod /UR3"), std::string::npos) << rights;
    EXPECT_NE(json.find("\"/DocMDP\": \"5 0 R\""), std::string::npos) << json.substr(0, 2000);
    EXPECT_NE(json.find("\"/UR3\": \"" + rightsNumber + " 0 R\""), std::string::npos);
}

// The Java side may hold a signature field after the document closed.
TEST_F(SignedDocumentTest, FieldsAndSignaturesOutliveTheirDocument)
{
    CTestSignedFile file;
    ASSERT_TRUE(file.Sign(CTestSignedFile::SSignature(), Cms()));
    CPdfSignatureFormField* pField = nullptr;
    {
        STestDocument opened = Verified(file.Bytes());
        CPdfSignature* pSignature = Signature(opened);
        ASSERT_TRUE(pSignature && pSignature->GetField());
        pField = pSignature->GetField();
        // Retained while the document is still alive. At the end of this block the document goes,
        // and this reference is what keeps the field and its signature.
        pField->Retain();
    }
    ASSERT_TRUE(pField->GetSignature());
    // The link to the document must be cleared, as it would otherwise dangle. The signature and
    // its field still know each other.
    EXPECT_EQ(pField->GetSignature()->GetDocument(), nullptr);
    EXPECT_EQ(pField->GetSignature()->GetStatus(), PDF_SIGSTATUS_VALID);
    EXPECT_EQ(pField->GetSignature()->GetField(), pField);
    // Verification needs the document. Even a forced call is refused without one, and it must not
    // wipe the result obtained earlier.
    EXPECT_EQ(pField->GetSignature()->Verify(nullptr, true, nullptr), PDF_ERR_INVALID);
    EXPECT_EQ(pField->GetSignature()->GetStatus(), PDF_SIGSTATUS_VALID);
    // Gives back the reference taken above. The field and its signature must not be used after
    // this.
    pField->Release();
}

// A later document time stamp dates the check of an earlier signer's chain; without one the
// chain is checked for the present moment.
TEST_F(SignedDocumentTest, LaterDocumentTimeStampsDateTheChainCheck)
{
    if (!CTestTimeStampServer::FaketimeAvailable())
        GTEST_SKIP() << "no faketime";
    CTestSignedFile file;
    ASSERT_TRUE(file.Sign(CTestSignedFile::SSignature(), Cms()));
    {
        STestDocument alone = Verified(file.Bytes());
        CPdfSignature* pSignature = Signature(alone);
        ASSERT_TRUE(pSignature);
        EXPECT_EQ(pSignature->GetStatus(), PDF_SIGSTATUS_VALID);
        // An empty validation time means the chain was checked for the present moment.
        EXPECT_TRUE(pSignature->GetValue()->GetSignerCertificate()->GetValidationTimeStamp().IsEmpty());
    }
    // The revision the stamp signs carries the root's CRL in its DSS: revocation data of the
    // stamp's time, without which only the present moment could be checked.
    const uint32_t nCrl = file.NewNumber();
    const std::string crl = m_pPki->Bytes("root.crl");
    // The catalog is written anew to add /DSS, so its other entries are repeated. This has to come
    // before the stamp is signed, so that the stamp covers the CRL.
    file.Revise({{CTestSignedFile::kCatalog, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /DSS << /CRLs [" +
                                                  std::to_string(nCrl) + " 0 R] >> >>"},
                 {nCrl, "<< /Length " + std::to_string(crl.size()) + " >>\nstream\n" + crl + "\nendstream"}});
    CTestSignedFile::SSignature stamp;
    stamp.name = "Stamp";
    stamp.subFilter = "ETSI.RFC3161";
    // Stamped a day ahead: a check at the stamp's time (less its accuracy) must come after the
    // moment the test PKI and its CRL start, which may be only a second before now.
    const CTestPki* pPki = m_pPki;
    ASSERT_TRUE(file.Sign(stamp, [pPki](const std::string& bytes) {
        time_t nTomorrow = time(nullptr) + 86400;
        char date[32];
        // The date is formatted in UTC, and the command below sets TZ=UTC to have it read that
        // way. Otherwise the faked clock would be off by the machine's time zone.
        strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", gmtime(&nTomorrow));
        if (!WriteWholeFile(pPki->Path("stamp.in"), bytes))
            return std::string();
        int nExit = -1;
        // Only the reply runs under the faked clock, since it sets the token's time. -cert asks
        // for the stamping certificate to be included, and -token_out writes the bare token
        // instead of the whole response, as a document time stamp's /Contents holds a token.
        RunCommand("cd " + QuoteArgument(pPki->Dir()) + " && openssl ts -query -data stamp.in -sha256 -cert -out "
                   "stamp.tsq && TZ=UTC faketime " + QuoteArgument(date) + " openssl ts -reply -config openssl.cnf "
                   "-section tsa_full -queryfile stamp.tsq -token_out -out stamp.tok 2>&1",
                   &nExit);
        return nExit == 0 ? pPki->Bytes("stamp.tok") : std::string();
    }));
    STestDocument opened = Verified(file.Bytes());
    ASSERT_EQ(opened.document->GetSignatureCache()->GetCount(), 2u);
    CPdfSignature* pStamp = Signature(opened, 0);
    CPdfSignature* pSigned = Signature(opened, 1);
    EXPECT_EQ(pStamp->GetType(), PDF_SIGTYPE_TIMESTAMP);
    EXPECT_EQ(pStamp->GetStatus(), PDF_SIGSTATUS_VALID);
    ASSERT_TRUE(pStamp->GetValue()->GetTimeStamp());
    EXPECT_EQ(pStamp->GetValue()->GetTimeStamp()->GetStatus(), PDF_TS_VALID);
    EXPECT_EQ(opened.document->GetSignatureCache()->FindNextTimeStamped(pSigned), pStamp);
    EXPECT_EQ(pSigned->GetStatus(), PDF_SIGSTATUS_VALID);
    // A reference into the certificate, so the document must stay open while it is used.
    const CPdfDateTime& dated = pSigned->GetValue()->GetSignerCertificate()->GetValidationTimeStamp();
    ASSERT_FALSE(dated.IsEmpty());
    // The chain must be dated by the stamp's own signing time and not by the clock at
    // verification, which is a day earlier.
    EXPECT_EQ(dated.Compare(pStamp->GetValue()->GetTimeStamp()->GetSigningTime()), 0);
    EXPECT_EQ(opened.document->GetSignaturesStatus(), PDF_SIGSTATUS_VALID);
    // A token's check needs its own signature among the document's.
    std::vector<int> ranges;
    for (unsigned i = 0; i < pStamp->GetByteRangeCount(); ++i)
        ranges.push_back(pStamp->GetByteRange(i));
    // A cache without a document and without the stamp in it. The file and the ranges passed are
    // the right ones, so the refusal comes from the missing signature.
    CPdfSignatureCache* pOther = new CPdfSignatureCache(nullptr);
    EXPECT_EQ(pStamp->GetValue()->VerifySignature(opened.document->GetFile(), ranges.data(),
                                                  static_cast<unsigned>(ranges.size()), pOther, nullptr),
              PDF_ERR_INVALID);
    // The cache is reference counted, so it is released and not deleted.
    pOther->Release();
}

}  // namespace
