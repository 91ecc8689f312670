/*
 * Checks how an annotation takes outside page content as its appearance: the matrix that fits the
 * content's root box into /Rect, the pixels and content stream made with that matrix, and the
 * paths of line endings. SFitted builds the setup, an annotation read from a one-page document and
 * a content page holding one path. A test attaches that page with SetAppearanceContent, then asks
 * for the matrix, draws or writes. The creator scope has to stand before SFitted, whose
 * constructor creates the annotation.
 */
#include "AnnotationTestSupport.h"
#include "ContentTestSupport.h"
#include "TestContent.h"
#include "TestPdfBuilder.h"

#include "annotations/PdfAppearanceStream.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CContentAnnotation : public CPdfAnnotation {
public:
    using CPdfAnnotation::CPdfAnnotation;
};

// An annotation on rect over a document of one page, its appearance content a root of the given
// box on a content page turned by nContentRotation.
struct SFitted {
    SFitted(const std::string& rect, int flags, float cx1, float cy1, float cx2, float cy2, int nContentRotation = 0)
        : doc(OpenPdfBytes(OnePagePdf("/MediaBox [0 0 400 400]",
                                      {"<< /Subtype /Square /Rect " + rect + " /F " + std::to_string(flags) + " >>"})))
    {
        CPdfAnnotation* p = nullptr;
        // Object 4 is the annotation: objects passed to OnePagePdf are numbered on from the page,
        // which is object 3.
        EXPECT_EQ(CPdfAnnotation::CreateFromObject(doc.document.get(), 4, 0, &p), PDF_OK);
        annotation.reset(p);
        page->SetRotation(nContentRotation);
        EXPECT_EQ(page->SetContent(path.get()), PDF_OK);
        EXPECT_EQ(path->SetBoundingBox({cx1, cy1}, {cx2, cy2}), PDF_OK);
    }
    // Members are destroyed in reverse order, so the annotation goes before the document it was
    // created from.
    STestDocument doc;
    AnnotationPtr annotation;
    CRef<CPdfContentPage> page{NewPage(0, 0, 400, 400)};
    CRef<CPdfContentPath> path{NewPath()};
};

void ExpectMatrix(const CPdfMatrix& m, const CPdfMatrix& e, const std::string& what)
{
    EXPECT_NEAR(m.a, e.a, 1e-5) << what;
    EXPECT_NEAR(m.b, e.b, 1e-5) << what;
    EXPECT_NEAR(m.c, e.c, 1e-5) << what;
    EXPECT_NEAR(m.d, e.d, 1e-5) << what;
    // The offsets run up to 100 here, so they get ten times the rounding room of the scale
    // entries.
    EXPECT_NEAR(m.e, e.e, 1e-4) << what;
    EXPECT_NEAR(m.f, e.f, 1e-4) << what;
}

}  // namespace

