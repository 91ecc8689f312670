/*
 * Checks how square, circle, polygon, polyline and line annotations load from a dictionary, react
 * to edits and are written back. Most tests are tables: a row builds a document through SEdited,
 * loads its annotation, edits it, calls Serialize and compares the stored dictionary or appearance
 * with literal text. Load comes first, because the later steps work on the pointer it returns, and
 * its result is read from edited.status. The loaded annotation is object 4 in these documents,
 * which is why Stored and SavedAppearance are asked for that number. New annotations, box changes
 * and hit testing are covered as well.
 */
#include "AnnotationTestSupport.h"
#include "TestContent.h"

#include "annotations/PdfShapeAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <vector>

namespace {

// Saved shape streams open by selecting GS0, so the table rows leave this line out and the
// comparison puts it back in front.
const char kFrame[] = "/GS0 gs\n";

// The cast is unchecked, so it may be used only on an annotation that was loaded or created as a
// shape.
CPdfShapeAnnotation* Shape(const AnnotationPtr& a)
{
    return static_cast<CPdfShapeAnnotation*>(a.get());
}

// Unchecked as well: the object must have come from /Subtype /Line or PDF_ANNOT_LINE before its
// points and endings are touched.
CPdfLineAnnotation* Line(const AnnotationPtr& a)
{
    return static_cast<CPdfLineAnnotation*>(a.get());
}

}  // namespace

