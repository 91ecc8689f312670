/*
 * Checks the content path's point lists, its bounding box and the operators it writes, alone and
 * inside a group. Points enter through MoveTo, which starts a list, and AddPoint, which extends
 * the last one; width, colour, opacity and matrix may come from the parent group. Written runs an
 * object through an appearance stream and returns the text, while StateText reads the graphics
 * states that the same writer gathered, so it has to be called after Written.
 */
#include "ContentTestSupport.h"
#include "ObjectHelpers.h"

#include "annotations/PdfAppearanceStream.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<float, float>> CPoints;

CPoints Points(const CPdfContentPath::CPointList* pList)
{
    CPoints points;
    for (auto* node = pList->Head(); node; node = node->next)
        points.push_back({node->value.x, node->value.y});
    return points;
}

void AddList(CPdfContentPath* pPath, const CPoints& points)
{
    // The list needs at least one point, as points[0] is read unchecked. A failed ASSERT returns
    // from this helper but does not stop the calling test.
    ASSERT_EQ(pPath->MoveTo({points[0].first, points[0].second}), PDF_OK);
    for (size_t i = 1; i < points.size(); ++i)
        ASSERT_EQ(pPath->AddPoint({points[i].first, points[i].second}), PDF_OK);
}

// What WriteContent gives on a writer begun over a 100 x 100 box.
std::string Written(CPdfContentObject* pObject, CPdfAppearanceStream& writer)
{
    // The writer belongs to the caller, so its resources can still be examined once the text is
    // returned. EXPECT is used because ASSERT cannot leave a function that returns a value.
    EXPECT_EQ(writer.Begin({0, 0}, {100, 100}, {1, 0, 0, 1, 0, 0}, nullptr), PDF_OK);
    EXPECT_EQ(pObject->WriteContent(&writer), PDF_OK);
    EXPECT_EQ(writer.TakeStatus(), PDF_OK);
    return std::string(writer.GetContent().Data(), writer.GetContent().Length());
}

std::string StateText(CPdfAppearanceStream& writer, const char* pName)
{
    CPdfDictionary* pResources = nullptr;
    CPdfDictionary* pStates = nullptr;
    // Both pointers start as null, so a failed lookup is noticed below. "(none)" means there is no
    // ExtGState dictionary, "(absent)" that it lacks this name.
    writer.GetFormDictionary()->GetDictionary("Resources", &pResources);
    if (!pResources || pResources->GetDictionary("ExtGState", &pStates) != PDF_OK)
        return "(none)";
    CPdfObject* pState = pStates->Find(pName);
    return pState ? DumpText(pState) : "(absent)";
}

// Passes the expected text through a load and a dump, so that spacing and number format match what
// StateText returns.
std::string Dumped(const char* pText)
{
    CPdfObject* pValue = LoadValue(pText);
    std::string text = DumpText(pValue);
    pValue->Release();
    return text;
}

}  // namespace

TEST(ContentPathTest, BoxFollowsThePointsAndTheInheritedWidth)
{
    CRef<CPdfContentGroup> group(NewGroup());
    CRef<CPdfContentPath> path(NewPath());
    ASSERT_EQ(group->Add(path.get()), PDF_OK);
    ASSERT_EQ(group->SetLineWidth(2), PDF_OK);
    ASSERT_EQ(path->MoveTo({10, 10}), PDF_OK);
    // Half the inherited width of 2 surrounds the point: 10 - 1 = 9 and 10 + 1 = 11. A single
    // point already has a box but does not yet count as a valid path.
    EXPECT_BOX(path.get(), 9, 9, 11, 11);
    EXPECT_FALSE(path->HasValidPaths());
    ASSERT_EQ(path->MoveTo({30, 40}), PDF_OK);
    EXPECT_BOX(path.get(), 9, 9, 31, 41);
    EXPECT_BOX(group.get(), 9, 9, 31, 41);
    EXPECT_EQ(path->GetPointLists().Count(), 2u);

    // A wider inherited line recomputes the box from every point.
    ASSERT_EQ(group->SetLineWidth(6), PDF_OK);
    EXPECT_BOX(path.get(), 7, 7, 33, 43);
    EXPECT_BOX(group.get(), 7, 7, 33, 43);
    // The path's own width wins over the group's 6: half of 4 gives 10 - 2 = 8 and 40 + 2 = 42.
    ASSERT_EQ(path->SetLineWidth(4), PDF_OK);
    EXPECT_BOX(path.get(), 8, 8, 32, 42);
}

