/*
 * Checks how highlight, underline and strike-out annotations read their quadrilaterals, store
 * them, write an appearance from them and use them for hit tests. Annotations come either from
 * dictionary text through SEdited or from NewMarked, which creates one and adds a quadrilateral.
 * The saving tests serialize the annotation and compare the stored /QuadPoints and, for new ones,
 * the appearance stream character by character.
 */
#include "AnnotationTestSupport.h"
#include "TestContent.h"

#include "annotations/PdfTextMarkupAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <vector>

namespace {

CPdfTextMarkupAnnotation* Markup(const AnnotationPtr& a)
{
    return static_cast<CPdfTextMarkupAnnotation*>(a.get());
}

// A new annotation of the type with the quadrilateral (0,0)-(10,5) added as Java gives it.
AnnotationPtr NewMarked(SEdited& edited, int nType)
{
    CPdfAnnotation* p = nullptr;
    // Both corners are (0,0), so the box 0 0 10 5 that the appearance test expects can only come
    // from AddQuadrilateral.
    EXPECT_EQ(CPdfAnnotation::CreateNewInRect(nType, edited.session.Document(), {0, 0}, {0, 0}, &p), PDF_OK);
    AnnotationPtr a(p);
    // A gtest ASSERT cannot be used in a function that returns a value, so a null is passed on for
    // the caller to assert.
    if (a) {
        EXPECT_EQ(Markup(a)->AddQuadrilateral({0, 0}, {10, 0}, {10, 5}, {0, 5}), PDF_OK);
    }
    return a;
}

}  // namespace

// A quadrilateral takes eight numbers and an incomplete rest is dropped: 12 numbers give one, 7
// give none, 16 give two. A name among the eight fails the load, whereas a /QuadPoints that is no
// array just counts as empty.
TEST(TextMarkupAnnotationTest, QuadrilateralsLoadWhole)
{
    struct SCase {
        std::string points;
        int status;
        unsigned count;
    };
    const std::vector<SCase> cases = {
        {"[0 5 10 5 0 0 10 0 1 2 3 4]", PDF_OK, 1},
        {"[0 5 10 5 0 0 10]", PDF_OK, 0},
        {"[0 5 10 5 0 0 10 0 0 25 10 25 0 20 10 20]", PDF_OK, 2},
        {"[0 5 10 5 0 0 10 /x]", PDF_ERR_WRONG_TYPE, 0},
        {"7", PDF_OK, 0},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Underline /Rect [0 0 10 25] /QuadPoints " + c.points + " >>", "quads");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, c.status) << c.points;
        if (a) {
            EXPECT_EQ(Markup(a)->GetQuadrilaterals().Size(), c.count) << c.points;
        }
    }
}

// Each type's stored appearance, exactly as written, for the quadrilateral (0,0)-(10,5).
TEST(TextMarkupAnnotationTest, SavedAppearancesAreWrittenExactly)
{
    struct SCase {
        int type;
        bool color;
        // -1 leaves the opacity unset.
        int opacity;
        std::string content;
        std::string state;
    };
    // The outline of a highlight goes round the corners, so the last two stored points appear
    // swapped. For the height of 5 the line width is 0.417, which is 5 / 12, and the strike-out
    // runs at half height, 2.5. An opacity of 128 becomes 128 / 255 = 0.501961 for the strike-out,
    // while the highlight's state has no /CA or /ca at all.
    const std::vector<SCase> cases = {
        {PDF_ANNOT_HIGHLIGHT, true, -1,
         "/GS0 gs\n1.000 1.000 0.000 rg\n0.000 5.000 m\n10.000 5.000 l\n10.000 0.000 l\n0.000 0.000 l\nf\n",
         "<< /BM /Multiply >>"},
        {PDF_ANNOT_HIGHLIGHT, true, 128,
         "/GS0 gs\n1.000 1.000 0.000 rg\n0.000 5.000 m\n10.000 5.000 l\n10.000 0.000 l\n0.000 0.000 l\nf\n",
         "<< /BM /Multiply >>"},
        {PDF_ANNOT_UNDERLINE, true, -1, "/GS0 gs\n1.000 1.000 0.000 RG\n0.417 w\n0.000 0.417 m\n10.000 0.417 l\nS\n",
         "<< /BM /Normal >>"},
        {PDF_ANNOT_STRIKEOUT, true, 128, "/GS0 gs\n1.000 1.000 0.000 RG\n0.417 w\n0.000 2.500 m\n10.000 2.500 l\nS\n",
         "<< /BM /Normal /CA 0.501961 /ca 0.501961 >>"},
        // Without a colour nothing is drawn, and the stored appearance shows nothing either.
        {PDF_ANNOT_HIGHLIGHT, false, -1, "/GS0 gs\n", "<< /BM /Multiply >>"},
        {PDF_ANNOT_STRIKEOUT, false, -1, "/GS0 gs\n", "<< /BM /Normal >>"},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< >>", "markup-content");
        AnnotationPtr a = NewMarked(edited, c.type);
        ASSERT_TRUE(a);
        if (c.color) {
            ASSERT_EQ(a->SetColorRGB(255, 255, 0), PDF_OK);
        }
        if (c.opacity >= 0)
            a->AsMarkup()->SetOpacity(static_cast<unsigned>(c.opacity));
        const CPdfRect& r = a->GetRect();
        EXPECT_EQ((std::vector<float>{r.x1, r.y1, r.x2, r.y2}), (std::vector<float>{0, 0, 10, 5}));
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.type;
        // This annotation was created here, not loaded as object 4, so its number has to be asked
        // for.
        const int n = a->GetObjectNumber();
        // The corners were added going round from the lower left; they are stored as upper left,
        // upper right, lower left, lower right.
        EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(n)->Find("QuadPoints")), "[0 5 10 5 0 0 10 0]");
        std::string form;
        EXPECT_EQ(SavedAppearance(edited, n, &form), c.content) << c.type;
        EXPECT_NE(form.find("/BBox [0 0 10 5] /Matrix [1 0 0 1 0 0]"), std::string::npos) << form;
        EXPECT_NE(form.find("/ExtGState << /GS0 " + c.state + " >>"), std::string::npos) << c.type << ": " << form;
    }
}

