/*
 * Checks that stream bytes survive reading and copying unchanged. One test compares the engine's
 * two ways of reading a stream, decrypted only and fully decoded, with what qpdf extracts from the
 * same object, for several encryptions. The other rewrites a file with a wrong and an indirect
 * stream length, then reopens the result and compares the streams with the source text. Both fetch
 * objects by number through a reader that is handed to LoadObject().
 */
#include "SaveTestSupport.h"

#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "AnyObjectReader.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// Stream data read in the decrypt-only mode is the data as stored, decrypted: what qpdf gives
// as raw stream data. The normal mode still decodes the filters.
TEST(SaveCopyTest, DecryptOnlyStreamDataIsTheStoredDataDecrypted)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("qpdf", "pdftotext");
    // The empty last entry is the unencrypted case, where the decrypt-only data must simply equal
    // the stored data.
    const char* const encryptions[] = {"--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "--encrypt user owner 128 --use-aes=y --",
                                       "--encrypt user owner 256 --", ""};
    for (const char* encryption : encryptions) {
        SCOPED_TRACE(encryption);
        std::string path = QpdfVariant(CorpusPdfPaths().at(2), std::string("--object-streams=disable ") + encryption);
        ASSERT_FALSE(path.empty());
        // Declared before the document that is given its address, so it is destroyed after it.
        CTestResourceManager resources;
        STestDocument d = OpenPdfPath(path, &resources);
        ASSERT_EQ(d.status, PDF_OK);
        if (d.document->RequiresPassword()) {
            ASSERT_EQ(d.document->SetPassword("user"), PDF_OK);
        }
        int nSize = 0;
        // /Size is one more than the highest object number, so the loop below stops before it.
        ASSERT_EQ(d.document->GetTrailer()->GetInteger("Size", &nSize), PDF_OK);
        unsigned nStreams = 0;
        for (int n = 1; n < nSize && nStreams < 6; ++n) {
            CAnyObjectReader decoded(d.document.get(), CAnyObjectReader::kKeep);
            // This first read also finds out whether the number is a stream at all; free numbers
            // and other objects are passed over and don't count toward the six.
            if (d.document->LoadObject(n, 0, &decoded) != PDF_OK || !decoded.IsStream())
                continue;
            SCOPED_TRACE(n);
            ++nStreams;
            CAnyObjectReader raw(d.document.get(), CAnyObjectReader::kKeep);
            // The mode has to be set before LoadObject(), which fills the reader.
            raw.SetDecryptOnly(true);
            ASSERT_EQ(d.document->LoadObject(n, 0, &raw), PDF_OK);
            std::string expected = RunCommand("qpdf --password=user --show-object=" + std::to_string(n) +
                                              " --raw-stream-data '" + path + "'");
            // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not the
            // binary data.
            EXPECT_TRUE(raw.Data() == expected) << raw.Data().size() << " bytes, qpdf " << expected.size();
            std::string filtered = RunCommand("qpdf --password=user --show-object=" + std::to_string(n) +
                                              " --filtered-stream-data '" + path + "' 2>/dev/null");
            // Nothing comes back when qpdf can't decode the filters, and then there is nothing to
            // compare with.
            if (!filtered.empty()) {
                EXPECT_TRUE(decoded.Data() == filtered);
            }
        }
        // Without this, a file in which no stream could be loaded would pass with nothing
        // compared.
        EXPECT_GT(nStreams, 0u);
        unlink(path.c_str());
    }
}

}  // namespace

namespace {

// A stream whose /Length is wrong is read again with the length found at "endstream"; its copy
// starts over at the same place, so the rewritten file holds it once and whole. An indirect
// /Length is written anew and its object dropped.
TEST(SaveCopyTest, StreamsWithWrongOrIndirectLengthsAreCopiedWhole)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf or pdftotext missing";
    // The text is 44 bytes long. Object 4 claims 5, so trusting it would cut the stream after "BT
    // /F"; object 5 takes its length from object 6, which holds the right 44.
    const std::string content = "BT /F1 24 Tf 72 700 Td (Length mended) Tj ET";
    std::string path = TempPath("lengths.pdf");
    WriteWholeFile(path, BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R] "
                                   "/Resources << /Font << /F1 7 0 R >> >> >>",
                                   "<< /Length 5 >>\nstream\n" + content + "\nendstream",
                                   "<< /Length 6 0 R >>\nstream\n" + content + "\nendstream",
                                   std::to_string(content.size()),
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    CTestEditSession session(STestEditFile{path});
    ASSERT_EQ(session.Status(), PDF_OK);
    ASSERT_EQ(RequestFullRewrite(session), PDF_OK);
    std::string out = TempPath("lengths-out.pdf");
    ASSERT_EQ(session.SaveTo(out), PDF_OK);
    std::string report;
    EXPECT_EQ(QpdfCheck(out, "", &report), 0) << report;
    // Both streams draw the same words, so this hit can't show that each was copied; the loop
    // below compares them one by one.
    EXPECT_NE(PdfText(out).find("Length mended"), std::string::npos);
    CTestResourceManager resources;
    STestDocument saved = OpenPdfPath(out, &resources);
    ASSERT_EQ(saved.status, PDF_OK);
    for (int n : {4, 5}) {
        CAnyObjectReader stream(saved.document.get(), CAnyObjectReader::kKeep);
        ASSERT_EQ(saved.document->LoadObject(n, 0, &stream), PDF_OK);
        EXPECT_EQ(stream.Data(), content);
    }
    CPdfIndirectObject length(saved.document.get());
    // Object 6 held only the length, which the rewritten stream now carries itself, so its number
    // must no longer resolve.
    EXPECT_EQ(saved.document->LoadObject(6, 0, &length), PDF_ERR_NOT_FOUND);
    unlink(path.c_str());
    unlink(out.c_str());
}

}  // namespace
