// A CID's advance in its face, before /W or /DW replace it: what generated text is measured
// with while its font has no widths yet.
#include "SfntTestFiles.h"

#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "fonts/PdfCIDFont.h"
#include "fonts/PdfType0Font.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

// Prints the advance of the glyph for a character code as a fraction of the em, straight from the
// font's own tables, so the expected value does not come from the library under test.
const char kAdvanceScript[] = R"(import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
glyph = font.getBestCmap()[int(sys.argv[2])]
print(font['hmtx'][glyph][0] / font['head'].unitsPerEm)
)";

// The face's advance and the /W entry for the same CID differ on purpose, so a mix-up of the two
// shows at once.
TEST(CIDFaceAdvanceTest, FaceAdvanceIgnoresWidthsAndFollowsTheTextState)
{
    std::string serif = SystemFontPath("dejavu/DejaVuSerif.ttf");
    if (serif.empty())
        GTEST_SKIP() << "fonts-dejavu is not installed";
    if (!FontToolsAvailable())
        GTEST_SKIP() << "fontTools is not available";
    int nExit = -1;
    // The character code 87 is W. The font uses the Identity ordering, and CID 87 is expected to
    // reach that same glyph in the substitute face.
    float fExpected = strtof(RunFontTools(kAdvanceScript, {serif, "87"}, &nExit).c_str(), nullptr);
    ASSERT_EQ(nExit, 0);

    CTestResourceManager resources;
    // Adobe-Identity fonts are measured with the name's embedding candidates first.
    resources.SetFontCandidates("Helv", {serif});
    STestDocument document = OpenPdfBytes(
        BuildPdf({"<< /Type /Catalog >>",
                  "<< /Type /Font /Subtype /Type0 /BaseFont /Helv /Encoding /Identity-H /DescendantFonts [3 0 R] >>",
                  "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helv /QuiverdocsSkipNewlines true "
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W [87 [2000]] >>"}),
        &resources);
    ASSERT_EQ(document.status, PDF_OK);
    CPdfIndirectObject object(document.document.get());
    ASSERT_EQ(document.document->LoadObject(2, 0, &object), PDF_OK);
    CPdfFont* pFont = nullptr;
    ASSERT_EQ(CreateFontFromDictionary(document.document.get(), nullptr,
                                       static_cast<CPdfDictionary*>(object.GetObject()), &pFont),
              PDF_OK);
    CPdfCIDFont* pCID = static_cast<CPdfType0Font*>(pFont)->GetDescendant();
    // Makes sure the candidate font was really chosen; with another face the expected advance
    // would mean nothing.
    EXPECT_STREQ(pCID->GetFace(0).face->family_name, "DejaVu Serif");

    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(CPdfMatrix{1, 0, 0, 1, 0, 0}), PDF_OK);
    // The advance is expected to be the em fraction times size times scaling: once the fraction,
    // then 12 times and 6 times it.
    struct {
        float size;
        float scaling;
    } states[] = {{1, 1}, {12, 1}, {12, 0.5f}};
    for (const auto& s : states) {
        device.m_pState->m_fFontSize = s.size;
        device.m_pState->m_fHorizontalScaling = s.scaling;
        // The negative start values reveal a call that reports success without setting its result.
        float fAdvance = -1, fWidth = -1, fY = 0;
        ASSERT_EQ(pCID->GetFaceAdvance(87, &device, &fAdvance), PDF_OK);
        EXPECT_NEAR(fAdvance, fExpected * s.size * s.scaling, 1e-4) << s.size << " " << s.scaling;
        // Drawing still advances by /W.
        ASSERT_EQ(pCID->DrawCID(87, nullptr, &fWidth, &fY), PDF_OK);
        EXPECT_FLOAT_EQ(fWidth, 2.0f);
        // Newlines the font skips have no advance.
        ASSERT_EQ(pCID->GetFaceAdvance(10, &device, &fAdvance), PDF_OK);
        EXPECT_EQ(fAdvance, 0.0f);
    }
    pFont->Release();
}

} // namespace
