/*
 * Checks the exact bytes CPdfAppearanceStream writes for each tested operator, the form dictionary
 * and resources it builds, and how it remembers failures. One table of operator cases runs twice,
 * under the default locale and under one with a decimal comma. The other tests drive a fresh
 * writer and compare its content and dictionary entries as text. Resource entries exist only once
 * Begin has built the form dictionary, so tests that read them call it first. The last test has
 * external PDF readers parse the output.
 */
#include "ObjectHelpers.h"
#include "RasterScript.h"
#include "TestLocale.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include "annotations/PdfAppearanceStream.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <math.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

typedef CPdfAppearanceStream CWriter;
typedef CPdfAppearanceStream::CExtGState CState;

const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

std::string Content(const CWriter& writer)
{
    return std::string(writer.GetContent().Data(), writer.GetContent().Length());
}

// The text a form dictionary's entry is written as.
std::string EntryText(CPdfDictionary* pDictionary, const char* pKey)
{
    // A null dictionary also gives "(absent)", so a lookup that failed earlier shows up as a text
    // mismatch instead of a crash.
    CPdfObject* pValue = pDictionary ? pDictionary->Find(pKey) : nullptr;
    return pValue ? DumpText(pValue) : "(absent)";
}

// The dump of a value given in PDF syntax.
std::string Dumped(const char* pText)
{
    CPdfObject* pValue = LoadValue(pText);
    std::string text = pValue ? DumpText(pValue) : "(unparsed)";
    // LoadValue hands its caller a reference, which has to be released.
    if (pValue)
        pValue->Release();
    return text;
}

// Call only after Begin: the form dictionary is used unchecked. The result is borrowed from the
// writer, so callers do not release it.
CPdfDictionary* Resources(const CWriter& writer)
{
    CPdfDictionary* pResources = nullptr;
    writer.GetFormDictionary()->GetDictionary("Resources", &pResources);
    return pResources;
}

CPdfDictionary* ExtGStates(const CWriter& writer)
{
    CPdfDictionary* pStates = nullptr;
    Resources(writer)->GetDictionary("ExtGState", &pStates);
    return pStates;
}

CState Opacity(unsigned char nOpacity)
{
    CState state;
    state.InitForOpacity(nOpacity);
    return state;
}

const float kNaN = NAN;
const float kInf = INFINITY;

// expected is a std::string because some rows contain NUL bytes and give their length explicitly.
// write returns the status of its last call only; RunOperatorCases catches earlier failures
// through TakeStatus.
struct SOperatorCase {
    const char* name;
    std::function<int(CWriter&)> write;
    std::string expected;
};

