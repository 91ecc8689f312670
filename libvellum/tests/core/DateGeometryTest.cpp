/*
 * Checks date parsing, formatting, conversion and comparison, and the rectangle, matrix and
 * quadrilateral helpers, mostly from tables of inputs and expected results. Date rows are parsed
 * and then formatted again, so one row covers both directions. The time conversion test changes
 * the TZ variable of the whole process and puts it back at the end. The geometry tests pin down
 * argument order and which borders count as inside.
 */
#include "core/PdfDateTime.h"
#include "core/PdfGeometry.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <time.h>

namespace {

std::string Formatted(const CPdfDateTime& date)
{
    CPdfAsciiStringBuffer text;
    // A non-fatal check, since GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(date.Format(text), PDF_OK);
    return text.CStr();
}

}  // namespace

TEST(DateTimeTest, ParseTable)
{
    // Mode 0 needs the "D:" prefix and mode 2 reads the same digits without it. Mode 1 has a
    // two-digit year: 49 becomes 2049 and 50 becomes 1950. A last field with one digit is dropped,
    // so "D:2024010203040" ends in seconds 00 and "+0" is formatted as Z.
    struct {
        int mode;
        const char* text;
        int status;
        const char* formatted;  // of the parsed date
    } const table[] = {
        {0, "D:2024", PDF_OK, "D:20240101000000Z"},
        {0, "D:20240229", PDF_OK, "D:20240229000000Z"},
        {0, "D:20230229", PDF_ERR_INVALID, nullptr},
        {0, "D:21000229", PDF_ERR_INVALID, nullptr},
        {0, "D:20000229", PDF_OK, "D:20000229000000Z"},
        {0, "D:202413", PDF_OK, "D:20241301000000Z"},  // a month without a day is not checked
        {0, "D:20241301", PDF_ERR_INVALID, nullptr},
        {0, "D:20240431", PDF_ERR_INVALID, nullptr},
        {0, "D:20240100", PDF_OK, "D:20240100000000Z"},
        {0, "D:20240102030405+05'30'", PDF_OK, "D:20240102030405+05'30"},
        {0, "D:20240102030405-08", PDF_OK, "D:20240102030405-08'00"},
        {0, "D:20240102030405+0", PDF_OK, "D:20240102030405Z"},
        {0, "D:20240102030405Z00'00'", PDF_OK, "D:20240102030405Z"},
        {0, "D:20240102030405+05x", PDF_ERR_INVALID, nullptr},
        {0, "D:20240102030405+05'3", PDF_OK, "D:20240102030405+05'00"},
        {0, "D:20240102030405+0a", PDF_ERR_INVALID, nullptr},
        {0, "D:20240102030405X", PDF_ERR_INVALID, nullptr},
        {0, "D:2024010203040", PDF_OK, "D:20240102030400Z"},
        {0, "D:20240102030a05", PDF_ERR_INVALID, nullptr},
        {0, "20240102", PDF_ERR_INVALID, nullptr},
        {0, "D", PDF_ERR_NOT_FOUND, nullptr},
        {0, "D:20", PDF_ERR_NOT_FOUND, nullptr},
        {0, "D:20x4", PDF_ERR_INVALID, nullptr},
        {2, "20240102", PDF_OK, "D:20240102000000Z"},
        {1, "490102030405Z", PDF_OK, "D:20490102030405Z"},
        {1, "500102030405Z", PDF_OK, "D:19500102030405Z"},
    };
    for (const auto& row : table) {
        CPdfDateTime date;
        EXPECT_EQ(date.Parse(row.mode, row.text, static_cast<unsigned>(strlen(row.text))), row.status) << row.text;
        // Rows that must fail have no formatted text, so the state a failed parse leaves behind is
        // not checked.
        if (row.formatted) {
            EXPECT_EQ(Formatted(date), row.formatted) << row.text;
        }
    }
    CPdfDateTime date;
    ASSERT_EQ(date.Parse(0, "D:20240102030405+05'30'", 23), PDF_OK);
    // The offset is kept in minutes: 5 * 60 + 30.
    EXPECT_EQ(date.m_nOffset, 330);
    // With -30 the hour part is 0, so the minus sign has to come from the whole offset and not
    // from the hours.
    date.m_nOffset = -30;
    EXPECT_EQ(Formatted(date), "D:20240102030405-00'30");
}

