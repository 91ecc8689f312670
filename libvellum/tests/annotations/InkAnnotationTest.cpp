/*
 * Checks that the points, the box and the stroke width of an ink annotation stay in agreement,
 * whichever of them changes. Adding points or setting the width computes the box from the points,
 * while setting the box moves and scales the points. The other tests load paths from /InkList,
 * including malformed ones, and compare the drawing that a save produces.
 */
#include "AnnotationTestSupport.h"
#include "TestContent.h"

#include "annotations/PdfInkAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <vector>

namespace {

// The cast is unchecked, so the annotation has to be an ink annotation.
CPdfInkAnnotation* Ink(const AnnotationPtr& a)
{
    return static_cast<CPdfInkAnnotation*>(a.get());
}

// Puts the corners into a vector in the order x1, y1, x2, y2, so that one comparison covers the
// box and prints it when it fails.
std::vector<float> Box(const CPdfAnnotation* a)
{
    const CPdfRect& r = a->GetRect();
    return {r.x1, r.y1, r.x2, r.y2};
}

// Every point of every path, path after path.
std::vector<float> Points(const AnnotationPtr& a)
{
    // The borders between paths are lost here: [[1 2] [3 4]] and [[1 2 3 4]] give the same list.
    // Tests that care about the number of paths ask GetPaths().Count() as well.
    std::vector<float> v;
    for (auto* path = Ink(a)->GetPaths().Head(); path; path = path->next)
        for (auto* node = path->value->Head(); node; node = node->next)
            v.insert(v.end(), {node->value.x, node->value.y});
    return v;
}

}  // namespace

// Builds a path step by step and checks the box after each change, so the order of the calls
// matters.
TEST(InkAnnotationTest, PathsGrowTheBoxByHalfTheWidth)
{
    SEdited edited("<< >>", "ink-new");
    CPdfAnnotation* p = nullptr;
    ASSERT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_INK, edited.session.Document(), {10, 10}, {10, 10}, &p),
              PDF_OK);
    AnnotationPtr a(p);
    EXPECT_EQ(a->GetFlags(), PDF_ANNOT_FLAG_PRINT);
    // A point needs a path to belong to; before the first MoveTo there is none.
    EXPECT_EQ(Ink(a)->AddPoint({1, 1}), PDF_ERR_INVALID);
    ASSERT_EQ(a->SetBorder(0, 0, 2), PDF_OK);
    ASSERT_EQ(Ink(a)->MoveTo({10, 10}), PDF_OK);
    ASSERT_EQ(Ink(a)->AddPoint({20, 30}), PDF_OK);
    // The points span 10 to 20 and 10 to 30. Half of the width 2 is 1, so the box reaches from 9,
    // 9 to 21, 31 and covers the whole stroke.
    EXPECT_EQ(Box(a.get()), (std::vector<float>{9, 9, 21, 31}));
    // Points that are not finite are refused and leave the box alone.
    EXPECT_EQ(Ink(a)->MoveTo({NAN, 0}), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(Ink(a)->AddPoint({0, INFINITY}), PDF_ERR_WRONG_TYPE);
    // The refused MoveTo must not leave an empty path behind.
    EXPECT_EQ(Ink(a)->GetPaths().Count(), 1u);
    EXPECT_EQ(Box(a.get()), (std::vector<float>{9, 9, 21, 31}));
    // A new width puts the box around the points again; a bad one changes nothing.
    ASSERT_EQ(a->SetBorder(0, 0, 4), PDF_OK);
    // The box is computed from the points and not from the old box: half of 4 is 2, so 10 - 2 = 8,
    // 20 + 2 = 22 and 30 + 2 = 32.
    EXPECT_EQ(Box(a.get()), (std::vector<float>{8, 8, 22, 32}));
    EXPECT_EQ(a->SetBorder(0, 0, -1), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(a->SetBorder(0, 0, NAN), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(a->GetBorderWidth(), 4);
    // Clears the mark left by the earlier calls, so the next check shows that ClearPaths sets it
    // by itself.
    a->SetModified(false);
    Ink(a)->ClearPaths();
    EXPECT_TRUE(a->IsModified());
    EXPECT_EQ(Ink(a)->GetPaths().Count(), 0u);
}

TEST(InkAnnotationTest, PathsLoadFromTheInkList)
{
    struct SCase {
        std::string list;
        int status;
        std::vector<float> points;
    };
    // An empty path is allowed. A name among the coordinates, a number in place of a path, or a
    // dictionary in place of the list gives PDF_ERR_WRONG_TYPE, whereas a missing list has its own
    // status, PDF_ERR_NOT_FOUND.
    const std::vector<SCase> cases = {
        {"[[1 2 3 4] [5 6]]", PDF_OK, {1, 2, 3, 4, 5, 6}},
        {"[[1 2 3]]", PDF_OK, {1, 2}},  // the unpaired coordinate is passed over
        {"[[] [7 8]]", PDF_OK, {7, 8}},
        {"[[1 /x]]", PDF_ERR_WRONG_TYPE, {}},
        {"[5]", PDF_ERR_WRONG_TYPE, {}},
        {"<< >>", PDF_ERR_WRONG_TYPE, {}},
        {"", PDF_ERR_NOT_FOUND, {}},
    };
    for (const SCase& c : cases) {
        // An empty list text stands for a dictionary without the /InkList key, not for an empty
        // array.
        SEdited edited("<< /Subtype /Ink /Rect [0 0 10 10] " + (c.list.empty() ? "" : "/InkList " + c.list) + " >>",
                       "ink-load");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, c.status) << c.list;
        // A refused load gives no annotation to read points from.
        if (a) {
            EXPECT_EQ(Points(a), c.points) << c.list;
        }
    }
}

TEST(InkAnnotationTest, SavedAppearanceStrokesEveryPath)
{
    struct SCase {
        std::string entries;
        std::string content;
        std::string state;
    };
    // The empty path draws nothing, and the path with one point is a move followed by S. The width
    // and the round caps and joins are in the graphics state, not in the content. Without /C
    // nothing is stroked. The opacity passes through a byte: 0.502 * 255 is about 128, and 128 /
    // 255 is written as 0.501961.
    const std::vector<SCase> cases = {
        {"/C [1 0 0] /Border [0 0 2]",
         "/GS0 gs\n1.000 0.000 0.000 RG\n10.000 10.000 m\n20.000 30.000 l\nS\n5.000 5.000 m\nS\n",
         "<< /LC 1 /LJ 1 /LW 2 >>"},
        {"/C [1 0 0] /CA 0.502",
         "/GS0 gs\n1.000 0.000 0.000 RG\n10.000 10.000 m\n20.000 30.000 l\nS\n5.000 5.000 m\nS\n",
         "<< /BM /Normal /CA 0.501961 /LC 1 /LJ 1 /LW 1 /ca 0.501961 >>"},
        {"", "/GS0 gs\n", "<< /LC 1 /LJ 1 /LW 1 >>"},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Ink /Rect [0 0 40 40] /InkList [[10 10 20 30] [] [5 5]] " + c.entries + " >>",
                       "ink-save");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.entries;
        // A hidden annotation still gets its full appearance when it is saved.
        a->SetHidden(true);
        ASSERT_EQ(a->Serialize(), PDF_OK);
        std::string form;
        EXPECT_EQ(SavedAppearance(edited, 4, &form), c.content) << c.entries;
        EXPECT_NE(form.find("/ExtGState << /GS0 " + c.state + " >>"), std::string::npos) << c.entries << ": " << form;
        // The empty path is skipped in the drawing but must survive in the stored list.
        EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(4)->Find("InkList")), "[[10 10 20 30] [] [5 5]]");
    }
}

