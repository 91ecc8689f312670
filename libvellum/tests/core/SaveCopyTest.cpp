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
    if (!ToolsAvailable() || CorpusPdfPaths().empty())
        GTEST_SKIP() << "qpdf or corpus missing";
    const char* const encryptions[] = {"--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "--encrypt user owner 128 --use-aes=y --",
                                       "--encrypt user owner 256 --", ""};
    for (const char* encryption : encryptions) {
        SCOPED_TRACE(encryption);
        std::string path = QpdfVariant(CorpusPdfPaths().at(2), std::string("--object-streams=disable ") + encryption);
        ASSERT_FALSE(path.empty());
        CTestResourceManager resources;
        STestDocument d = OpenPdfPath(path, &resources);
        ASSERT_EQ(d.status, PDF_OK);
        if (d.document->RequiresPassword()) {
            ASSERT_EQ(d.document->SetPassword("user"), PDF_OK);
        }
        int nSize = 0;
        ASSERT_EQ(d.document->GetTrailer()->GetInteger("Size", &nSize), PDF_OK);
        unsigned nStreams = 0;
        for (int n = 1; n < nSize && nStreams < 6; ++n) {
            CAnyObjectReader decoded(d.document.get(), CAnyObjectReader::kKeep);
            if (d.document->LoadObject(n, 0, &decoded) != PDF_OK || !decoded.IsStream())
                continue;
            SCOPED_TRACE(n);
            ++nStreams;
            CAnyObjectReader raw(d.document.get(), CAnyObjectReader::kKeep);
            raw.SetDecryptOnly(true);
            ASSERT_EQ(d.document->LoadObject(n, 0, &raw), PDF_OK);
            std::string expected = RunCommand("qpdf --password=user --show-object=" + std::to_string(n) +
                                              " --raw-stream-data '" + path + "'");
            EXPECT_TRUE(raw.Data() == expected) << raw.Data().size() << " bytes, qpdf " << expected.size();
            std::string filtered = RunCommand("qpdf --password=user --show-object=" + std::to_string(n) +
                                              " --filtered-stream-data '" + path + "' 2>/dev/null");
            if (!filtered.empty()) {
                EXPECT_TRUE(decoded.Data() == filtered);
            }
        }
        EXPECT_GT(nStreams, 0u);
        unlink(path.c_str());
    }
}

}  // namespace
