// Sections appended to bytes that are already there: in place after signing, and after bytes
// that precede a file's header.

#include "SaveTestSupport.h"

#include "core/PdfErrors.h"
#include "ObjectHelpers.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

class SaveAppendTest : public CSaveTestBase {
protected:
    // A document of two pages with a classic table, and as qpdf writes it with object streams.
    std::vector<std::string> Sources()
    {
        std::string built = Built({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
        std::string objstm = Variant(built, "--object-streams=generate");
        EXPECT_FALSE(objstm.empty());
        return {built, objstm};
    }
};

// The object numbers qpdf finds in a file.
std::vector<unsigned> ObjectNumbers(const std::string& path)
{
    std::string xref = RunCommand("qpdf --show-xref '" + path + "' 2>/dev/null");
    std::vector<unsigned> numbers;
    std::regex line("(^|\n)([0-9]+)/[0-9]+: ");
    for (std::sregex_iterator it(xref.begin(), xref.end(), line), end; it != end; ++it)
        numbers.push_back(static_cast<unsigned>(std::stoul((*it)[2])));
    return numbers;
}

std::string QpdfObject(const std::string& path, unsigned nNumber, int* pExit)
{
    return RunCommand("qpdf --show-object=" + std::to_string(nNumber) + " '" + path + "' 2>&1", pExit);
}

// The object stream and the cross-reference stream of a section appended in place take
// numbers of their own: an object added after it, in the same session, after an undo to the
// state before the edit or after a reopen, must neither shadow them nor be shadowed.
TEST_F(SaveAppendTest, NumbersOfASectionAppendedInPlaceAreNeverHandedOutAgain)
{
    const std::string source = Sources().back();
    enum { kSameSession, kAfterUndo, kAfterReopen };
    for (int nCase : {kSameSession, kAfterUndo, kAfterReopen}) {
        SCOPED_TRACE(nCase);
        std::string path = Temp("signed.pdf");
        std::string cache = Temp("signed-cache");
        std::string out = Temp("after-signing.pdf");
        WriteWholeFile(path, ReadWholeFile(source));
        unlink(cache.c_str());
        std::unique_ptr<CTestEditSession> session(new CTestEditSession(STestEditFile{path, "", cache, "r+b"}));
        ASSERT_EQ(session->Status(), PDF_OK);
        ASSERT_EQ(EditFirstPage(*session->Document(), session->Update()), PDF_OK);
        ASSERT_EQ(session->Update()->PushState(), PDF_OK);
        ASSERT_EQ(session->Update()->SaveForSigning(), PDF_OK);
        if (nCase == kAfterUndo) {
            ASSERT_EQ(session->Update()->Undo(), PDF_OK);
        }
        if (nCase == kAfterReopen) {
            session.reset();
            session.reset(new CTestEditSession(STestEditFile{path, "", cache, "r+b"}));
            ASSERT_EQ(session->Status(), PDF_OK);
        }
        ObjectPtr value(LoadValue("[(added after signing)]"));
        uint32_t n = 0, g = 0;
        ASSERT_EQ(session->Update()->AddObject(value.get(), &n, &g, false), PDF_OK);
        ASSERT_EQ(session->SaveTo(out), PDF_OK);
        session.reset();

        // The next save keeps the appended section and builds on it.
        std::string signedBytes = ReadWholeFile(path);
        EXPECT_EQ(ReadWholeFile(out).compare(0, signedBytes.size(), signedBytes), 0);
        std::string report;
        EXPECT_EQ(QpdfCheck(out, "", &report), 0) << report;
        int nExit = -1;
        EXPECT_NE(QpdfObject(out, n, &nExit).find("(added after signing)"), std::string::npos);
        EXPECT_EQ(nExit, 0);
        // Every object of the signed file, the section's object stream among them, reads the
        // same in the file saved after it.
        std::vector<unsigned> numbers = ObjectNumbers(path);
        ASSERT_FALSE(numbers.empty());
        for (unsigned nNumber : numbers) {
            SCOPED_TRACE(nNumber);
            EXPECT_NE(nNumber, n);
            int nSigned = -1;
            std::string signedObject = QpdfObject(path, nNumber, &nSigned);
            EXPECT_EQ(QpdfObject(out, nNumber, &nExit), signedObject);
            EXPECT_EQ(nExit, nSigned);
        }
        EXPECT_EQ(FirstPageContent(out), kEditText);
    }
}

// Bytes before "%PDF-": every offset of the file counts from the header, those of a section a
// save appends too; a full rewrite starts a new file with the header.
TEST_F(SaveAppendTest, OffsetsCountFromTheHeaderWhenBytesPrecedeIt)
{
    const std::string junk = "junk before the header\r\n";
    enum { kIncremental, kFullRewrite, kInPlace };
    for (const std::string& source : Sources()) {
        std::string prefixed = junk + ReadWholeFile(source);
        for (int nKind : {kIncremental, kFullRewrite, kInPlace}) {
            SCOPED_TRACE(source + " kind " + std::to_string(nKind));
            std::string path = Temp("junk.pdf");
            std::string out = nKind == kInPlace ? path : Temp("junk-saved.pdf");
            WriteWholeFile(path, prefixed);
            {
                CTestEditSession session(STestEditFile{path, "", "", nKind == kInPlace ? "r+b" : "rb"});
                ASSERT_EQ(session.Status(), PDF_OK);
                ASSERT_EQ(EditFirstPage(*session.Document(), session.Update()), PDF_OK);
                if (nKind == kFullRewrite) {
                    ASSERT_EQ(RequestFullRewrite(session), PDF_OK);
                }
                ASSERT_EQ(nKind == kInPlace ? session.Update()->SaveForSigning() : session.SaveTo(out), PDF_OK);
            }
            std::string saved = ReadWholeFile(out);
            if (nKind == kFullRewrite)
                EXPECT_EQ(saved.compare(0, 5, "%PDF-"), 0);
            else
                EXPECT_EQ(saved.compare(0, prefixed.size(), prefixed), 0);
            std::string report;
            EXPECT_EQ(QpdfCheck(out, "", &report), 0) << report;
            EXPECT_EQ(FirstPageContent(out), kEditText);
            EXPECT_NE(PdfText(out).find("V6 edit"), std::string::npos);
        }
    }
}

}  // namespace
