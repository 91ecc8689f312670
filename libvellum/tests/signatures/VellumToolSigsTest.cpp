/*
 * Signs a PDF step by step and compares the sigs command's full output with lines built from the
 * test file's own state. The fixture prepares a trust folder and the signer's subject text from
 * the shared test PKI; Sigs then writes the bytes to a temporary file and runs the tool on it. One
 * document grows through the test: unsigned, signed once, field filled, signed again, and finally
 * damaged. The order matters, because each expected line is taken from the document as it stands
 * at that moment.
 */
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPkiFixture.h"
#include "TestSignedRevisions.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VellumToolSigsTest : public CTestPkiFixture {
protected:
    void SetUp() override
    {
        CTestPkiFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested here before m_pPki is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A folder that trusts the root alone.
        m_trustDir = TempPath("sigs-trust");
        RunCommand("mkdir -p " + QuoteArgument(m_trustDir) + " && cp " + QuoteArgument(m_pPki->Path("root.pem")) + " " +
                   QuoteArgument(m_trustDir));
        std::string subject = m_pPki->Openssl("x509 -noout -subject -nameopt sep_comma_plus_space -in signer-dp.pem");
        // Cuts the label up to the first equals sign and then the line end: "subject=CN=A, O=B"
        // followed by a newline becomes "CN=A, O=B".
        m_subject = subject.substr(subject.find('=') + 1);
        m_subject.erase(m_subject.find_last_not_of("\n") + 1);
    }

    // Writes the bytes under the given temporary name and leaves the file there; the usage cases
    // at the end of the test rely on sigs-one.pdf. The revocation list is supplied from a local
    // file paired with its address.
    SToolRun Sigs(const std::string& bytes, const std::string& name, const std::string& options = "")
    {
        std::string path = TempPath(name);
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        return RunVellumTool("sigs " + QuoteArgument(path) + " --trust " + QuoteArgument(m_trustDir) +
                             " --crl-uri http://crl.example.org/root.crl=" + QuoteArgument(m_pPki->Path("root.crl")) +
                             options);
    }

    // Builds the expected line for the newest signature. The ranges come from LastRanges, so call
    // it after signing and before the next Sign.
    std::string SigLine(unsigned nIndex, const CTestSignedFile& file, size_t nSize, int nStatus, int nValue, int nMD,
                        const std::string& field)
    {
        std::string ranges;
        for (long long n : file.LastRanges())
            ranges += (ranges.empty() ? "" : " ") + std::to_string(n);
        return "sig " + std::to_string(nIndex) + " 2 adbe.pkcs7.detached size " + std::to_string(nSize) + " ranges " +
               ranges + " status " + std::to_string(nStatus) + " value " + std::to_string(nValue) + " md " +
               std::to_string(nMD) + " field " + field + " signer " + m_subject + "\n";
    }

    std::string m_trustDir;
    std::string m_subject;
};

TEST_F(VellumToolSigsTest, PrintsEverySignatureOldestFirst)
{
    auto sign = [this](const std::string& bytes) {
        return m_pPki->SignCms(bytes, "signer-dp", "sha256");
    };
    CTestSignedFile file;
    SToolRun plain = Sigs(file.Bytes(), "sigs-plain.pdf");
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, "signatures 0 status unsigned\n");

    ASSERT_TRUE(file.Sign(CTestSignedFile::SSignature(), sign));
    // Kept as text now, because the file's size and last ranges will be those of the second
    // signature later.
    const std::string first = SigLine(1, file, file.Bytes().size(), 2, 1, 1, "Sig1");
    SToolRun one = Sigs(file.Bytes(), "sigs-one.pdf");
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.out, "signatures 1 status valid\n" + first);

    // A second signature after the text field was filled: the first signature permits the fill.
    file.Revise({{CTestSignedFile::kTextField, "<< /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /P 3 0 R "
                                                "/T (Text1) /V (new) /DA (/Helv 10 Tf 0 g) >>"}});
    CTestSignedFile::SSignature second;
    second.name = "Sig2";
    ASSERT_TRUE(file.Sign(second, sign));
    SToolRun two = Sigs(file.Bytes(), "sigs-two.pdf");
    EXPECT_EQ(two.exitCode, 0) << two.err;
    // The size and ranges of the first signature stay those of the file as it was then, although
    // the file has grown since.
    const std::string firstAgain = first.substr(0, first.find(" md ")) + " md 1 field Sig1 signer " + m_subject + "\n";
    // The first signature's check found the fill (23, on page 0) and the signature field added
    // with its value (25, a field change of no page), both permitted to an approval.
    EXPECT_EQ(two.out, "signatures 2 status valid\n" + firstAgain + "md 1 23 permitted 0 Text1\n" +
                           "md 1 25 permitted -1 Sig2\n" + SigLine(2, file, file.Bytes().size(), 2, 1, 1, "Sig2"));

    // A signed byte changed: the value no longer matches, the signature is invalid, exit 0.
    std::string changed = file.Bytes();
    // The search text is 21 characters long, so this overwrites the character right after it, the
    // last digit of the height. The length stays the same and no offset in the file moves.
    changed[changed.rfind("/MediaBox [0 0 200 20") + 21] = '1';
    SToolRun bad = Sigs(changed, "sigs-bad.pdf");
    EXPECT_EQ(bad.exitCode, 0) << bad.err;
    EXPECT_EQ(bad.out.substr(0, bad.out.find('\n')), "signatures 2 status invalid");

    SToolRun missing = RunVellumTool("sigs " + QuoteArgument(TempPath("sigs-none.pdf")) + " --trust " +
                                     QuoteArgument(m_trustDir));
    EXPECT_EQ(missing.exitCode, 1);
    // Finding the text at position 0 makes this a prefix test, which leaves the exact error name
    // open.
    EXPECT_EQ(missing.err.rfind("vellum-tool: sigs: PDF_ERR_", 0), 0u) << missing.err;
    // The file named here exists since the earlier Sigs call, so exit 2 comes from the options and
    // not from a missing file, which gives exit 1.
    for (const char* options : {"", " --trust", " --dss x.pdf --trust /tmp", " --at 20240101000000Z --trust /tmp"}) {
        SToolRun usage = RunVellumTool("sigs " + QuoteArgument(TempPath("sigs-one.pdf")) + options);
        EXPECT_EQ(usage.exitCode, 2) << options;
    }
}

}  // namespace
