/*
 * Checks stamp annotations: how /Name is read and written back, and which appearance a stamp draws
 * and saves. A stamp keeps its stored /AP until SetAppearanceContent gives it a content page; from
 * then on that page is what DrawAppearance paints and Serialize stores as the form. The drawing
 * tests render the annotation alone on a raster device, count red pixels, then save the document
 * and compare the picture with those of external renderers. Those comparisons come last, so the
 * checks on our own output also run where the tools are missing.
 */
#include "AnnotationTestSupport.h"
#include "ContentTestSupport.h"
#include "RasterScript.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPeerRender.h"

#include "annotations/PdfStampAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

// The cast is unchecked, so the annotation must have been loaded from /Subtype /Stamp.
CPdfStampAnnotation* Stamp(const AnnotationPtr& a)
{
    return static_cast<CPdfStampAnnotation*>(a.get());
}

// Each unit is cut down to one byte, which loses nothing for the ASCII names compared here but
// would garble other text.
std::string StampName(const AnnotationPtr& a)
{
    const CPdfStringBuffer& name = Stamp(a)->GetStampName();
    std::string s;
    for (unsigned i = 0; i < name.Length(); ++i)
        s += static_cast<char>(name[i]);
    return s;
}

// Red pixels of the page drawn by the annotation alone.
int RedPixels(const SRgbImage& image)
{
    // The limits admit nearly pure red only. An edge pixel half covered on white is about (255,
    // 128, 128) and is not counted, so counts can fall a little short of the exact area.
    int red = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            red += p[0] > 200 && p[1] < 60 && p[2] < 60;
        }
    return red;
}

}  // namespace

// /Name as a name stays a name, as a string a string, until SetStampName gives it a text.
TEST(StampAnnotationTest, StampNamesKeepTheirForm)
{
    struct SCase {
        std::string entries;
        std::string loaded;
        // Empty means that the row does not call SetStampName at all.
        std::u16string set;
        std::string saved;
    };
    // A /Name that is neither a name nor a string loads as empty text, yet the 5 is still there
    // after saving. Setting a text turns a name into a string. U+6279 does not fit a single-byte
    // string, so it is written as UTF-16 in big-endian order behind the mark FE FF: six bytes with
    // the parentheses.
    const std::vector<SCase> cases = {
        {"/Name /Draft", "Draft", u"", "/Draft"},
        {"/Name (Draft)", "Draft", u"", "(Draft)"},
        {"/Name 5", "", u"", "5"},
        {"", "", u"", "absent"},
        {"/Name /Draft", "Draft", u"Approved", "(Approved)"},
        {"/Name (Draft)", "Draft", u"\u6279", std::string("(\xFE\xFF\x62\x79)", 6)},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Stamp /Rect [10 10 60 40] " + c.entries + " >>", "stamp-name");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.entries;
        EXPECT_EQ(StampName(a), c.loaded) << c.entries;
        if (!c.set.empty()) {
            ASSERT_EQ(Stamp(a)->SetStampName(Units(c.set), static_cast<unsigned>(c.set.size())), PDF_OK);
            EXPECT_TRUE(a->IsModified());
        } else {
            // Marks the stamp as changed without touching any entry, so that Serialize is tested
            // on the name as it was loaded.
            a->SetModified(true);
        }
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.entries;
        EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(4)->Find("Name")), c.saved) << c.entries;
    }
    // The same text again is still an edit.
    SEdited edited("<< /Subtype /Stamp /Rect [10 10 60 40] /Name (Draft) >>", "stamp-same");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    // The length is the number of UTF-16 units, here 5, without a terminator.
    ASSERT_EQ(Stamp(a)->SetStampName(Units(u"Draft"), 5), PDF_OK);
    EXPECT_TRUE(a->IsModified());
}

