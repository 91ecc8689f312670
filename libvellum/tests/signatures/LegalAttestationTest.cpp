/*
 * Runs CPdfLegalAttestation against small PDFs built in memory and lets qpdf judge what ends up in
 * the saved file. Each test opens an edit session, loads the attestation with Reload, changes its
 * text and calls Serialize to put the dictionary into the pending update. The attestation is
 * released before the session is saved incrementally. The saved file then has to pass the qpdf
 * check, and its /Legal is compared as JSON text.
 */
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "signatures/PdfLegalAttestation.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Each char becomes one UTF-16 unit, which is right only for ASCII input.
std::vector<unsigned short> Utf16(const std::string& ascii) { return std::vector<unsigned short>(ascii.begin(), ascii.end()); }

CPdfStringT<unsigned short> Text(const std::vector<unsigned short>& units)
{
    // The length is passed along with the pointer, so no terminator is needed and an empty vector
    // gives a text of length 0.
    return CPdfStringT<unsigned short>(units.data(), static_cast<unsigned>(units.size()));
}

// The catalog's /Legal of a saved file as qpdf reads it: its JSON with sorted keys, or "none".
std::string QpdfLegal(const std::string& path)
{
    // In qpdf's JSON a reference is a string such as "3 0 R" and its object is stored under "obj:3
    // 0 R". Resolving both the root and /Legal makes a direct and an indirect dictionary print
    // alike.
    const std::string script = R"(import json, subprocess, sys
out = subprocess.run(['qpdf', '--json', '--json-key=qpdf', sys.argv[1]], capture_output=True, check=True).stdout
objects = json.loads(out)['qpdf'][1]
def resolve(v):
    return objects['obj:' + v]['value'] if isinstance(v, str) and v.endswith(' R') else v
root = resolve(objects['trailer']['value']['/Root'])
print(json.dumps(resolve(root['/Legal']), sort_keys=True) if '/Legal' in root else 'none')
)";
    std::string scriptPath = WriteTempFile("legal.py", script);
    int nExit = -1;
    std::string out = RunCommand("/usr/bin/python3 " + QuoteArgument(scriptPath) + " " + QuoteArgument(path), &nExit);
    unlink(scriptPath.c_str());
    // Not fatal, so the output is still returned and shows up in the caller's comparison. It ends
    // with the newline of print, which the expected texts include.
    EXPECT_EQ(nExit, 0);
    return out;
}

class LegalAttestationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the file check and the reading of /Legal need qpdf, so without the tools the tests
        // are skipped instead of failing.
        if (!ToolsAvailable())
            GTEST_SKIP() << "no qpdf";
    }

    // The document saved incrementally into a new file, checked by qpdf; its path.
    std::string SaveChecked(CTestEditSession& session)
    {
        std::string path = TempPath("legal.pdf");
        EXPECT_EQ(session.SaveTo(path), PDF_OK);
        std::string output;
        EXPECT_EQ(QpdfCheck(path, "", &output), 0) << output;
        // Recorded even when a check above has failed, so TearDown removes the file in that case
        // too.
        m_paths.push_back(path);
        return path;
    }

    void TearDown() override
    {
        for (const std::string& path : m_paths)
            unlink(path.c_str());
    }

    // Files saved by the running test. The framework makes a new fixture for each test, so the
    // list starts empty.
    std::vector<std::string> m_paths;
};

// These two become objects 1 and 2, so a newly added /Legal object must have a number above 2.
const char kCatalog[] = "<< /Type /Catalog /Pages 2 0 R >>";
const char kPages[] = "<< /Type /Pages /Kids [] /Count 0 >>";

TEST_F(LegalAttestationTest, NewAttestationOnly)
{
    const std::string original = BuildPdf({kCatalog, kPages});
    CTestEditSession session(original, "legal-new");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfLegalAttestation* pLegal = new CPdfLegalAttestation(session.Document());
    EXPECT_EQ(pLegal->Reload(), PDF_OK);
    // The number is 0 while /Legal has no object of its own, whether it is absent as here or
    // written directly into the catalog.
    EXPECT_EQ(pLegal->GetObjectNumber(), 0);
    EXPECT_EQ(pLegal->Analyze(), PDF_OK);
    EXPECT_FALSE(pLegal->IsModified());
    const std::vector<unsigned short> text = Utf16("Fonts are embedded.");
    EXPECT_EQ(pLegal->SetAttestation(Text(text)), PDF_OK);
    EXPECT_TRUE(pLegal->IsModified());
    EXPECT_EQ(pLegal->Serialize(), PDF_OK);
    EXPECT_FALSE(pLegal->IsModified());
    EXPECT_GT(pLegal->GetObjectNumber(), 2);
    // The same text again changes nothing.
    EXPECT_EQ(pLegal->SetAttestation(Text(text)), PDF_OK);
    EXPECT_FALSE(pLegal->IsModified());
    pLegal->Release();

    std::string path = SaveChecked(session);
    EXPECT_EQ(ReadWholeFile(path).compare(0, original.size(), original), 0) << "an incremental save keeps the file";
    // The "u:" is qpdf's mark for a text string. The exact match also shows that no zero counts or
    // false flag were written.
    EXPECT_EQ(QpdfLegal(path), "{\"/Attestation\": \"u:Fonts are embedded.\"}\n");
}