// The appearance each shape stores, exactly as written.
TEST(ShapeAnnotationTest, SavedAppearancesAreWrittenExactly)
{
    // The operator that ends a path follows from the entries: f* for an interior alone, S for a
    // colour alone, b* for both. Width 0 counts as no stroke, so that row ends in f* although it
    // has /C.
    struct SCase {
        std::string name;
        std::string annotation;
        std::string content;
    };
    // Squares are inset by the full border width on each side. Without a border entry the width is
    // 1, so this 20 by 10 box gives a path from 1 to 19 and from 1 to 9.
    const std::string square = "<< /Subtype /Square /Rect [0 0 20 10] ";
    // The path for width 2: 0 + 2 = 2, 20 - 2 = 18 and 10 - 2 = 8. The dashed row shares it
    // because /BS with /W 2 wins over the 9 in /Border.
    const std::string redSquarePath = "1.000 0.000 0.000 RG\n2.000 2.000 m\n18.000 2.000 l\n18.000 8.000 l\n"
                                      "2.000 8.000 l\n2.000 2.000 l\n";
    // /RD is applied as left, top, right, bottom: [1 2 3 4] with width 0.5 gives left 0 + 1 + 0.5
    // = 1.5, bottom 0 + 4 + 0.5 = 4.5, right 20 - 3 - 0.5 = 16.5 and top 10 - 2 - 0.5 = 7.5. The
    // circle is four curves whose control points lie half a radius from the axis points: the box 6
    // to 34 has radius 14, so the curve from (6, 15) to (20, 24) passes control point x = 20 - 7 =
    // 13. Polygons and polylines use their vertices without an inset.
    const std::vector<SCase> cases = {
        {"square, interior only", square + "/IC [1 1 0] >>",
         "0.000 0.000 0.000 RG\n1.000 1.000 m\n19.000 1.000 l\n19.000 9.000 l\n1.000 9.000 l\n1.000 1.000 l\n"
         "1.000 1.000 0.000 rg\nf*\n"},
        {"square, colour and width 0", square + "/IC [1 1 0] /C [1 0 0] /Border [0 0 0] >>",
         "1.000 0.000 0.000 RG\n0.000 0.000 m\n20.000 0.000 l\n20.000 10.000 l\n0.000 10.000 l\n0.000 0.000 l\n"
         "1.000 1.000 0.000 rg\nf*\n"},
        {"square, both, width 2", square + "/IC [1 1 0] /C [1 0 0] /Border [0 0 2] >>",
         redSquarePath + "1.000 1.000 0.000 rg\n2.000 w\n1.000 0.000 0.000 RG\nb*\n"},
        {"square, dashed, /BS before /Border", square + "/C [1 0 0] /Border [0 0 9] /BS << /W 2 /D [3 1.5] >> >>",
         redSquarePath + "[3.000 1.500] 0.000 d\n2.000 w\n1.000 0.000 0.000 RG\nS\n"},
        {"square, /RD", square + "/C [1 0 0] /RD [1 2 3 4] /Border [0 0 0.5] >>",
         "1.000 0.000 0.000 RG\n1.500 4.500 m\n16.500 4.500 l\n16.500 7.500 l\n1.500 7.500 l\n1.500 4.500 l\n"
         "0.500 w\n1.000 0.000 0.000 RG\nS\n"},
        {"circle inset by /RD and width", "<< /Subtype /Circle /Rect [0 0 40 30] /RD [5 5 5 5] /C [0 1 0] >>",
         "0.000 1.000 0.000 RG\n6.000 15.000 m\n6.000 19.500 13.000 24.000 20.000 24.000 c\n"
         "27.000 24.000 34.000 19.500 34.000 15.000 c\n34.000 10.500 27.000 6.000 20.000 6.000 c\n"
         "13.000 6.000 6.000 10.500 6.000 15.000 c\n1.000 w\n0.000 1.000 0.000 RG\nS\n"},
        {"polyline", "<< /Subtype /PolyLine /Rect [0 0 20 10] /Vertices [0 0 10 10 20 0] /C [0 0 1] /Border [0 0 3] >>",
         "0.000 0.000 m\n10.000 10.000 l\n20.000 0.000 l\n0.000 0.000 1.000 RG\nS\n"},
        {"polygon, interior only", "<< /Subtype /Polygon /Rect [0 0 20 10] /Vertices [0 0 10 10 20 0] /IC [0 0 1] >>",
         "0.000 0.000 m\n10.000 10.000 l\n20.000 0.000 l\n0.000 0.000 1.000 rg\nf*\n"},
        {"polygon without vertices", "<< /Subtype /Polygon /Rect [0 0 20 10] /Vertices [] /IC [0 0 1] >>", ""},
        {"line, none and closed arrow, width 4", "<< /Subtype /Line /Rect [0 -20 10 20] /L [0 0 10 0] "
                                                 "/LE [/None /ClosedArrow] /C [1 0 0] /Border [0 0 4] >>",
         "1.000 0.000 0.000 RG\n1.000 0.000 0.000 rg\nq\n0.000 0.000 m\n4.000 0.000 l\nh\nS\nQ\n"
         "q\n-1.000000 -0.000000 0.000000 -1.000000 12.000000 0.000000 cm\n0.000 0.000 m\nf*\nQ\n"
         "q\n1.000000 0.000000 -0.000000 1.000000 -2.000000 0.000000 cm\n0.000 0.000 m\n0.000 6.000 l\n"
         "12.000 0.000 l\n0.000 -6.000 l\nh\nf*\nQ\n"},
        {"line, square start, width 1", "<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 0 5] /LE [/Square /Bogus] "
                                        "/C [0 0 1] >>",
         "0.000 0.000 1.000 RG\n0.000 0.000 1.000 rg\nq\n0.000 3.000 m\n0.000 5.000 l\nh\nS\nQ\n"
         "q\n-0.000000 -1.000000 1.000000 -0.000000 0.000000 6.000000 cm\n0.000 0.000 m\n0.000 3.000 l\n"
         "6.000 3.000 l\n6.000 -3.000 l\n0.000 -3.000 l\nh\nf*\nQ\n"
         "q\n0.000000 1.000000 -1.000000 0.000000 0.000000 -1.000000 cm\n0.000 0.000 m\nf*\nQ\n"},
        {"line of no length", "<< /Subtype /Line /Rect [0 0 10 10] /L [5 5 5 5] /C [0 0 1] >>",
         "0.000 0.000 1.000 RG\n0.000 0.000 1.000 rg\n"},
    };
    // In the line rows an ending is drawn in its own frame, whose far end falls on the line's end
    // point. The arrow is 12 long and shifted by -2, so its tip is at 12 - 2 = 10, and the line
    // stops half an ending earlier, at 4. The square is 6 long, so that line starts at 3. None and
    // an unknown name draw an empty path and do not shorten the line; a line without length has no
    // direction and leaves just the colours.
    for (const SCase& c : cases) {
        SEdited edited(c.annotation, "shape-content");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.name;
        // Hiding changes a flag and nothing about the shape, so the appearance that Serialize
        // writes comes from the loaded entries alone.
        a->SetHidden(true);
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.name;
        std::string form;
        EXPECT_EQ(SavedAppearance(edited, 4, &form), kFrame + c.content) << c.name;
        // The form keeps the page coordinates of the annotation's box, and its matrix moves the
        // lower left corner to the origin.
        const CPdfRect& r = a->GetRect();
        char expected[160];
        // The offsets are written as 0 - x rather than -x because negating 0.0f gives a negative
        // zero, which %g prints as "-0".
        snprintf(expected, sizeof expected, "/BBox [%g %g %g %g] /Matrix [1 0 0 1 %g %g]", r.x1, r.y1, r.x2, r.y2,
                 0 - r.x1, 0 - r.y1);
        EXPECT_EQ(form.substr(0, form.find(" /Resources")), expected) << c.name;
    }
}