TEST(AnnotationContentTest, FitModesPlaceTheContentInTheRectangle)
{
    CCreatorScope scope(PDF_ANNOT_SQUARE, [](int nType, CPdfDocument* pDocument, int nNumber,
                                             int nGeneration) -> CPdfAnnotation* {
        return new CContentAnnotation(nType, pDocument, nNumber, nGeneration);
    });
    struct SCase {
        int fit;
        // The content is turned by this less storedRotation, so 450 against 360 gives the same
        // quarter turn as 90 against 0.
        int contentRotation;
        int storedRotation;
        int flags;
        int pageRotation;
        // Maps the 200 by 100 box into the 100 by 100 rectangle. Fit 0 stretches each axis by
        // itself, 100/200 = 0.5 and 100/100 = 1, and fit 7 acts like it. Fits 1 to 3 use 0.5 for
        // both, which leaves 50 of the height over and shifts the content up by 0, 25 or 50. With
        // the quarter turn {0, -0.5, 1, 0, 0, 100}, corner (200, 100) lands on (100, 0).
        CPdfMatrix expected;
    };
    // A box twice as wide as high into a square.
    const std::vector<SCase> cases = {
        {0, 0, 0, 0, 0, {0.5f, 0, 0, 1, 0, 0}},
        {1, 0, 0, 0, 0, {0.5f, 0, 0, 0.5f, 0, 0}},
        {2, 0, 0, 0, 0, {0.5f, 0, 0, 0.5f, 0, 25}},
        {3, 0, 0, 0, 0, {0.5f, 0, 0, 0.5f, 0, 50}},
        {7, 0, 0, 0, 0, {0.5f, 0, 0, 1, 0, 0}},
        // Drawn on a page turned a quarter further than the annotation's.
        {0, 90, 0, 0, 0, {0, -0.5f, 1, 0, 0, 100}},
        {0, 450, 360, 0, 0, {0, -0.5f, 1, 0, 0, 100}},
        // NoRotate turns it back for the page it is shown on.
        {0, 90, 0, 0x10, 90, {0.5f, 0, 0, 1, 0, 0}},
        {0, 0, 0, 0x10, 90, {0, 0.5f, -1, 0, 100, 0}},
    };
    for (const SCase& c : cases) {
        const std::string what = std::to_string(c.fit) + " " + std::to_string(c.contentRotation) + " " +
                                 std::to_string(c.flags) + " " + std::to_string(c.pageRotation);
        SFitted f("[0 0 100 100]", c.flags, 0, 0, 200, 100, c.contentRotation);
        ASSERT_TRUE(f.annotation->UsesOriginalAppearance() == false);
        EXPECT_EQ(f.annotation->SetAppearanceContent(f.page.get(), c.storedRotation, c.fit), PDF_OK);
        EXPECT_TRUE(f.annotation->IsModified());
        CPdfMatrix m = {1, 0, 0, 1, 0, 0};
        ASSERT_TRUE(f.annotation->GetAppearanceContentMatrix(c.pageRotation, &m)) << what;
        ExpectMatrix(m, c.expected, what);
    }
    // A root box without area cannot be fitted: nothing is drawn or written.
    SFitted empty("[0 0 100 100]", 0, 10, 10, 10, 50);
    // Attaching succeeds even so: the missing width, from 10 to 10, shows only once the matrix is
    // asked for, and writing then returns PDF_OK with no form begun.
    EXPECT_EQ(empty.annotation->SetAppearanceContent(empty.page.get(), 0, 2), PDF_OK);
    CPdfMatrix m = {1, 0, 0, 1, 0, 0};
    EXPECT_FALSE(empty.annotation->GetAppearanceContentMatrix(0, &m));
    CPdfAppearanceStream stream;
    EXPECT_EQ(empty.annotation->WriteAppearanceContent(&stream, 0), PDF_OK);
    EXPECT_EQ(stream.GetFormDictionary(), nullptr);
    EXPECT_EQ(stream.GetContent().Length(), 0u);
    // Removing it gives the stored appearance back once saved or reloaded.
    EXPECT_EQ(empty.annotation->SetAppearanceContent(nullptr, 0, 0), PDF_OK);
    EXPECT_EQ(empty.annotation->GetAppearanceContent(), nullptr);
}