// Colours are 0xRRGGBB, each byte divided by 255 and written with three decimals: 0xFF8000 gives
// 255/255 = 1.000, 128/255 = 0.502 and 0.000. Font sizes get one decimal, so 11.96 becomes 12.0,
// and a blank in a name is written as #20. Operands that are not finite are written as zero, since
// PDF has no syntax for them.
const SOperatorCase kOperatorCases[] = {
    {"stroke colour", [](CWriter& w) { return w.SetStrokeColor(0xFF8000); }, "1.000 0.502 0.000 RG\n"},
    {"colour's top byte ignored", [](CWriter& w) { return w.SetStrokeColor(0x7F0000FF); }, "0.000 0.000 1.000 RG\n"},
    {"fill colour", [](CWriter& w) { return w.SetFillColor(0x336699); }, "0.200 0.400 0.600 rg\n"},
    {"font size rounded", [](CWriter& w) { return w.SetFont("Helv", 11.96f); }, "/Helv 12.0 Tf\n"},
    {"blank in a font name", [](CWriter& w) { return w.SetFont("A B", 9); }, "/A#20B 9.0 Tf\n"},
    {"NaN font size", [](CWriter& w) { return w.SetFont("F1", kNaN); }, "/F1 0.0 Tf\n"},
    {"dash", [](CWriter& w) {
         const float dash[] = {3, 1};
         return w.SetDash(dash, 2, 0);
     },
     "[3.000 1.000] 0.000 d\n"},
    {"empty dash", [](CWriter& w) { return w.SetDash(nullptr, 0, 2.5f); }, "[] 2.500 d\n"},
    {"non-finite dash", [](CWriter& w) {
         const float dash[] = {kNaN};
         return w.SetDash(dash, 1, -kInf);
     },
     "[0.000] 0.000 d\n"},
    {"adjustments summed", [](CWriter& w) {
         // Adjacent adjustments are summed and written once, ahead of the next string: 100 + 50 =
         // 150.000.
         w.BeginTextArray(true);
         w.AddTextAdjustment(100);
         w.AddTextAdjustment(50);
         w.AddTextString("A", 1);
         return w.EndTextArray();
     },
     "[150.000 (A) ] TJ\n"},
    {"empty array dropped", [](CWriter& w) {
         // An array that received nothing leaves no trace, not even an empty "[] TJ"; the q before
         // it must survive.
         w.SaveState();
         w.BeginTextArray(true);
         return w.EndTextArray();
     },
     "q\n"},
    {"trailing adjustment dropped", [](CWriter& w) {
         // The second array begins with false, which keeps a pending adjustment as the "kept
         // adjustment" row shows. So the absence of -20 there proves that EndTextArray discarded
         // it.
         w.BeginTextArray(true);
         w.AddTextString("A", 1);
         w.AddTextAdjustment(-20);
         w.EndTextArray();
         w.BeginTextArray(false);
         w.AddTextString("B", 1);
         return w.EndTextArray();
     },
     "[(A) ] TJ\n[(B) ] TJ\n"},
    {"kept adjustment", [](CWriter& w) {
         // The adjustment is added before any array is open, and false carries it into the array
         // as its first element.
         w.AddTextAdjustment(7);
         w.BeginTextArray(false);
         w.AddTextString("B", 1);
         return w.EndTextArray();
     },
     "[7.000 (B) ] TJ\n"},
    {"escapes", [](CWriter& w) { return w.ShowText("a(b)\\", 5); }, "(a\\(b\\)\\\\)  Tj\n"},
    {"NUL and high bytes kept", [](CWriter& w) { return w.ShowText("x\0\n\r\xff", 5); },
     std::string("(x\0\\n\\r\xff)  Tj\n", 14)},
    {"identity cm", [](CWriter& w) { return w.Concat(kIdentity); },
     "1.000000 0.000000 0.000000 1.000000 0.000000 0.000000 cm\n"},
    {"non-finite cm", [](CWriter& w) { return w.Concat({kNaN, kInf, -kInf, -0.5f, 2, 1e-7f}); },
     "0.000000 0.000000 0.000000 -0.500000 2.000000 0.000000 cm\n"},
    {"line width", [](CWriter& w) { return w.SetLineWidth(1.5f); }, "1.500 w\n"},
    {"move and line", [](CWriter& w) {
         // Coordinates use fixed notation with three decimals, never an exponent. The tiny
         // negative value rounds to zero but keeps its sign, giving -0.000.
         w.MoveTo(1234567.25f, -0.0004f);
         return w.LineTo(kNaN, kInf);
     },
     "1234567.250 -0.000 m\n0.000 0.000 l\n"},
    {"curve", [](CWriter& w) { return w.CurveTo(1, 2, 3, 4, 5, 6.0625f); },
     "1.000 2.000 3.000 4.000 5.000 6.062 c\n"},
    {"rectangles", [](CWriter& w) {
         w.Rectangle(1, 2, 3, 4);
         // Two corners go in; origin, width and height come out: 15 - 10 = 5 and 50 - 20 = 30.
         CPdfRect rect = {10, 20, 15, 50};
         return w.RectangleFromRect(rect);
     },
     "1.000 2.000 3.000 4.000 re\n10.000 20.000 5.000 30.000 re\n"},
    {"painting", [](CWriter& w) {
         w.ClosePath();
         w.Stroke();
         // True selects the nonzero winding rule (f, b, W) and false the even-odd rule (f*, b*,
         // W*).
         w.Fill(true);
         w.Fill(false);
         w.FillStroke(true);
         w.FillStroke(false);
         w.Clip(true);
         w.Clip(false);
         return w.EndPath();
     },
     "h\nS\nf\nf*\nb\nb*\nW\nW*\nn\n"},
    {"text frame", [](CWriter& w) {
         w.BeginMarkedContent("Tx");
         w.BeginText();
         // Text offsets get two decimals. 2.125 is exact in binary, so it is a true tie and goes
         // to the even digit, 2.12; in the curve row 6.0625 becomes 6.062 the same way.
         w.MoveText(2.125f, -3);
         w.EndText();
         // The writer does not check nesting: Q is written although no q came before it.
         w.RestoreState();
         return w.EndMarkedContent();
     },
     "/Tx BMC\nBT\n2.12 -3.00 Td\nET\nQ\nEMC\n"},
    {"raw", [](CWriter& w) { return w.AppendRaw(CPdfStringT<char>("1 0 0 RG\n\0", 10)); },
     std::string("1 0 0 RG\n\0", 10)},
    {"gs by reset", [](CWriter& w) { return w.ResetStatus("GS0"); }, "/GS0 gs\n"},
};

