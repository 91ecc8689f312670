#include "SaveTestSupport.h"

#include "core/PdfErrors.h"
#include "filters/PdfSecurityHandler.h"
#include "ObjectHelpers.h"
#include "TestCorpus.h"
#include "TestDiskFile.h"
#include "TestFailingFile.h"
#include "TestPdfBuilder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

class SaveFailureTest : public CSaveTestBase {
protected:
    // A small document of several pages, as built and as qpdf writes it with object streams,
    // also encrypted (owner password "o").
    std::vector<std::string> Sources(bool bEncrypted = false)
    {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                                            "<< /Title (Failing saves) >>"};
        std::string built = Built(objects, "/Info 5 0 R");
        std::string objstm = Variant(built, "--object-streams=generate");
        EXPECT_FALSE(objstm.empty());
        if (!bEncrypted)
            return {built, objstm};
        std::string encrypted = Variant(built, "--object-streams=generate --encrypt u o 256 --");
        EXPECT_FALSE(encrypted.empty());
        return {built, objstm, encrypted};
    }
};

// Each write of a save fails in turn, from the first on, until the save gets through: every
// failed save reports an error, and the opened file is untouched.
TEST_F(SaveFailureTest, AFailureAtAnyWriteFailsTheSaveAndLeavesTheSourceIntact)
{
    for (const std::string& source : Sources(true)) {
        std::string original = ReadWholeFile(source);
        for (bool bFull : {false, true}) {
            SCOPED_TRACE(source + (bFull ? " full" : " incremental"));
            CTestEditSession session(STestEditFile{source, "o"});
            ASSERT_EQ(session.Status(), PDF_OK);
            ASSERT_EQ(EditFirstPage(*session.Document(), session.Update()), PDF_OK);
            if (bFull) {
                ASSERT_EQ(RequestFullRewrite(session), PDF_OK);
            }
            std::string out = Temp("failing-out.pdf");
            int status = PDF_ERR_WRITE;
            long nFailures = 0;
            for (long nAllowed = 0; status != PDF_OK && nAllowed < 100000; ++nAllowed) {
                unlink(out.c_str());
                CTestDiskFile* pDisk = nullptr;
                ASSERT_EQ(CTestDiskFile::Open(out.c_str(), "w+b", &pDisk), PDF_OK);
                CTestFailingFile* pTarget = new CTestFailingFile(pDisk, nAllowed, PDF_ERR_NO_SPACE);
                status = session.Update()->Save(pTarget, nullptr, nullptr);
                bool bFailed = pTarget->HasFailed();
                pTarget->Release();
                if (bFailed) {
                    ++nFailures;
                    ASSERT_EQ(status, PDF_ERR_NO_SPACE) << "after " << nAllowed << " writes";
                } else {
                    ASSERT_EQ(status, PDF_OK) << "after " << nAllowed << " writes";
                }
                ASSERT_TRUE(ReadWholeFile(source) == original);
            }
            ASSERT_EQ(status, PDF_OK);
            EXPECT_GT(nFailures, 2);
            EXPECT_EQ(QpdfCheck(out, "o"), 0);
            EXPECT_EQ(FirstPageContent(out, "o"), kEditText);
        }
    }
}

// After signing, the section is appended to the document's own file; a save that fails on the
// way gives the file back its old size and bytes.
TEST_F(SaveFailureTest, SaveForSigningAppendsASectionAndCutsAFailedOneOff)
{
    std::vector<std::string> sources = Sources();
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        std::string original = ReadWholeFile(source);
        std::string path = Temp("in-place.pdf");
        std::string cache = Temp("in-place-cache");
        WriteWholeFile(path, original);
        // Over xref streams the cut object fails to load; a classic section would copy the
        // cache bytes that the catalog's new version wrote over the cut.
        if (source != sources.front()) {
            CTestEditSession session(STestEditFile{path, "", cache, "r+b"});
            ASSERT_EQ(session.Status(), PDF_OK);
            // The page written first; a new object after it, whose bytes in the cache file are
            // then cut short behind the update's back, so that the save fails half-way.
            ASSERT_EQ(EditFirstPage(*session.Document(), session.Update()), PDF_OK);
            struct stat st = {};
            ASSERT_EQ(stat(cache.c_str(), &st), 0);
            ObjectPtr value(LoadValue("[(a new object that is lost) 1 2 3]"));
            uint32_t n = 0, g = 0;
            ASSERT_EQ(session.Update()->AddObject(value.get(), &n, &g, false), PDF_OK);
            ASSERT_EQ(truncate(cache.c_str(), st.st_size + 8), 0);
            EXPECT_NE(session.Update()->SaveForSigning(), PDF_OK);
            EXPECT_TRUE(ReadWholeFile(path) == original) << "the failed section must be cut off";
        }
        {
            unlink(cache.c_str());
            CTestEditSession session(STestEditFile{path, "", cache, "r+b"});
            ASSERT_EQ(session.Status(), PDF_OK);
            ASSERT_EQ(EditFirstPage(*session.Document(), session.Update()), PDF_OK);
            ASSERT_EQ(session.Update()->SaveForSigning(), PDF_OK);
        }
        std::string saved = ReadWholeFile(path);
        ASSERT_GT(saved.size(), original.size());
        EXPECT_TRUE(saved.compare(0, original.size(), original) == 0);
        std::string report;
        EXPECT_EQ(QpdfCheck(path, "", &report), 0) << report;
        EXPECT_EQ(FirstPageContent(path), kEditText);
    }
}

// A security handler for saving is never stored in the cache file: after reopening, the save
// is refused until one is given again, instead of going out in the clear.
TEST_F(SaveFailureTest, SecurityHandlerLostOnReopeningRefusesTheSaveUntilGivenAgain)
{
    std::string source = Sources().front();
    std::string cache = Temp("reopen-cache");
    {
        CTestEditSession session(STestEditFile{source, "", cache});
        ASSERT_EQ(session.Status(), PDF_OK);
        ASSERT_EQ(RequestEncryptedRewrite(session, "u", "o", PDF_CRYPT_AESV3, 256), PDF_OK);
        ASSERT_EQ(session.Update()->PushState(), PDF_OK);
    }
    CTestEditSession session(STestEditFile{source, "", cache});
    ASSERT_EQ(session.Status(), PDF_OK);
    ASSERT_TRUE(session.Update()->IsOutputSecurityLost());
    std::string out = Temp("reopened.pdf");
    EXPECT_EQ(session.SaveTo(out), PDF_ERR_ACCESS_DENIED);
    ASSERT_EQ(RequestEncryptedRewrite(session, "u", "o", PDF_CRYPT_AESV3, 256), PDF_OK);
    ASSERT_EQ(session.SaveTo(out), PDF_OK);
    EXPECT_EQ(QpdfCheck(out, "u"), 0);
    int nExit = -1;
    RunCommand("qpdf --requires-password '" + out + "'", &nExit);
    EXPECT_EQ(nExit, 0);
}

}  // namespace
