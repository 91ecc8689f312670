/*
 * Builds encrypted sources with qpdf, edits and saves them through an edit session, and reads the
 * results back with qpdf, pdftotext and the engine. One test asks for new encryption before
 * saving, so old passwords must stop working. The other asks for nothing and expects the source's
 * passwords to remain valid, whether the save appends or rewrites. In both, the edit comes before
 * the save, and its text is what the readers look for afterwards.
 */
#include "SaveTestSupport.h"

#include "core/PdfErrors.h"
#include "filters/PdfSecurityHandler.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

class SaveEncryptionTest : public CSaveTestBase {};

// Each row is a label and the qpdf options that make the source. The passwords are "user" and
// "owner" throughout, and the tests rely on both. The closing "--" ends the group of options that
// "--encrypt" opens.
const char* const kSourceEncryptions[][2] = {
    {"rc4 classic", "--allow-weak-crypto --object-streams=disable --encrypt user owner 128 --use-aes=n --"},
    {"aes128 objstm", "--object-streams=generate --encrypt user owner 128 --use-aes=y --"},
    {"aes256 objstm", "--object-streams=generate --encrypt user owner 256 --"},
};

// An encrypted document opened with its owner password and rewritten with new standard
// encryption opens with the new passwords in qpdf, pdftotext and the engine.
TEST_F(SaveEncryptionTest, FullRewriteWithNewStandardEncryptionOpensWithItsPasswords)
{
    SKIP_WITHOUT_CORPUS();
    struct Method {
        const char* name;
        int nMethod;
        int nBits;
    };
    const Method methods[] = {{"aes128", PDF_CRYPT_AESV2, 128}, {"aes256", PDF_CRYPT_AESV3, 256}};
    for (const auto& source : kSourceEncryptions) {
        std::string path = Variant(CorpusPdfPaths().at(3), source[1]);
        ASSERT_FALSE(path.empty());
        for (const Method& method : methods) {
            SCOPED_TRACE(std::string(source[0]) + " -> " + method.name);
            CTestEditSession session(STestEditFile{path, "owner"});
            ASSERT_EQ(session.Status(), PDF_OK);
            ASSERT_EQ(EditFirstPage(*session.Document(), session.Update()), PDF_OK);
            ASSERT_EQ(RequestEncryptedRewrite(session, "new user", "new owner", method.nMethod, method.nBits), PDF_OK);
            std::string out = Temp("encrypted.pdf");
            ASSERT_EQ(session.SaveTo(out), PDF_OK);

            int nExit = -1;
            // qpdf exits with 0 here only if the file needs a password other than the empty one;
            // an unencrypted file gives 2. Starting nExit at -1 keeps an unset result from
            // passing.
            RunCommand("qpdf --requires-password '" + out + "'", &nExit);
            EXPECT_EQ(nExit, 0) << "the rewritten file must need a password";
            for (const char* password : {"new user", "new owner"}) {
                std::string report;
                EXPECT_EQ(QpdfCheck(out, password, &report), 0) << password << "\n" << report;
            }
            // Exit status 2 is qpdf's error status, which a wrong password produces.
            EXPECT_EQ(QpdfCheck(out, "user"), 2) << "the old password must not open it";
            EXPECT_NE(PdfText(out, "new user").find("V6 edit"), std::string::npos);
            EXPECT_EQ(FirstPageContent(out, "new user"), kEditText);
        }
    }
}

// Incremental saves of an encrypted document keep its encryption; so does the full rewrite of
// one that had to be repaired when it was opened, with its own handler and /Encrypt again.
TEST_F(SaveEncryptionTest, EncryptedDocumentsStayEncryptedWithTheirOwnHandler)
{
    SKIP_WITHOUT_CORPUS();
    for (const auto& source : kSourceEncryptions) {
        std::string intact = Variant(CorpusPdfPaths().at(3), source[1]);
        ASSERT_FALSE(intact.empty());
        // The damaged copy is made from the same encryption without object streams.
        std::string options = source[1];
        // The searched text is 25 characters long, the length that the replacement below removes.
        // The rc4 row already disables object streams, so its options stay as they are.
        size_t nStreams = options.find("--object-streams=generate");
        if (nStreams != std::string::npos)
            options.replace(nStreams, 25, "--object-streams=disable");
        std::string classic = Variant(CorpusPdfPaths().at(3), options);
        ASSERT_FALSE(classic.empty());
        std::string bytes = ReadWholeFile(classic);
        // Every offset is wrong by the inserted comment: opening repairs the document.
        std::string damaged = Temp("damaged.pdf");
        // The first 9 bytes are the header line, which stays in front. The comment adds 25 bytes,
        // so an object recorded at offset 15 now starts at 40.
        WriteWholeFile(damaged, bytes.substr(0, 9) + "%shifted by this comment\n" + bytes.substr(9));
        for (const std::string& path : {intact, damaged}) {
            bool bRepaired = path == damaged;
            SCOPED_TRACE(std::string(source[0]) + (bRepaired ? " repaired" : " intact"));
            CTestEditSession session(STestEditFile{path, "owner"});
            ASSERT_EQ(session.Status(), PDF_OK);
            ASSERT_EQ(session.Document()->IsRepaired(), bRepaired);
            ASSERT_EQ(EditFirstPage(*session.Document(), session.Update()), PDF_OK);
            std::string out = Temp("same-encryption.pdf");
            ASSERT_EQ(session.SaveTo(out), PDF_OK);
            int nExit = -1;
            RunCommand("qpdf --requires-password '" + out + "'", &nExit);
            EXPECT_EQ(nExit, 0) << "the saved file must still need a password";
            std::string report;
            // An incremental save keeps the source's bytes, and with them whatever qpdf reports
            // about the source, so its exit status is compared with that of the intact file. A
            // repaired document is written anew and must check with 0.
            EXPECT_EQ(QpdfCheck(out, "user", &report), bRepaired ? 0 : QpdfCheck(intact, "user")) << report;
            EXPECT_EQ(QpdfCheck(out, "owner"), bRepaired ? 0 : QpdfCheck(intact, "owner"));
            EXPECT_NE(PdfText(out, "user").find("V6 edit"), std::string::npos);
            EXPECT_EQ(FirstPageContent(out, "user"), kEditText);
            if (bRepaired) {
                // An incremental save would have carried the inserted comment along, so its
                // absence shows a full rewrite.
                EXPECT_EQ(ReadWholeFile(out).find("%shifted"), std::string::npos) << "not rewritten";
            }
        }
    }
}

}  // namespace