// Each row gets its own writer, so no pending adjustment or status leaks into the next. Begin is
// not called, which shows that these operators work without a form dictionary.
void RunOperatorCases()
{
    for (const SOperatorCase& row : kOperatorCases) {
        SCOPED_TRACE(row.name);
        CWriter writer;
        EXPECT_EQ(row.write(writer), PDF_OK);
        EXPECT_EQ(Content(writer), row.expected);
        // Catches a failure in an earlier call of a row, whose own return value was ignored.
        EXPECT_EQ(writer.TakeStatus(), PDF_OK);
        EXPECT_FALSE(writer.InTextArray());
    }
}

}  // namespace

TEST(AppearanceStreamTest, OperatorsWriteExactBytes)
{
    RunOperatorCases();
}

TEST(AppearanceStreamTest, OperatorsWriteExactBytesUnderCommaLocale)
{
    CCommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma could be set";
    // Proves that printf-style formatting really writes a comma now; otherwise the rows could pass
    // without testing anything.
    char probe[16];
    snprintf(probe, sizeof(probe), "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");
    RunOperatorCases();
}

TEST(AppearanceStreamTest, TextArrayState)
{
    CWriter writer;
    writer.BeginTextArray(true);
    EXPECT_TRUE(writer.InTextArray());
    // An empty string still counts as an element, so the array is written as "[() ] TJ", unlike an
    // array that received nothing.
    writer.AddTextString("", 0);
    EXPECT_TRUE(writer.InTextArray());
    EXPECT_EQ(writer.EndTextArray(), PDF_OK);
    EXPECT_FALSE(writer.InTextArray());
    EXPECT_EQ(Content(writer), "[() ] TJ\n");
}

TEST(AppearanceStreamTest, BeginBuildsTheFormDictionary)
{
    CWriter writer;
    // Content is written before Begin to show that Begin does not clear it.
    writer.MoveTo(1, 1);
    CPdfMatrix matrix = {1, 0, 0, 1, -10, -20};
    // The second point lies below and left of the first, and /BBox is expected to keep the numbers
    // in the order passed, not sorted.
    ASSERT_EQ(writer.Begin({10, 20}, {0, 5}, matrix, nullptr), PDF_OK);
    CPdfDictionary* pForm = writer.GetFormDictionary();
    ASSERT_NE(pForm, nullptr);
    CPdfObject* pExpected = LoadValue("<< /Type /XObject /Subtype /Form /BBox [10.0 20.0 0.0 5.0] "
                                      "/Matrix [1.0 0.0 0.0 1.0 -10.0 -20.0] "
                                      "/Resources << /ProcSet [/PDF] >> >>");
    ASSERT_NE(pExpected, nullptr);
    EXPECT_TRUE(SameValue(pForm, pExpected)) << DumpText(pForm);
    pExpected->Release();
    // The content stays.
    EXPECT_EQ(Content(writer), "1.000 1.000 m\n");
    EXPECT_EQ(writer.GetMatrix().e, -10);

    CState state;
    // Reset comes first so that only the entries set afterwards are written: /LW and /LC, nothing
    // else.
    state.Reset();
    state.SetLineWidth(2);
    state.SetLineCap(1);
    // A second Begin on the same writer builds the resources anew, and the state passed to it is
    // stored under the name GS0.
    ASSERT_EQ(writer.Begin({0, 0}, {5, 5}, kIdentity, &state), PDF_OK);
    EXPECT_EQ(EntryText(ExtGStates(writer), "GS0"), Dumped("<< /LW 2.0 /LC 1 >>"));
}

