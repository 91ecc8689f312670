/*
 * Checks the list of nodes that path construction builds, the box computed from it under the CTM,
 * and the decision whether the path is a rectangle. The devices get no bitmap, since nothing here
 * paints, but Begin has to run first to set the CTM. Both the box and the rectangle decision
 * disregard a trailing move, because it adds nothing to the shape.
 */
#include "RasterTestUtil.h"

#include "core/PdfErrors.h"

#include <math.h>

namespace {

// The nodes as text: "m 20 20 l 30 30".
std::string Nodes(const CPdfRasterDevice& device)
{
    std::string out;
    // Large enough for the longest entry: six %g floats of up to 12 characters with a space each,
    // plus the letter, come to 80.
    char buffer[96];
    for (const CPdfPathNode* p = device.m_pFirstNode; p; p = p->pNext) {
        if (p->nKind == CPdfPathNode::kCurveTo)
            snprintf(buffer, sizeof buffer, "c %g %g %g %g %g %g ", p->c1x, p->c1y, p->c2x, p->c2y, p->x, p->y);
        else
            snprintf(buffer, sizeof buffer, "%s %g %g ", p->nKind == CPdfPathNode::kMoveTo ? "m" : "l", p->x, p->y);
        out += buffer;
        if (p->pNext) {
            // Walking forwards while checking each back link proves the list consistent in both
            // directions, so every comparison of the text also tests the links.
            EXPECT_EQ(p->pNext->pPrev, p);
        }
    }
    if (device.m_pFirstNode) {
        EXPECT_EQ(device.m_pFirstNode->pPrev, nullptr);
    }
    return out;
}

// Only three sides are drawn by hand; ClosePath adds the fourth as a line node. A negative width
// and height cover the same area starting from the opposite corner.
void Rect(CPdfRasterDevice& device, float x, float y, float w, float h)
{
    device.MoveTo(x, y);
    device.LineTo(x + w, y);
    device.LineTo(x + w, y + h);
    device.LineTo(x, y + h);
    device.ClosePath();
}

}  // namespace

