/*
 * Checks how a content page stores its crop box and rotation, and how it builds the matrix that
 * maps page content onto a target rectangle. The tests set a page up, then read back stored values
 * or a matrix, which Apply turns into mapped points. Refused calls are checked for their status
 * and, in several cases, for leaving the earlier box or the caller's matrix as it was.
 */
#include "ContentTestSupport.h"

#include "core/PdfErrors.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

// Treats points as row vectors, so b carries x into the new y: {0, 0.5, 0.5, 0, 0, 0} sends (100,
// 200) to (100, 50).
CPdfPoint Apply(const CPdfMatrix& m, CPdfPoint p)
{
    return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

void ExpectMatrix(const CPdfMatrix& m, const float (&expected)[6])
{
    const float got[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << "element " << i;
}

}  // namespace

TEST(ContentPageTest, CropBoxIsNormalised)
{
    CRef<CPdfContentPage> page(new CPdfContentPage());
    CPdfPoint ll, ur;
    page->GetCropBox(&ll, &ur);
    EXPECT_EQ(ll.x, 0);
    EXPECT_EQ(ur.y, 0);
    EXPECT_FLOAT_EQ(page->GetUserUnit(), 1.0f);
    EXPECT_EQ(page->GetRotation(), 0);
    ASSERT_EQ(page->SetCropBox({100, 200}, {0, 0}), PDF_OK);
    page->GetCropBox(&ll, &ur);
    EXPECT_EQ(ll.x, 0);
    EXPECT_EQ(ll.y, 0);
    EXPECT_EQ(ur.x, 100);
    EXPECT_EQ(ur.y, 200);
    // NaN has no order, so such corners cannot be sorted into lower left and upper right. The box
    // stored before must stay in place.
    EXPECT_EQ(page->SetCropBox({NAN, 0}, {1, 1}), PDF_ERR_WRONG_TYPE);
    page->GetCropBox(&ll, &ur);
    EXPECT_EQ(ur.x, 100);

    CPdfPoint p = {-5, 250};
    page->ClampPoint(&p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 200);
    p = {150, -20};
    page->ClampPoint(&p);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 0);
}

TEST(ContentPageTest, RotationMatrices)
{
    struct {
        int rotation;
        int status;
        float matrix[6];
    } table[] = {
        {0, PDF_OK, {1, 0, 0, 1, 0, 0}},        {90, PDF_OK, {0, -1, 1, 0, 0, 0}},
        {180, PDF_OK, {-1, 0, 0, -1, 0, 0}},    {270, PDF_OK, {0, 1, -1, 0, 0, 0}},
        {45, PDF_ERR_INVALID, {9, 9, 9, 9, 9, 9}}, {-90, PDF_ERR_INVALID, {9, 9, 9, 9, 9, 9}},
        {360, PDF_ERR_INVALID, {9, 9, 9, 9, 9, 9}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.rotation);
        CRef<CPdfContentPage> page(NewPage(0, 0, 100, 200));
        // SetRotation takes 45, -90 and 360 without complaint; they are refused later, when a
        // matrix is asked for.
        ASSERT_EQ(page->SetRotation(row.rotation), PDF_OK);
        EXPECT_EQ(page->GetRotation(), row.rotation);
        // The nines reveal whether a refused call wrote to its output: the error rows expect them
        // back.
        CPdfMatrix m = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(page->GetRotationMatrix(&m), row.status);
        ExpectMatrix(m, row.matrix);
        CPdfMatrix mapping = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(page->MakeTransformMappingContentToRect(&mapping, 0, 0, 50, 100), row.status);
    }
}

TEST(ContentPageTest, MappingOntoTheTargetRectangle)
{
    CRef<CPdfContentPage> page(NewPage(0, 0, 100, 200));
    CPdfMatrix m;
    ASSERT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, 50, 100), PDF_OK);
    // 50 / 100 and 100 / 200 both give the scale 0.5. The negative d flips y and f moves it back:
    // y 200 becomes -100 + 100 = 0, the rectangle's top edge.
    ExpectMatrix(m, {0.5f, 0, 0, -0.5f, 0, 100});
    CPdfPoint p = Apply(m, {0, 200});
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);
    p = Apply(m, {100, 0});
    EXPECT_FLOAT_EQ(p.x, 50);
    EXPECT_FLOAT_EQ(p.y, 100);

    ASSERT_EQ(page->SetRotation(90), PDF_OK);
    // A quarter turn swaps the sides, so the 100 x 200 box now fits a target 100 wide and 50 high.
    ASSERT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, 100, 50), PDF_OK);
    ExpectMatrix(m, {0, 0.5f, 0.5f, 0, 0, 0});
    p = Apply(m, {100, 200});
    EXPECT_FLOAT_EQ(p.x, 100);
    EXPECT_FLOAT_EQ(p.y, 50);

    // Every rotation fills an offset target exactly: the crop box's corners land on its corners.
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        CRef<CPdfContentPage> offset(NewPage(10, 20, 110, 220));
        offset->SetRotation(rotation);
        // The last two arguments are a width and a height: x runs from 30 to 30 + 60 = 90, y from
        // 40 to 40 + 90 = 130.
        ASSERT_EQ(offset->MakeTransformMappingContentToRect(&m, 30, 40, 60, 90), PDF_OK);
        float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (CPdfPoint corner : {CPdfPoint{10, 20}, CPdfPoint{110, 20}, CPdfPoint{10, 220}, CPdfPoint{110, 220}}) {
            p = Apply(m, corner);
            minX = fminf(minX, p.x);
            maxX = fmaxf(maxX, p.x);
            minY = fminf(minY, p.y);
            maxY = fmaxf(maxY, p.y);
        }
        EXPECT_FLOAT_EQ(minX, 30);
        EXPECT_FLOAT_EQ(maxX, 90);
        EXPECT_FLOAT_EQ(minY, 40);
        EXPECT_FLOAT_EQ(maxY, 130);
    }
}

TEST(ContentPageTest, CropBoxWithoutAreaIsRefused)
{
    // No area, no height, then no width: a scale taken from such a box would divide by a zero
    // side.
    for (CPdfRect box : {CPdfRect{0, 0, 0, 0}, CPdfRect{0, 0, 100, 0}, CPdfRect{5, 0, 5, 100}}) {
        CRef<CPdfContentPage> page(NewPage(box.x1, box.y1, box.x2, box.y2));
        CPdfMatrix m = {7, 7, 7, 7, 7, 7};
        EXPECT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, 50, 100), PDF_ERR_INVALID);
        EXPECT_EQ(m.a, 7);
    }
}