TEST(AppearanceStreamTest, FontResources)
{
    CWriter writer;
    ASSERT_EQ(writer.Begin({0, 0}, {10, 10}, kIdentity, nullptr), PDF_OK);
    CPdfDictionary* pFonts = static_cast<CPdfDictionary*>(LoadValue("<< /Helv 5 0 R /ZaDb 6 0 R >>"));
    ASSERT_EQ(writer.SetFontResources(pFonts), PDF_OK);
    EXPECT_EQ(EntryText(Resources(writer), "Font"), DumpText(pFonts));
    pFonts->Release();
    ASSERT_EQ(writer.AddFontResource("F1", 12, 0), PDF_OK);
    // F1 is expected alone: AddFontResource does not merge with Helv and ZaDb set before, it
    // replaces the whole /Font dictionary.
    EXPECT_EQ(EntryText(Resources(writer), "Font"), Dumped("<< /F1 12 0 R >>"));
    EXPECT_EQ(writer.TakeStatus(), PDF_OK);
}

// Begin stores opacity 128 as GS0. The first 64 is new and becomes GS1, the second finds GS1, and
// 128 finds GS0 again. A gs operator is written for each call, but the dictionary ends with two
// entries.
TEST(AppearanceStreamTest, ExtGStateIsFoundOrAdded)
{
    CWriter writer;
    CState half = Opacity(128);
    ASSERT_EQ(writer.Begin({0, 0}, {10, 10}, kIdentity, &half), PDF_OK);
    EXPECT_EQ(writer.SetExtGState(Opacity(64)), PDF_OK);
    EXPECT_EQ(writer.SetExtGState(Opacity(64)), PDF_OK);
    EXPECT_EQ(writer.SetExtGState(half), PDF_OK);
    EXPECT_EQ(Content(writer), "/GS1 gs\n/GS1 gs\n/GS0 gs\n");
    CPdfDictionary* pStates = ExtGStates(writer);
    ASSERT_NE(pStates, nullptr);
    EXPECT_EQ(pStates->Size(), 2u);
    CState added;
    added.Reset();
    CPdfDictionary* pAdded = nullptr;
    ASSERT_EQ(pStates->GetDictionary("GS1", &pAdded), PDF_OK);
    // Reads the stored entry back into a state, so the comparison covers what was written to the
    // dictionary and not just the name chosen.
    added.ReadFrom(pAdded);
    EXPECT_TRUE(added.Matches(Opacity(64)));
    EXPECT_STREQ(added.m_blendMode, "Normal");
    EXPECT_FLOAT_EQ(added.m_fFillAlpha, 64 / 255.0f);
    // Opacity 255 carries no alpha.
    EXPECT_FALSE(Opacity(255).m_bHasStrokeAlpha);
}

TEST(AppearanceStreamTest, NewExtGStateNeverReplacesAnEntryInUse)
{
    CWriter writer;
    CState half = Opacity(128);
    ASSERT_EQ(writer.Begin({0, 0}, {10, 10}, kIdentity, &half), PDF_OK);
    CPdfDictionary* pStates = ExtGStates(writer);
    CPdfObject* pWide = LoadValue("<< /LW 9 >>");
    // Plants an entry under the name that would come next: with one entry the writer chose GS1, so
    // with two it would choose GS2. As that is taken, it must move on to GS3.
    ASSERT_EQ(pStates->SetValue("GS2", pWide), PDF_OK);
    // The dictionary keeps the value alive; only the test's own reference is given up here.
    pWide->Release();
    CState state;
    state.Reset();
    state.SetLineJoin(2);
    EXPECT_EQ(writer.SetExtGState(state), PDF_OK);
    EXPECT_EQ(Content(writer), "/GS3 gs\n");
    EXPECT_EQ(EntryText(pStates, "GS2"), Dumped("<< /LW 9 >>"));
    EXPECT_EQ(EntryText(pStates, "GS3"), Dumped("<< /LJ 2 >>"));
}