// Recolouring keeps the stored picture, on the device and in the saved file.
TEST(StampAnnotationTest, RecolouredStampsKeepTheirStoredAppearance)
{
    // The stored picture is a red square as large as the box, so the blue set below would show at
    // once if the appearance were rebuilt from the colour.
    SEdited edited("<< /Subtype /Stamp /Rect [10 10 30 30] /AP << /N 5 0 R >> >>", "stamp-recolour",
                   {StreamObject("1 0 0 rg 0 0 20 20 re f", "/BBox [0 0 20 20]")});
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    ASSERT_EQ(a->SetColorRGB(0, 0, 255), PDF_OK);
    EXPECT_TRUE(a->IsModified());
    EXPECT_TRUE(a->UsesOriginalAppearance());
    int status = 0;
    const SRgbImage image = RenderOnDevice(40, 40, 72, [&](CPdfRasterDevice* d) { return a->DrawAppearance(d, 0, 0); },
                                           &status);
    ASSERT_EQ(status, PDF_OK);
    // At 72 dpi a point is a pixel and the box lies on whole pixels, so 20 * 20 = 400 has to match
    // exactly.
    EXPECT_EQ(RedPixels(image), 400);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(4)->Find("AP")), "<< /N 5 0 R >>");
    EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(4)->Find("C")), "[0 0 1]");
    // Without /AP and content there is nothing to draw or store.
    SEdited bare("<< /Subtype /Stamp /Rect [10 10 30 30] >>", "stamp-bare");
    AnnotationPtr b = bare.Load();
    ASSERT_EQ(bare.status, PDF_OK);
    EXPECT_FALSE(b->UsesOriginalAppearance());
    // Forces a save although nothing changed, to show that no empty /AP is made up.
    b->SetModified(true);
    ASSERT_EQ(b->Serialize(), PDF_OK);
    EXPECT_EQ(Dump(bare.session.Document(), bare.Stored(4)->Find("AP")), "absent");
}

// A drawn appearance replaces the stored one: drawn by us, saved as the form, and the saved
// file drawn by mutool like our drawing.
TEST(StampAnnotationTest, AppearanceContentIsDrawnAndSaved)
{
    // The stored form paints the whole box blue, so any part of it that survived would be easy to
    // see.
    SEdited edited("<< /Subtype /Stamp /Rect [100 100 300 200] /AP << /N 5 0 R >> >>", "stamp-content",
                   {StreamObject("0 0 1 rg 0 0 200 100 re f", "/BBox [0 0 200 100]")});
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    CRef<CPdfContentPage> page(NewPage(0, 0, 200, 100));
    CRef<CPdfContentPath> path(NewPath());
    // The path joins the page before it has points. The steps below still reach the drawing,
    // because the page works with this same object.
    ASSERT_EQ(page->SetContent(path.get()), PDF_OK);
    path->SetLineWidth(20);
    path->SetStrokeColorRGB(0xFF0000);
    ASSERT_EQ(path->MoveTo({20, 50}), PDF_OK);
    ASSERT_EQ(path->AddPoint({180, 50}), PDF_OK);
    // The bounds match the page and the size of /Rect, 200 by 100, so content units are points on
    // the page.
    ASSERT_EQ(path->SetBoundingBox({0, 0}, {200, 100}), PDF_OK);
    ASSERT_EQ(a->SetAppearanceContent(page.get(), 0, 0), PDF_OK);
    EXPECT_FALSE(a->UsesOriginalAppearance());

    int status = 0;
    const SRgbImage ours = RenderOnDevice(612, 792, 72, [&](CPdfRasterDevice* d) { return a->DrawAppearance(d, 0, 0); },
                                          &status);
    ASSERT_EQ(status, PDF_OK);
    // A red band 20 high across the box, none of the stored blue.
    EXPECT_NEAR(RedPixels(ours), 160 * 20, 200 * 20 / 10);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    std::string form;
    const std::string content = SavedAppearance(edited, 4, &form);
    EXPECT_NE(content.find("RG"), std::string::npos) << content;
    EXPECT_EQ(content.find("0 0 1 rg"), std::string::npos) << content;
    // The form is stored in page coordinates, with the annotation's box as its /BBox.
    EXPECT_NE(form.find("/BBox [100 100 300 200]"), std::string::npos) << form;

    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    const std::string out = TempPath("stamp-content.pdf");
    ASSERT_EQ(edited.session.SaveTo(out), PDF_OK);
    const SRgbImage peer = RenderPdfWithMutool(out, 72);
    // The file goes as soon as the picture is in memory, since a failing ASSERT below would leave
    // the function early.
    remove(out.c_str());
    ASSERT_EQ(peer.width, ours.width);
    ASSERT_EQ(peer.height, ours.height);
    const SRasterComparison c = CompareRasters(ours, peer, 1);
    // At most one interior pixel in 500 and one edge pixel in 10 may be off, and the total ink has
    // to agree within 2 per cent.
    EXPECT_LE(c.interiorOff, c.interior / 500) << "of " << c.interior << " interior pixels";
    EXPECT_LE(c.edgeOver128, c.edge / 10) << "of " << c.edge << " edge pixels";
    EXPECT_NEAR(c.inkOurs, c.inkPeer, c.inkPeer / 50);
}