TEST_F(LegalAttestationTest, CountsAndFlagRoundTrip)
{
    // Mixes a usable count and a flag with a zero, a negative number, a string and a real, to show
    // what is read and what is written again.
    CTestEditSession session(
        BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Legal 3 0 R >>", kPages,
                  "<< /NonEmbeddedFonts 3 /OptionalContent true /JavaScriptActions 0 /URIActions -2 "
                  "/Annotations (x) /TrueTypeFonts 1.5 >>"}),
        "legal-counts");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfLegalAttestation* pLegal = new CPdfLegalAttestation(session.Document());
    ASSERT_EQ(pLegal->Reload(), PDF_OK);
    EXPECT_EQ(pLegal->GetObjectNumber(), 3);
    EXPECT_EQ(pLegal->GetCount(12), 3);
    // A negative count is handed out as it was read; it is dropped only on writing.
    EXPECT_EQ(pLegal->GetCount(2), -2);
    EXPECT_EQ(pLegal->GetCount(19), 0);
    EXPECT_EQ(pLegal->GetCount(9), 0);
    EXPECT_TRUE(pLegal->HasOptionalContent());
    EXPECT_EQ(pLegal->GetAttestation().Length(), 0u);
    ASSERT_EQ(pLegal->SetAttestation(Text(Utf16("Checked."))), PDF_OK);
    ASSERT_EQ(pLegal->Serialize(), PDF_OK);
    // The object is rewritten under its old number, so the catalog's reference 3 0 R stays valid.
    EXPECT_EQ(pLegal->GetObjectNumber(), 3);
    pLegal->Release();

    std::string path = SaveChecked(session);
    // Of the counts only the 3 survives. The zero, the -2, the string and the real are left out of
    // the rewritten dictionary.
    EXPECT_EQ(QpdfLegal(path), "{\"/Attestation\": \"u:Checked.\", \"/NonEmbeddedFonts\": 3, \"/OptionalContent\": true}\n");

    // Read back from the saved file; an emptied text is left out.
    CTestEditSession reread(ReadWholeFile(path), "legal-reread");
    ASSERT_EQ(reread.Open(), PDF_OK);
    pLegal = new CPdfLegalAttestation(reread.Document());
    ASSERT_EQ(pLegal->Reload(), PDF_OK);
    EXPECT_EQ(pLegal->GetCount(12), 3);
    EXPECT_TRUE(pLegal->HasOptionalContent());
    EXPECT_EQ(std::vector<unsigned short>(pLegal->GetAttestation().Data(),
                                          pLegal->GetAttestation().Data() + pLegal->GetAttestation().Length()),
              Utf16("Checked."));
    ASSERT_EQ(pLegal->SetAttestation(Text({})), PDF_OK);
    ASSERT_EQ(pLegal->Serialize(), PDF_OK);
    pLegal->Release();
    EXPECT_EQ(QpdfLegal(SaveChecked(reread)), "{\"/NonEmbeddedFonts\": 3, \"/OptionalContent\": true}\n");
}

// A /Legal written into the catalog itself becomes an object of its own.
TEST_F(LegalAttestationTest, DirectDictionaryBecomesAnObject)
{
    CTestEditSession session(
        BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Legal << /LaunchActions 2 /Attestation (old) >> >>", kPages}),
        "legal-direct");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfLegalAttestation* pLegal = new CPdfLegalAttestation(session.Document());
    ASSERT_EQ(pLegal->Reload(), PDF_OK);
    EXPECT_EQ(pLegal->GetObjectNumber(), 0);
    EXPECT_EQ(pLegal->GetCount(1), 2);
    // Not modified: nothing is written.
    EXPECT_EQ(pLegal->Serialize(), PDF_OK);
    const std::vector<unsigned short> text = {'n', 0x00FC, 0x3042};
    ASSERT_EQ(pLegal->SetAttestation(Text(text)), PDF_OK);
    ASSERT_EQ(pLegal->Serialize(), PDF_OK);
    EXPECT_GT(pLegal->GetObjectNumber(), 2);
    pLegal->Release();
    EXPECT_EQ(QpdfLegal(SaveChecked(session)), "{\"/Attestation\": \"u:n\\u00fc\\u3042\", \"/LaunchActions\": 2}\n");
}

}  // namespace