// Without a current point, lines and curves are refused, while closing is accepted and adds no
// node. Closing after a lone move adds nothing either, and the next move replaces that one, so "m
// 10 10" never shows in the list.
TEST(PathTest, Construction)
{
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
    float x, y;
    EXPECT_EQ(device.GetCurrentPoint(&x, &y), PDF_ERR_INVALID);
    EXPECT_EQ(device.LineTo(1, 1), PDF_ERR_INVALID);
    EXPECT_EQ(device.CurveTo(1, 1, 2, 2, 3, 3), PDF_ERR_INVALID);
    EXPECT_EQ(device.ClosePath(), PDF_OK);
    EXPECT_EQ(Nodes(device), "");
    device.MoveTo(10, 10);
    EXPECT_EQ(device.ClosePath(), PDF_OK);
    device.MoveTo(20, 20);
    device.LineTo(30, 30);
    EXPECT_EQ(Nodes(device), "m 20 20 l 30 30 ");
    device.CurveTo(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(device.ClosePath(), PDF_OK);
    EXPECT_EQ(Nodes(device), "m 20 20 l 30 30 c 1 2 3 4 5 6 l 20 20 ");
    // A close right at the start point still adds its line; a second close adds nothing new.
    device.MoveTo(7, 8);
    device.LineTo(7, 8);
    device.ClosePath();
    EXPECT_EQ(device.GetCurrentPoint(&x, &y), PDF_OK);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(Nodes(device), "m 20 20 l 30 30 c 1 2 3 4 5 6 l 20 20 m 7 8 l 7 8 l 7 8 ");
    device.NewPath();
    EXPECT_EQ(Nodes(device), "");
    // The square is stored as an ordinary closed path, with an explicit last line back to 0 0.
    EXPECT_EQ(device.AddUnitSquare(), PDF_OK);
    EXPECT_EQ(Nodes(device), "m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 ");
}

// The CTM maps x to 2x + 1 and y to 50 - y, so the line from (3, 4) to (5, 10) goes from (7, 46)
// to (11, 40); the flip means the minimum must be found after the transformation. A path of a
// single move has an all-zero box.
TEST(PathTest, BoundsUnderTheCtm)
{
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(CPdfMatrix{2, 0, 0, -1, 1, 50}), PDF_OK);
    float box[4];
    device.MoveTo(3, 4);
    device.GetPathBounds(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], 0);
    device.LineTo(5, 10);
    device.MoveTo(100, 100);  // trailing: not counted
    device.GetPathBounds(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(box[0], 7);
    EXPECT_EQ(box[1], 40);
    EXPECT_EQ(box[2], 11);
    EXPECT_EQ(box[3], 46);
    device.NewPath();
    device.MoveTo(0, 0);
    // The box encloses the control points, not the curve's own extent. They map to (21, 20) and
    // (-9, 20), although the curve itself only gets to y = 27.5.
    device.CurveTo(10, 30, -5, 30, 0, 0);
    device.GetPathBounds(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(box[0], -9);
    EXPECT_EQ(box[2], 21);
    EXPECT_EQ(box[1], 20);
    EXPECT_EQ(box[3], 50);
    // A NaN coordinate has to show in the box. Plain less-than comparisons would skip it silently
    // and return a box that looks valid.
    device.LineTo(NAN, 1);
    device.GetPathBounds(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_TRUE(isnan(box[0]) && isnan(box[3]));
}

// The decision is made on the transformed points, so a quarter turn or a flip still counts while
// 45 degrees does not. In the almost straight case the skew moves x by 0.00001 * 50 = 0.0005 pixel
// between the top and bottom corners, far below 1/128 (about 0.0078).
TEST(PathTest, RectangleTest)
{
    struct {
        const char* name;
        CPdfMatrix ctm;
        int shape;  // 0 re, 1 re drawn backwards, 2 re with a line back to its corner, 3 two rectangles,
                    // 4 a curve side, 5 re then a trailing move, 6 three sides, 7 re then a stray line
        bool rect;
    } const table[] = {
        {"re", kIdentityMatrix, 0, true},
        {"backwards", kIdentityMatrix, 1, true},
        {"closed again", kIdentityMatrix, 2, true},
        {"two subpaths", kIdentityMatrix, 3, false},
        {"curve", kIdentityMatrix, 4, false},
        {"trailing move", kIdentityMatrix, 5, true},
        {"three sides", kIdentityMatrix, 6, false},
        {"stray line", kIdentityMatrix, 7, false},
        {"rotated 45", CPdfMatrix{0.70710677f, 0.70710677f, -0.70710677f, 0.70710677f, 0, 0}, 0, false},
        {"rotated 90", CPdfMatrix{0, 1, -1, 0, 0, 0}, 0, true},
        {"flipped page", CPdfMatrix{2, 0, 0, -2, 0, 400}, 1, true},
        // Within 1/128 pixel of axis-aligned horizontally.
        {"almost straight", CPdfMatrix{1, 0, 0.00001f, 1, 0, 0}, 0, true},
    };
    for (const auto& row : table) {
        CPdfRasterDevice device(nullptr, nullptr);
        ASSERT_EQ(device.Begin(row.ctm), PDF_OK);
        switch (row.shape) {
        case 1:
            Rect(device, 110, 60, -100, -50);
            break;
        case 4:
            device.MoveTo(10, 10);
            device.LineTo(110, 10);
            // All points of this curve have x = 110, so it traces a straight side, yet the path
            // must be rejected because the node is a curve.
            device.CurveTo(110, 20, 110, 40, 110, 60);
            device.LineTo(10, 60);
            break;
        case 6:
            device.MoveTo(10, 10);
            device.LineTo(110, 10);
            device.LineTo(110, 60);
            break;
        default:
            Rect(device, 10, 10, 100, 50);
            break;
        }
        // Returning to the start corner once more adds no area and is tolerated, whereas the extra
        // line to (11, 10) of shape 7 ends away from the corner and disqualifies the path.
        if (row.shape == 2)
            device.LineTo(10, 10);
        if (row.shape == 3)
            Rect(device, 200, 200, 5, 5);
        if (row.shape == 5)
            device.MoveTo(300, 300);
        if (row.shape == 7)
            device.LineTo(11, 10);
        EXPECT_EQ(device.IsRectPath(), row.rect) << row.name;
    }
}