TEST(AnnotationContentTest, ContentDrawsAndWritesInThePlacedFrame)
{
    CCreatorScope scope(PDF_ANNOT_SQUARE, [](int nType, CPdfDocument* pDocument, int nNumber,
                                             int nGeneration) -> CPdfAnnotation* {
        return new CContentAnnotation(nType, pDocument, nNumber, nGeneration);
    });
    SFitted f("[0 0 100 100]", 0, 0, 0, 200, 100);
    f.path->SetLineWidth(20);
    f.path->SetStrokeColorRGB(0xFF0000);
    ASSERT_EQ(f.path->MoveTo({0, 50}), PDF_OK);
    ASSERT_EQ(f.path->AddPoint({200, 50}), PDF_OK);
    // Set again after the points, so the fit works from 200 by 100 whatever the line did to the
    // box.
    ASSERT_EQ(f.path->SetBoundingBox({0, 0}, {200, 100}), PDF_OK);
    ASSERT_EQ(f.annotation->SetAppearanceContent(f.page.get(), 0, 2), PDF_OK);

    std::vector<uint32_t> pixels(100 * 100, 0);
    CPdfBitmap bitmap = {pixels.data(), 100, 100};
    CPdfRasterDevice device(&bitmap, nullptr);
    // Flips y because bitmap rows run downwards: page y = 90 falls on row 10.
    ASSERT_EQ(device.Begin({1, 0, 0, -1, 0, 100}), PDF_OK);
    const CPdfMatrix before = device.m_pState->m_CTM;
    ASSERT_EQ(f.annotation->DrawAppearanceContent(&device, 0), PDF_OK);
    ExpectMatrix(device.m_pState->m_CTM, before, "restored");
    // Centred vertically: the stroke (width 20 scaled by a half) runs along y = 50.
    EXPECT_EQ(pixels[50 * 100 + 50] & 0xFFFFFF, 0xFF0000u);
    // The stroke covers y = 45 to 55, so rows 10 and 90 keep the 0 the buffer was filled with.
    EXPECT_EQ(pixels[10 * 100 + 50], 0u);
    EXPECT_EQ(pixels[90 * 100 + 50], 0u);

    CPdfAppearanceStream stream;
    ASSERT_EQ(f.annotation->WriteAppearanceContent(&stream, 0), PDF_OK);
    ASSERT_NE(stream.GetFormDictionary(), nullptr);
    const std::string content(stream.GetContent().Data(), stream.GetContent().Length());
    // rfind from position 0 matches only at the start, so the matrix must come before any other
    // operator.
    EXPECT_EQ(content.rfind("0.500000 0.000000 0.000000 0.500000 0.000000 25.000000 cm\n", 0), 0u) << content;
    EXPECT_NE(content.find("RG"), std::string::npos) << content;
}

TEST(AnnotationContentTest, LineEndingsWriteTheirPaths)
{
    // Expected text for size 2. The square, circle, diamond and triangle (1, 2, 3 and 5) span 4
    // along x and 2 to each side of the axis. The circle is centred on (2, 0), with control points
    // half a radius from the ends of each curve. Codes 0, 6 and -1 leave only the starting move.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "0.000 0.000 m\n"},
        {1, "0.000 0.000 m\n0.000 2.000 l\n4.000 2.000 l\n4.000 -2.000 l\n0.000 -2.000 l\nh\n"},
        {2, "0.000 0.000 m\n0.000 1.000 1.000 2.000 2.000 2.000 c\n3.000 2.000 4.000 1.000 4.000 0.000 c\n"
            "4.000 -1.000 3.000 -2.000 2.000 -2.000 c\n1.000 -2.000 0.000 -1.000 0.000 0.000 c\nh\n"},
        {3, "0.000 0.000 m\n2.000 2.000 l\n4.000 0.000 l\n2.000 -2.000 l\nh\n"},
        {4, "2.000 0.000 m\n0.000 2.000 l\n1.600 2.000 l\n3.600 0.000 l\n1.600 -2.000 l\n0.000 -2.000 l\n"
            "0.000 -2.000 m\nh\n"},
        {5, "0.000 0.000 m\n0.000 2.000 l\n4.000 0.000 l\n0.000 -2.000 l\nh\n"},
        {6, "0.000 0.000 m\n"},
        {-1, "0.000 0.000 m\n"},
    };
    for (const auto& c : cases) {
        CPdfAppearanceStream stream;
        ASSERT_EQ(stream.Begin({0, 0}, {10, 10}, {1, 0, 0, 1, 0, 0}, nullptr), PDF_OK);
        EXPECT_EQ(CPdfAnnotation::WriteLineEndingPath(&stream, c.first, 2), PDF_OK) << c.first;
        EXPECT_EQ(std::string(stream.GetContent().Data(), stream.GetContent().Length()), c.second) << c.first;
        EXPECT_EQ(stream.TakeStatus(), PDF_OK);
    }
}