// Content reaching past the box is cut at the box, in our drawing as in the saved form that
// mutool and pdftoppm draw.
TEST(StampAnnotationTest, ContentPastTheBoxIsClippedLikeThePeers)
{
    SEdited edited("<< /Subtype /Stamp /Rect [100 100 300 200] >>", "stamp-clip");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    CRef<CPdfContentPage> page(NewPage(0, 0, 200, 100));
    CRef<CPdfContentPath> path(NewPath());
    ASSERT_EQ(page->SetContent(path.get()), PDF_OK);
    path->SetLineWidth(20);
    path->SetStrokeColorRGB(0xFF0000);
    // A band 20 high across the box, reaching 100 past it on either side.
    ASSERT_EQ(path->MoveTo({-100, 50}), PDF_OK);
    ASSERT_EQ(path->AddPoint({300, 50}), PDF_OK);
    ASSERT_EQ(path->SetBoundingBox({0, 0}, {200, 100}), PDF_OK);
    ASSERT_EQ(a->SetAppearanceContent(page.get(), 0, 0), PDF_OK);
    int status = 0;
    const SRgbImage ours = RenderOnDevice(612, 792, 72, [&](CPdfRasterDevice* d) { return a->DrawAppearance(d, 0, 0); },
                                          &status);
    ASSERT_EQ(status, PDF_OK);
    // The band is 400 long but only the 200 inside the box may show: 200 * 20 = 4000 pixels, where
    // an unclipped one would give about 8000.
    EXPECT_NEAR(RedPixels(ours), 200 * 20, 200);
    // Rows count from the top, so the box from y = 100 to 200 covers rows 592 to 691 of 792. The
    // limits leave a pixel or two around it for soft edges. Green is tested because red ink on
    // white lowers it while the red channel stays at 255.
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x)
            if (x < 99 || x > 301 || y < 791 - 201 || y > 792 - 99) {
                ASSERT_EQ(ours.At(x, y)[1], 255) << "ink outside the box at " << x << ", " << y;
            }
    ASSERT_EQ(a->Serialize(), PDF_OK);

    SKIP_WITHOUT_TOOLS("mutool", "pdftoppm");
    const std::string out = TempPath("stamp-clip.pdf");
    ASSERT_EQ(edited.session.SaveTo(out), PDF_OK);
    const SRgbImage byMutool = RenderPdfWithMutool(out, 72);
    const SRgbImage byPoppler = RenderPdfWithPdftoppm(out, 72, true);
    remove(out.c_str());
    for (const SRgbImage* peer : {&byMutool, &byPoppler}) {
        ASSERT_EQ(peer->width, ours.width);
        ASSERT_EQ(peer->height, ours.height);
        const SRasterComparison c = CompareRasters(ours, *peer, 1);
        EXPECT_LE(c.interiorOff, c.interior / 500) << "of " << c.interior << " interior pixels";
        EXPECT_NEAR(c.inkOurs, c.inkPeer, c.inkPeer / 50);
        // Both peers have to cut the band at the same place, so their red counts may differ from
        // ours by no more than 200.
        EXPECT_NEAR(RedPixels(*peer), RedPixels(ours), 200);
    }
}