// Each row makes one failing call between two good ones. The failing call returns its own code,
// the writer remembers it through later successes, and TakeStatus hands it out once and clears it.
TEST(AppearanceStreamTest, FailuresAreSticky)
{
    struct {
        const char* name;
        std::function<int(CWriter&)> call;
        int status;
    } table[] = {
        {"ExtGState before Begin", [](CWriter& w) { return w.SetExtGState(Opacity(10)); }, PDF_ERR_INVALID},
        {"fonts before Begin", [](CWriter& w) { return w.SetFontResources(nullptr); }, PDF_ERR_INVALID},
        {"font reference before Begin", [](CWriter& w) { return w.AddFontResource("F1", 1, 0); }, PDF_ERR_INVALID},
        {"font without name", [](CWriter& w) { return w.SetFont(nullptr, 10); }, PDF_ERR_INVALID},
        {"marked content without tag", [](CWriter& w) { return w.BeginMarkedContent(nullptr); }, PDF_ERR_INVALID},
        {"negative dash count", [](CWriter& w) { return w.SetDash(nullptr, -1, 0); }, PDF_ERR_INVALID},
        // Refused by its length before a byte is read.
        {"content past 2 GB", [](CWriter& w) { return w.AppendRaw(CPdfStringT<char>("x", 0x7FFFFFFFu)); },
         PDF_ERR_NO_MEMORY},
        {"ExtGState not a dictionary", [](CWriter& w) {
             w.Begin({0, 0}, {1, 1}, kIdentity, nullptr);
             // Puts a number where the state dictionary belongs, so SetExtGState finds an entry of
             // the wrong type and has to refuse it.
             Resources(w)->SetInteger("ExtGState", 3);
             return w.SetExtGState(Opacity(10));
         },
         PDF_ERR_INVALID},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        CWriter writer;
        writer.MoveTo(1, 2);
        EXPECT_EQ(row.call(writer), row.status);
        // Later successes keep the failure; nothing of the failed call was written.
        EXPECT_EQ(writer.Stroke(), PDF_OK);
        EXPECT_EQ(Content(writer), "1.000 2.000 m\nS\n");
        EXPECT_EQ(writer.TakeStatus(), row.status);
        // The second call returns PDF_OK because the first one cleared the failure.
        EXPECT_EQ(writer.TakeStatus(), PDF_OK);
    }
    CWriter writer;
    // A failure recorded by hand is gone after SetStatus(PDF_OK) and ResetStatus. The null name is
    // accepted here, while SetFont and BeginMarkedContent refuse one.
    writer.SetStatus(PDF_ERR_NOT_FOUND);
    writer.SetStatus(PDF_OK);
    EXPECT_EQ(writer.ResetStatus(nullptr), PDF_OK);
    EXPECT_EQ(writer.TakeStatus(), PDF_OK);
}

// Everything the writer emits, under a comma locale and with non-finite operands, is content
// that the peers read without a complaint.
TEST(AppearanceStreamTest, PeersReadTheContentCleanly)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    // Active is not checked here: without a comma locale the test still runs and covers the
    // non-finite operands.
    CCommaLocale comma;
    CWriter writer;
    ASSERT_EQ(writer.Begin({0, 0}, {100, 100}, kIdentity, nullptr), PDF_OK);
    // The NaN is written as 0, giving [4.500 0.000]. That is still a valid pattern, as PDF forbids
    // only dashes that are all zero.
    const float dash[] = {4.5f, kNaN};
    writer.SaveState();
    // The NaN sits in the translation, where zero is harmless; as a scale it would make the matrix
    // singular.
    writer.Concat({0.5f, 0, 0, 0.5f, kNaN, 10.25f});
    writer.SetLineWidth(kInf);
    writer.SetLineWidth(2.5f);
    writer.SetDash(dash, 2, 0.5f);
    writer.SetStrokeColor(0x336699);
    writer.SetFillColor(0xFF8000);
    writer.MoveTo(10.5f, kNaN);
    writer.LineTo(90.25f, 80.125f);
    writer.CurveTo(1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f);
    writer.ClosePath();
    writer.FillStroke(true);
    writer.Rectangle(5.5f, 5.5f, kNaN, 20.75f);
    writer.Fill(false);
    writer.RestoreState();
    // Checked before the readers run, so that a refused call is not hidden by content that happens
    // to parse.
    ASSERT_EQ(writer.TakeStatus(), PDF_OK);
    CRasterScript script(Content(writer));
    std::string pdf = WriteTempFile("appearance.pdf", script.Pdf(100, 100));
    int exitCode = -1;
    // The order of the redirections matters: stderr first goes to the captured output, then stdout
    // is dropped. Reversed, both would be lost and errors would be empty whatever the reader
    // reported.
    std::string errors = RunCommand("mutool draw -q -N -r 36 -o /dev/null '" + pdf + "' 2>&1 >/dev/null", &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(errors, "");
    errors = RunCommand("pdftoppm -r 36 '" + pdf + "' 2>&1 >/dev/null", &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(errors, "");
    unlink(pdf.c_str());
}