// The points follow the box at half the width from its edges; a stroke exactly as wide as the
// width (one point) only moves.
TEST(InkAnnotationTest, PointsScaleWithTheBox)
{
    struct SCase {
        std::string rect;
        std::string list;
        float newRect[4];
        std::vector<float> points;
    };
    // In the first row the width is 2, so the points lie in the box shrunk by 1: 10 to 20 becomes
    // 10 to 32, a factor of 2.2, and 10 to 30 becomes 10 to 52, a factor of 2.1. In the last row
    // the x range shrinks to nothing, so there is no factor and x moves from 10 to 1, while y is
    // still scaled from 10..30 to 1..42.
    const std::vector<SCase> cases = {
        {"[9 9 21 31]", "[[10 10 20 30]]", {9, 9, 33, 53}, {10, 10, 32, 52}},
        {"[9 9 11 11]", "[[10 10]]", {19, 29, 21, 31}, {20, 30}},
        {"[9 9 11 31]", "[[10 10 10 30]]", {0, 0, 2, 43}, {1, 1, 1, 42}},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Ink /Rect " + c.rect + " /InkList " + c.list + " /Border [0 0 2] >>", "ink-box");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.rect;
        ASSERT_EQ(a->SetRect(c.newRect[0], c.newRect[1], c.newRect[2], c.newRect[3]), PDF_OK);
        EXPECT_EQ(Points(a), c.points) << c.rect;
    }
}

// A box barely wider than the stroke scales its points by a huge factor: a change that would
// carry them out of float range is refused and leaves the points as they were (a saved
// infinity read back as 0).
TEST(InkAnnotationTest, BoxChangesThatOverflowThePointsAreRefused)
{
    // Less the stroke width of 2, this box is about 0.000001 wide. Stretching it to 3e38 gives a
    // factor near 3e44, and the point at x = 40 lies 30 from the left edge, so its new position is
    // far beyond the largest float, about 3.4e38.
    SEdited edited("<< /Subtype /Ink /Rect [9 9 11.000001 31] /InkList [[10 10 40 30]] /Border [0 0 2] >>",
                   "ink-overflow");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    // 3e38 is itself a finite float, so the box alone gives no reason to refuse; the scaled points
    // have to be checked before any of them is replaced.
    EXPECT_EQ(a->SetRect(0, 0, 3e38f, 40), PDF_ERR_INVALID);
    EXPECT_EQ(Points(a), (std::vector<float>{10, 10, 40, 30}));
}