// The record behind GS0: the width and, when set, the opacity with blend mode Normal.
TEST(ShapeAnnotationTest, GraphicsStateCarriesWidthAndOpacity)
{
    struct SCase {
        std::string entries;
        std::string state;
    };
    // Opacity is held in steps of 1/255: 0.5 becomes 127, and 127 / 255 = 0.498039. Full opacity
    // still brings the blend mode but no /CA or /ca, while a missing /CA leaves the width alone.
    const std::vector<SCase> cases = {
        {"", "<< /LW 1 >>"},
        {"/CA 0.5 /Border [0 0 2]", "<< /BM /Normal /CA 0.498039 /LW 2 /ca 0.498039 >>"},
        {"/CA 1", "<< /BM /Normal /LW 1 >>"},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Square /Rect [0 0 20 10] /C [1 0 0] " + c.entries + " >>", "shape-gs");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.entries;
        a->SetHidden(true);
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.entries;
        std::string form;
        // Only the form's dictionary text matters here, so the returned content is dropped.
        SavedAppearance(edited, 4, &form);
        EXPECT_NE(form.find("/ExtGState << /GS0 " + c.state + " >>"), std::string::npos) << c.entries << ": " << form;
    }
}

TEST(ShapeAnnotationTest, EntriesLoadAndSaveAsStored)
{
    struct SCase {
        std::string annotation;
        int status;
        std::vector<std::pair<std::string, std::string>> saved;
    };
    // The error tells which way an entry is bad, and it differs by key: a short /L is a wrong
    // type, while a short /RD or an odd number of /Vertices counts as not found. Some oddities are
    // accepted: a single /LE name and an all-zero /RD are dropped on saving, and a two-number /IC
    // is kept as it was. A line with /IC but no /C gets no /AP.
    const std::vector<SCase> cases = {
        {"<< /Subtype /Line /Rect [0 0 1 1] >>", PDF_ERR_NOT_FOUND, {}},
        {"<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 1] >>", PDF_ERR_WRONG_TYPE, {}},
        {"<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 1 1] /LE [/Circle] >>", PDF_OK, {{"LE", "absent"}}},
        {"<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 1 1] /LE [/Circle 3] >>", PDF_ERR_WRONG_TYPE, {}},
        {"<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 1 1] /LE [/Circle /OpenArrow] /IC [1 0 0] >>", PDF_OK,
         {{"LE", "[/Circle /OpenArrow]"}, {"IC", "[1 0 0]"}, {"AP", "absent"}}},
        {"<< /Subtype /Square /Rect [0 0 1 1] /IC [1 /x] >>", PDF_ERR_WRONG_TYPE, {}},
        {"<< /Subtype /Square /Rect [0 0 1 1] /IC [0.5 0.5] >>", PDF_OK, {{"IC", "[0.5 0.5]"}}},
        {"<< /Subtype /Square /Rect [0 0 1 1] /RD [1 2 3] >>", PDF_ERR_NOT_FOUND, {}},
        {"<< /Subtype /Circle /Rect [0 0 1 1] /RD [0 0 0 0] >>", PDF_OK, {{"RD", "absent"}}},
        {"<< /Subtype /Circle /Rect [0 0 9 9] /RD [1 2 3 4] >>", PDF_OK, {{"RD", "[1 2 3 4]"}}},
        {"<< /Subtype /Polygon /Rect [0 0 1 1] /Vertices [0 0 1 1 2] >>", PDF_ERR_NOT_FOUND, {}},
        {"<< /Subtype /Polygon /Rect [0 0 1 1] >>", PDF_ERR_NOT_FOUND, {}},
        {"<< /Subtype /PolyLine /Rect [0 0 1 1] /Vertices [0 0 1 /y] >>", PDF_ERR_WRONG_TYPE, {}},
        {"<< /Subtype /PolyLine /Rect [0 0 1 1] /Vertices [0 0 1 1] >>", PDF_OK,
         {{"Vertices", "[0 0 1 1]"}, {"Subtype", "/PolyLine"}}},
    };
    for (const SCase& c : cases) {
        SEdited edited(c.annotation, "shape-entries");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, c.status) << c.annotation;
        // A row that fails to load has no saved entries to compare.
        if (c.status != PDF_OK)
            continue;
        a->SetHidden(true);
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.annotation;
        CPdfDictionary* pStored = edited.Stored(4);
        // An entry that is missing from the dictionary dumps as "absent", so a row can also demand
        // that a key was not written.
        for (const auto& entry : c.saved)
            EXPECT_EQ(Dump(edited.session.Document(), pStored->Find(entry.first.c_str())), entry.second)
                << c.annotation << " " << entry.first;
        // What was saved loads again.
        AnnotationPtr again = edited.Load();
        EXPECT_EQ(edited.status, PDF_OK) << c.annotation;
    }
}