TEST(ContentPathTest, PointsAreClampedIntoTheCropBox)
{
    CRef<CPdfContentPage> page(NewPage(0, 0, 100, 100));
    CRef<CPdfContentPath> path(NewPath());
    ASSERT_EQ(page->SetContent(path.get()), PDF_OK);
    ASSERT_EQ(path->MoveTo({50, 50}), PDF_OK);
    ASSERT_EQ(path->AddPoint({150, -20}), PDF_OK);
    EXPECT_EQ(Points(path->GetPointLists().Tail()->value), (CPoints{{50, 50}, {100, 0}}));
    // Half the default width of 1 would reach y -0.5 and x 100.5; the box is cut off at the crop
    // box too.
    EXPECT_BOX(path.get(), 49.5f, 0, 100, 50.5f);
}

TEST(ContentPathTest, BadInputStoresNothing)
{
    CRef<CPdfContentPath> path(NewPath());
    // AddPoint extends the last list, so it is refused until a MoveTo has started one.
    EXPECT_EQ(path->AddPoint({1, 1}), PDF_ERR_INVALID);
    EXPECT_EQ(path->MoveTo({NAN, 1}), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(path->GetPointLists().Count(), 0u);
    ASSERT_EQ(path->MoveTo({1, 1}), PDF_OK);
    EXPECT_EQ(path->AddPoint({INFINITY, 1}), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(path->AddPoint({1, -INFINITY}), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(Points(path->GetPointLists().Head()->value), (CPoints{{1, 1}}));
    EXPECT_BOX(path.get(), 0.5f, 0.5f, 1.5f, 1.5f);
}

TEST(ContentPathTest, FinishPathsMakesDotsOfTaps)
{
    // The second point of a dot lies 0.01 / user unit away in x, so unit 2 gives 0.005. Zero,
    // negative, NaN and infinite units count as 1. A tap on the right edge steps left to 99.99,
    // because 100.01 would leave the crop box.
    struct {
        const char* name;
        float unit;
        CPdfPoint tap;
        CPdfPoint second;
    } table[] = {
        {"tap", 1, {50, 50}, {50.01f, 50}},
        {"right edge", 1, {100, 50}, {99.99f, 50}},
        {"unit 2", 2, {50, 50}, {50.005f, 50}},
        {"unit 0", 0, {50, 50}, {50.01f, 50}},
        {"negative unit", -3, {50, 50}, {50.01f, 50}},
        {"NaN unit", NAN, {50, 50}, {50.01f, 50}},
        {"infinite unit", INFINITY, {50, 50}, {50.01f, 50}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        CRef<CPdfContentPage> page(NewPage(0, 0, 100, 100));
        page->SetUserUnit(row.unit);
        CRef<CPdfContentPath> path(NewPath());
        ASSERT_EQ(page->SetContent(path.get()), PDF_OK);
        ASSERT_EQ(path->MoveTo(row.tap), PDF_OK);
        // This second list makes HasValidPaths true before the tap is finished, and shows that
        // FinishPaths changes just the one-point list.
        AddList(path.get(), {{10, 10}, {20, 20}});
        EXPECT_TRUE(path->HasValidPaths());
        ASSERT_EQ(path->FinishPaths(), PDF_OK);
        CPoints dot = Points(path->GetPointLists().Head()->value);
        ASSERT_EQ(dot.size(), 2u);
        EXPECT_FLOAT_EQ(dot[0].first, row.tap.x);
        EXPECT_FLOAT_EQ(dot[1].first, row.second.x);
        EXPECT_FLOAT_EQ(dot[1].second, row.second.y);
        // Lists with more points are left alone.
        EXPECT_EQ(path->GetPointLists().Tail()->value->Count(), 2u);
        const CPdfRect& box = path->GetBox();
        EXPECT_LE(box.x1, fminf(row.second.x, row.tap.x) - 0.5f);
        EXPECT_LE(box.x2, 100);
    }
    // Without a page the hundredth is in user space.
    CRef<CPdfContentPath> loose(NewPath());
    ASSERT_EQ(loose->MoveTo({5, 5}), PDF_OK);
    EXPECT_FALSE(loose->HasValidPaths());
    ASSERT_EQ(loose->FinishPaths(), PDF_OK);
    EXPECT_TRUE(loose->HasValidPaths());
    CPoints dot = Points(loose->GetPointLists().Head()->value);
    EXPECT_FLOAT_EQ(dot[1].first, 5.01f);
    // The box has grown with the added point: 5.01 + 0.5 = 5.51.
    EXPECT_BOX(loose.get(), 4.5f, 4.5f, 5.51f, 5.5f);
}

TEST(ContentPathTest, WriteContentWalksTheListsBackwards)
{
    CRef<CPdfContentPath> path(NewPath());
    CPdfAppearanceStream empty;
    // A path without points writes nothing at all, not even the q and Q pair.
    EXPECT_EQ(Written(path.get(), empty), "");
    AddList(path.get(), {{0, 0}, {10, 0}});
    AddList(path.get(), {{5, 5}, {5, 15}});
    CPdfAppearanceStream writer;
    EXPECT_EQ(Written(path.get(), writer),
              "q\n"
              "1.000000 0.000000 0.000000 1.000000 0.000000 0.000000 cm\n"
              "0.000 0.000 0.000 RG\n"
              "/GS0 gs\n"
              "5.000 15.000 m\n5.000 5.000 l\nS\n"
              "10.000 0.000 m\n0.000 0.000 l\nS\n"
              "Q\n");
    // No opacity was set, so the state holds just width, join and cap.
    EXPECT_EQ(StateText(writer, "GS0"), Dumped("<< /LW 1.0 /LJ 1 /LC 1 >>"));
}

TEST(ContentPathTest, GroupWritesItsChildrenWithSharedStates)
{
    CRef<CPdfContentGroup> group(NewGroup());
    CRef<CPdfContentPath> first(NewPath());
    CRef<CPdfContentPath> second(NewPath());
    CRef<CPdfContentPath> third(NewPath());
    for (CPdfContentPath* pPath : {first.get(), second.get(), third.get()})
        ASSERT_EQ(group->Add(pPath), PDF_OK);
    const float placed[6] = {2, 0, 0, 2, 10, 0};
    const float shifted[6] = {1, 0, 0, 1, 5, 5};
    ASSERT_EQ(group->SetMatrix(placed), PDF_OK);
    ASSERT_EQ(group->SetOpacity(128), PDF_OK);
    ASSERT_EQ(group->SetLineWidth(3), PDF_OK);
    ASSERT_EQ(group->SetStrokeColorRGB(0xFF8000), PDF_OK);
    // The child's matrix applies before the group's, so its shift is scaled: 5 * 2 + 10 = 20 and 5
    // * 2 + 0 = 10, as in the second cm line.
    ASSERT_EQ(second->SetMatrix(shifted), PDF_OK);
    ASSERT_EQ(third->SetOpacity(255), PDF_OK);
    AddList(first.get(), {{1, 1}, {2, 2}});
    AddList(second.get(), {{3, 3}, {4, 4}});
    AddList(third.get(), {{5, 5}, {6, 6}});
    CPdfAppearanceStream writer;
    // The first two paths share width 3 and opacity 128 and so use one state, GS0; the third
    // path's own opacity needs GS1. In the colour, 0x80 is 128 / 255 = 0.502.
    EXPECT_EQ(Written(group.get(), writer),
              "q\n2.000000 0.000000 0.000000 2.000000 10.000000 0.000000 cm\n1.000 0.502 0.000 RG\n/GS0 gs\n"
              "2.000 2.000 m\n1.000 1.000 l\nS\nQ\n"
              "q\n2.000000 0.000000 0.000000 2.000000 20.000000 10.000000 cm\n1.000 0.502 0.000 RG\n/GS0 gs\n"
              "4.000 4.000 m\n3.000 3.000 l\nS\nQ\n"
              "q\n2.000000 0.000000 0.000000 2.000000 10.000000 0.000000 cm\n1.000 0.502 0.000 RG\n/GS1 gs\n"
              "6.000 6.000 m\n5.000 5.000 l\nS\nQ\n");
    CPdfDictionary* pHalf = static_cast<CPdfDictionary*>(LoadValue("<< /LW 3.0 /LJ 1 /LC 1 /BM /Normal >>"));
    pHalf->SetReal("CA", 128 / 255.0f);
    pHalf->SetReal("ca", 128 / 255.0f);
    EXPECT_EQ(StateText(writer, "GS0"), DumpText(pHalf));
    pHalf->Release();
    // An opacity of 255 that was set explicitly adds /BM but neither CA nor ca.
    EXPECT_EQ(StateText(writer, "GS1"), Dumped("<< /LW 3.0 /LJ 1 /LC 1 /BM /Normal >>"));
}

TEST(ContentPathTest, LongStrokeIsWrittenWhole)
{
    CRef<CPdfContentPath> path(NewPath());
    ASSERT_EQ(path->MoveTo({0, 0}), PDF_OK);
    for (int i = 1; i < 20000; ++i)
        ASSERT_EQ(path->AddPoint({static_cast<float>(i % 600), static_cast<float>(i % 800)}), PDF_OK);
    CPdfAppearanceStream writer;
    std::string text = Written(path.get(), writer);
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    // One line for each of the 20000 points, plus the lines for q, cm, RG, gs, S and Q.
    EXPECT_EQ(lines, 20000u + 6);
    // The last point added is written first: 19999 % 600 = 199 and 19999 % 800 = 799.
    EXPECT_NE(text.find("/GS0 gs\n199.000 799.000 m\n198.000 798.000 l\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 18), "0.000 0.000 l\nS\nQ\n");
}