TEST(DateTimeTest, ToTimeIsTheUtcInstantWhateverTheLocalZone)
{
    struct {
        const char* text;
        long long seconds;
    } const table[] = {
        {"D:19700101000000Z", 0},
        {"D:20000301000000Z", 951868800},
        {"D:20240229120000+05'30'", 1709188200},
        {"D:20240229120000-08'00'", 1709236800},
        {"D:20380119031408Z", 2147483648LL},  // past 32 bits
        {"D:19691231235959Z", -1},
        {"D:99991231235959Z", 253402300799LL},
    };
    const char* oldTz = getenv("TZ");
    // Copied, because the pointer from getenv may no longer be valid after setenv; oldTz then
    // serves just to tell whether the variable was set.
    std::string saved = oldTz ? oldTz : "";
    for (const char* zone : {"UTC0", "EST5EDT", "Asia/Kolkata"}) {
        // A conversion that went through local time would give different seconds in the zones away
        // from UTC. The C library takes up the new zone through tzset.
        setenv("TZ", zone, 1);
        tzset();
        for (const auto& row : table) {
            CPdfDateTime date;
            ASSERT_EQ(date.Parse(0, row.text, static_cast<unsigned>(strlen(row.text))), PDF_OK);
            EXPECT_EQ(date.ToTime(), row.seconds) << row.text << " in " << zone;
            CPdfDateTime back;
            back.SetTime(row.seconds);
            EXPECT_EQ(back.ToTime(), row.seconds);
            EXPECT_EQ(back.Compare(date), 0);
        }
    }
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(DateTimeTest, CompareEmptyAndAccuracy)
{
    CPdfDateTime unset, a, b;
    EXPECT_TRUE(unset.IsEmpty());
    ASSERT_EQ(a.Parse(0, "D:20240101000000Z", 17), PDF_OK);
    ASSERT_EQ(b.Parse(0, "D:20240101010000+01'00'", 23), PDF_OK);
    EXPECT_EQ(a.Compare(b), 0);
    // An unset date sorts after a set one, and two unset dates are equal.
    EXPECT_EQ(unset.Compare(a), 1);
    EXPECT_EQ(a.Compare(unset), -1);
    EXPECT_EQ(unset.Compare(CPdfDateTime()), 0);
    // b is midnight UTC, written as 01:00 with offset +1 hour. The result is 11 seconds earlier:
    // 10 for the first argument, and the 1 in the second takes off a whole further second. The
    // offset is gone afterwards.
    b.SubtractAccuracy(10, 1, 0);
    EXPECT_EQ(Formatted(b), "D:20231231235949Z");
    EXPECT_EQ(a.Compare(b), 1);
    CPdfDateTime copy;
    copy.Assign(a);
    EXPECT_EQ(copy.Compare(a), 0);
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(GeometryTest, RectangleSetNormalisesWithYFirst)
{
    CPdfRect r;
    // Set takes the two y values and then the two x values, in either order: 10 and 20 are y, 5
    // and 1 are x. The fields and the brace initialiser go x1, y1, x2, y2.
    r.Set(10, 20, 5, 1);
    EXPECT_EQ(r.x1, 1);
    EXPECT_EQ(r.y1, 10);
    EXPECT_EQ(r.x2, 5);
    EXPECT_EQ(r.y2, 20);
    EXPECT_EQ(r.Width(), 4);
    EXPECT_EQ(r.Height(), 10);
    r.Set(-1, -3, -2, -7);
    EXPECT_TRUE(r.IsEqual(CPdfRect{-7, -3, -2, -1}));
    r.Offset(CPdfPoint{7, 3});
    EXPECT_TRUE(r.IsEqual(CPdfRect{0, 0, 5, 2}));
}

TEST(GeometryTest, ContainmentAndIntersection)
{
    const CPdfRect a{0, 0, 10, 10}, edge{10, 0, 20, 10}, inside{2, 2, 8, 8}, over{5, 5, 15, 15};
    EXPECT_TRUE(a.Contains(a));
    EXPECT_TRUE(a.Contains(inside));
    EXPECT_FALSE(inside.Contains(a));
    // Rectangles that share just the line x = 10 do not intersect, and a point on the border is
    // not contained, although a rectangle does contain itself.
    EXPECT_FALSE(a.Intersects(edge));
    EXPECT_TRUE(a.Intersects(over));
    EXPECT_TRUE(a.ContainsPoint(CPdfPoint{5, 5}));
    EXPECT_FALSE(a.ContainsPoint(CPdfPoint{0, 5}));
}

TEST(GeometryTest, RotationAndConvexOrder)
{
    CPdfMatrix m;
    m.MakeRotation(90);
    // The cosine of 90 degrees is not exactly zero in floating point, hence the tolerance.
    EXPECT_NEAR(m.a, 0, 1e-6);
    EXPECT_NEAR(m.d, 0, 1e-6);
    EXPECT_FLOAT_EQ(m.b, 1);
    EXPECT_FLOAT_EQ(m.c, -1);
    EXPECT_EQ(m.e, 0);

    struct {
        CPdfQuadrilateral in;
        int result;
        CPdfQuadrilateral out;
    } const table[] = {
        {{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, 1, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
        {{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 1, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
        {{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, 1, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}},
        {{{{0, 0}, {4, 0}, {0, 4}, {1, 1}}}, 0, {}},  // p3 inside the triangle
    };
    for (const auto& row : table) {
        // The fill value shows whether ToConvex wrote its output: when it returns 0, the four
        // points must still be -9.
        CPdfQuadrilateral out{{{-9, -9}, {-9, -9}, {-9, -9}, {-9, -9}}};
        EXPECT_EQ(row.in.ToConvex(&out), row.result);
        for (int i = 0; i < 4; ++i) {
            float x = row.result ? row.out.p[i].x : -9, y = row.result ? row.out.p[i].y : -9;
            EXPECT_EQ(out.p[i].x, x) << i;
            EXPECT_EQ(out.p[i].y, y) << i;
        }
    }
}

TEST(DateTimeTest, DumpLine)
{
    android_host::LogCapture capture;
    CPdfDateTime date;
    // The offset is -(5 * 60 + 30) = -330 minutes, and the logged text includes the line end.
    ASSERT_EQ(date.Parse(0, "D:20240102030405-05'30'", 23), PDF_OK);
    date.Dump("signed");
    EXPECT_EQ(capture.Texts("PdfTrace"), std::vector<std::string>{"signed: 2024-01-02 03:04:05 off=-330 min\n"});
}