TEST(TextMarkupAnnotationTest, EditsOfTheQuadrilateralsAreSaved)
{
    SEdited edited("<< /Subtype /Highlight /Rect [0 0 10 5] /QuadPoints [0 5 10 5 0 0 10 0] /C [1 0 0] >>",
                   "markup-edits");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    // A corner that is not finite is refused before anything changes: the annotation stays
    // unmodified and its box keeps y2 = 5.
    EXPECT_EQ(Markup(a)->AddQuadrilateral({0, 0}, {NAN, 0}, {1, 1}, {0, 1}), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(Markup(a)->AddQuadrilateral({0, 0}, {1, 0}, {1, INFINITY}, {0, 1}), PDF_ERR_WRONG_TYPE);
    EXPECT_FALSE(a->IsModified());
    EXPECT_EQ(a->GetRect().y2, 5);
    // Clearing is an edit: the empty list is what the next load reads.
    Markup(a)->ClearQuadrilaterals();
    EXPECT_TRUE(a->IsModified());
    ASSERT_EQ(a->Serialize(), PDF_OK);
    EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(4)->Find("QuadPoints")), "[]");
    AnnotationPtr again = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_EQ(Markup(again)->GetQuadrilaterals().Size(), 0u);
}

TEST(TextMarkupAnnotationTest, HitsFallInsideSomeQuadrilateral)
{
    struct SCase {
        std::string points;
        float x, y;
        bool hit;
    };
    const std::string twoLines = "[0 5 10 5 0 0 10 0 0 25 10 25 0 20 10 20]";
    // (5,3) lies inside the triangle of the other three points, so no order of the corners is
    // convex. The point tested, (5,2), is inside /Rect and still misses: the box stands in for an
    // empty list, not for a list whose shapes were skipped.
    const std::string concave = "[0 0 10 0 5 10 5 3]";
    const std::vector<SCase> cases = {
        {twoLines, 5, 2, true},
        {twoLines, 5, 22, true},
        {twoLines, 5, 10, false},  // inside /Rect, between the lines
        {twoLines, 10, 2, false},  // on the right edge: strictly inside only
        {"[0 0 10 0 0 5 10 5]", 5, 2, true},   // lower edge given first
        {"[10 5 0 5 10 0 0 0]", 5, 2, true},   // right to left
        {concave, 5, 2, false},                // no convex outline: skipped
        {"[]", 5, 2, true},                    // no quadrilaterals: the box
        {"[]", 11, 2, false},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /StrikeOut /Rect [0 0 10 25] /QuadPoints " + c.points + " >>", "markup-hit");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.points;
        EXPECT_EQ(a->HitTest({c.x, c.y}, 100, 0), c.hit) << c.points << " " << c.x << "," << c.y;
    }
}