TEST(ShapeAnnotationTest, NewLinesKeepTheirDirectionAndBox)
{
    // The starting annotation is never loaded; the document only hosts the new ones, which are
    // therefore looked up by their own object numbers.
    SEdited edited("<< >>", "shape-new");
    CPdfDocument* pDocument = edited.session.Document();
    CPdfAnnotation* p = nullptr;
    // The corners are given upper right first. The box is put in order and widened by 3 for width
    // 1, from 100 - 3 = 97 to 200 + 3 = 203, but the two points keep the order given.
    ASSERT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_LINE, pDocument, {200, 150}, {100, 100}, &p), PDF_OK);
    AnnotationPtr line(p);
    EXPECT_EQ(line->GetFlags(), 0);
    const CPdfRect& r = line->GetRect();
    EXPECT_EQ((std::vector<float>{r.x1, r.y1, r.x2, r.y2}), (std::vector<float>{97, 97, 203, 153}));
    EXPECT_EQ(Line(line)->m_point1.x, 200);
    EXPECT_EQ(Line(line)->m_point2.y, 100);
    // The width widens the box; a bad width changes nothing.
    ASSERT_EQ(line->SetBorder(0, 0, 2), PDF_OK);
    // Width 2 doubles the margin: 100 - 6 = 94.
    EXPECT_EQ(line->GetRect().x1, 94);
    EXPECT_EQ(line->SetBorder(0, 0, -1), PDF_ERR_WRONG_TYPE);
    // NaN needs its own check, since a test such as width < 0 is false for it.
    EXPECT_EQ(line->SetBorder(0, 0, NAN), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(line->GetRect().x1, 94);
    // An ending the table does not have (the Java side writes the member) is None.
    Line(line)->m_nStartEnding = 2;
    Line(line)->m_nEndEnding = 9;
    ASSERT_EQ(line->SetColorRGB(0, 0, 255), PDF_OK);
    ASSERT_EQ(line->Serialize(), PDF_OK);
    CPdfDictionary* pStored = edited.Stored(line->GetObjectNumber());
    EXPECT_EQ(Dump(pDocument, pStored->Find("LE")), "[/Circle /None]");
    EXPECT_EQ(Dump(pDocument, pStored->Find("L")), "[200 150 100 100]");

    for (int nType : {PDF_ANNOT_SQUARE, PDF_ANNOT_CIRCLE}) {
        ASSERT_EQ(CPdfAnnotation::CreateNewInRect(nType, pDocument, {0, 0}, {5, 5}, &p), PDF_OK);
        AnnotationPtr shape(p);
        EXPECT_EQ(shape->GetFlags(), PDF_ANNOT_FLAG_PRINT) << nType;
        // Components are saved as fractions of 255, so 51 becomes 51 / 255 = 0.2.
        ASSERT_EQ(Shape(shape)->SetInteriorColorRGB(255, 0, 51), PDF_OK);
        ASSERT_EQ(shape->Serialize(), PDF_OK);
        EXPECT_EQ(Dump(pDocument, edited.Stored(shape->GetObjectNumber())->Find("IC")), "[1 0 0.2]") << nType;
    }
    for (int nType : {PDF_ANNOT_POLYGON, PDF_ANNOT_POLYLINE})
        EXPECT_EQ(CPdfAnnotation::CreateNew(nType, pDocument, &p), PDF_ERR_UNSUPPORTED) << nType;
}

// Vertices follow the box; an axis without extent only moves.
TEST(ShapeAnnotationTest, VerticesScaleWithTheBox)
{
    struct SCase {
        std::string rect;
        std::string vertices;
        float newRect[4];
        std::string moved;
    };
    // In the first row x is scaled by 20 / 10 = 2 and y by 5 / 10 = 0.5, so (5, 0) lands on (10 +
    // 5 * 2, 10 + 0) = (20, 10). A box of no height would mean dividing by zero, so there y is
    // shifted by 5 instead.
    const std::vector<SCase> cases = {
        {"[0 0 10 10]", "[0 0 10 10 5 0]", {10, 10, 30, 15}, "[10 10 30 15 20 10]"},
        {"[0 0 10 0]", "[0 0 10 0]", {0, 5, 20, 5}, "[0 5 20 5]"},
        {"[5 5 5 5]", "[5 5]", {1, 2, 1, 2}, "[1 2]"},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Polygon /Rect " + c.rect + " /Vertices " + c.vertices + " >>", "shape-box");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.rect;
        ASSERT_EQ(a->SetRect(c.newRect[0], c.newRect[1], c.newRect[2], c.newRect[3]), PDF_OK);
        ASSERT_EQ(a->Serialize(), PDF_OK);
        EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(4)->Find("Vertices")), c.moved) << c.rect;
        AnnotationPtr again = edited.Load();
        EXPECT_EQ(edited.status, PDF_OK) << c.rect;
    }
}

// Vertices outside a tiny box would scale out of float range: the change is refused and the
// vertices stay.
TEST(ShapeAnnotationTest, BoxChangesThatOverflowTheVerticesAreRefused)
{
    SEdited edited("<< /Subtype /Polygon /Rect [0 0 0.000001 10] /Vertices [0 0 5 10] >>", "shape-overflow");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    // The new width is itself a valid float, but the scale is 3e38 / 0.000001 = 3e44, which would
    // put the vertex at x = 5 far beyond the float limit of about 3.4e38.
    EXPECT_EQ(a->SetRect(0, 0, 3e38f, 10), PDF_ERR_INVALID);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(4)->Find("Vertices")), "[0 0 5 10]");
}

TEST(ShapeAnnotationTest, LinesAreHitNearTheLineOnly)
{
    struct SCase {
        std::string line;
        float x, y, tolerance;
        bool hit;
    };
    // The distance across the line has to be strictly less than the tolerance: 0.5 hits and 1
    // misses at tolerance 1, and tolerance 0 misses even on the line. For the diagonal, (5, 5.5)
    // is 0.5 / 1.414 = 0.35 away and (5, 7) is 1.41 away. A point 2 past the end still hits, one 4
    // past it does not. A line without length is measured as a point.
    const std::vector<SCase> cases = {
        {"[0 0 10 0]", 5, 0.5f, 1, true},   {"[0 0 10 0]", 5, 1, 1, false},  {"[0 0 10 0]", 5, 0, 0, false},
        {"[0 0 10 0]", 12, 0, 1, true},     {"[0 0 10 0]", 14, 0, 1, false}, {"[0 0 10 10]", 5, 5.5f, 1, true},
        {"[0 0 10 10]", 5, 7, 1, false},    {"[5 5 5 5]", 5.5f, 5, 1, true}, {"[5 5 5 5]", 5, 5, 0, false},
        {"[5 5 5 5]", 5, 6.5f, 1, false},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Line /Rect [-3 -3 13 13] /L " + c.line + " >>", "shape-hit");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK);
        EXPECT_EQ(a->HitTest({c.x, c.y}, c.tolerance, 0), c.hit) << c.line << " " << c.x << "," << c.y;
    }
}
