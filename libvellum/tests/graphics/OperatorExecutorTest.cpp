/*
 * Runs short pieces of page content through the operator executor into a small raster device, then
 * checks the status, the state left in the device and the painted pixels. The large table runs its
 * snippets in one call, a byte per call and split over two content streams; the state after each
 * run is copied into a plain struct and written as text, so whole runs can be compared. Smaller
 * tests cover the operand bound, devices without a state or a bitmap, fill and clip rules, and
 * text shown with a test font. Device and executor keep state between calls, so independent runs
 * get their own pair.
 */
#include "TestContent.h"
#include "TestFont.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string.h>
#include <vector>

namespace {

// With this as the base matrix one unit of content is one pixel, so coordinates in the snippets
// can be read as pixel positions.
const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

// A small device begun at the identity, bracketed like a page's content run.
struct SDevice {
    // The order of these members matters: bitmap points into pixels and device points to bitmap,
    // and members are built in the order of their declaration. A copy of the struct would still
    // point into the original.
    std::vector<uint32_t> pixels;
    CPdfBitmap bitmap;
    CPdfRasterDevice device;

    // Pixels start at 0, the value the painting test takes as untouched.
    explicit SDevice(int size = 16)
        : pixels(static_cast<size_t>(size) * size, 0), bitmap{pixels.data(), size, size}, device(&bitmap, nullptr)
    {
        // Begin has to come before any content; on a device that was not begun, ProcessData
        // returns PDF_ERR_BUSY.
        EXPECT_EQ(device.Begin(kIdentity), PDF_OK);
        EXPECT_EQ(device.BeginContent(), PDF_OK);
    }
    // Rows follow each other without padding: on a device 16 wide, At(5, 2) reads element 2 * 16 +
    // 5 = 37. The caller keeps x and y inside the bitmap.
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * bitmap.width + x]; }
};

// What the content left in the device, as text: equal texts mean equal states.
struct SState {
    int status = 0;
    CPdfMatrix ctm{};
    uint32_t fill = 0, stroke = 0;
    int fillComponents = 0, strokeComponents = 0;
    float width = 0, miter = 0, flatness = 0, phase = 0;
    int cap = 0, join = 0;
    std::vector<float> dash;
    // Bits that add up: the table expects 1 after W*, 2 after W and 3 after both. A painting
    // operator, n included, uses the clip and brings this back to 0.
    int pendingClip = 0;
    CPdfMatrix tm{}, tlm{};
    float fontSize = 0, leading = 0, hscale = 0, rise = 0, charSpacing = 0, wordSpacing = 0;
    int renderMode = 0;
    bool hasPoint = false;
    float px = 0, py = 0;
    // The number of q not yet matched by Q, without those beyond the bound on saved states.
    int depth = 0;
    // Becomes 1 when a font or text could not be used although the content went on; two failed
    // shows in one run still give 1.
    int incomplete = 0;
    // The last two values are the far edges: clip[2] is 16 with no clip on the default device, and
    // both are 4 after clipping to 0 0 4 4 re.
    int clip[4] = {0, 0, 0, 0};

    // A field added to the struct has to be written here too, or the runs are no longer compared
    // on it. The stream prints floats with six significant digits, so smaller differences between
    // runs do not show.
    std::string Text() const
    {
        std::ostringstream s;
        auto m = [&](const CPdfMatrix& x) { s << "[" << x.a << " " << x.b << " " << x.c << " " << x.d << " " << x.e << " " << x.f << "]"; };
        s << "status " << status << " ctm ";
        m(ctm);
        // The stream keeps its number base until told otherwise, so std::dec must follow the two
        // colours or the counts after them would print in hex.
        s << std::hex << " fill " << fill << " stroke " << stroke << std::dec << " comps " << fillComponents << "/"
          << strokeComponents << " w " << width << " cap " << cap << " join " << join << " miter " << miter
          << " flat " << flatness << " dash";
        for (float d : dash)
            s << " " << d;
        s << " phase " << phase << " pending " << pendingClip << " tm ";
        m(tm);
        s << " tlm ";
        m(tlm);
        s << " font " << fontSize << " TL " << leading << " Tz " << hscale << " Ts " << rise << " Tc " << charSpacing
          << " Tw " << wordSpacing << " Tr " << renderMode << " point " << hasPoint << " " << px << " " << py
          << " depth " << depth << " incomplete " << incomplete << " clip " << clip[0] << " " << clip[1] << " "
          << clip[2] << " " << clip[3];
        return s.str();
    }
};

// Copies values out, so the result stays usable after the device is gone. The device must have
// been begun, since most fields are read through m_pState.
SState Snapshot(CPdfRasterDevice& d, int status)
{
    SState s;
    s.status = status;
    CPdfGraphicsState* g = d.m_pState;
    s.ctm = g->m_CTM;
    s.fill = g->GetFillColorSpace()->GetARGB();
    s.stroke = g->GetStrokeColorSpace()->GetARGB();
    s.fillComponents = g->GetFillColorSpace()->GetComponentCount();
    s.strokeComponents = g->GetStrokeColorSpace()->GetComponentCount();
    s.width = g->m_fLineWidth;
    s.cap = g->m_nLineCap;
    s.join = g->m_nLineJoin;
    s.miter = g->m_fMiterLimit;
    s.flatness = g->m_fFlatness;
    const CPdfDash* pDash = g->GetDash();
    s.dash.assign(pDash->pValues, pDash->pValues + pDash->nCount);
    s.phase = pDash->fPhase;
    s.pendingClip = d.m_nPendingClip;
    s.tm = d.m_TextMatrix;
    s.tlm = d.m_TextLineMatrix;
    s.fontSize = g->m_fFontSize;
    s.leading = g->m_fLeading;
    s.hscale = g->m_fHorizontalScaling;
    s.rise = g->m_fRise;
    s.charSpacing = g->m_fCharSpacing;
    s.wordSpacing = g->m_fWordSpacing;
    s.renderMode = g->m_nRenderMode;
    // The status of GetCurrentPoint serves as the flag that tells an open path from a finished
    // one; after S or f the checks expect it to be false.
    s.hasPoint = d.GetCurrentPoint(&s.px, &s.py) == PDF_OK;
    // The state the content starts with has m_pContentBase as its previous one and counts as 0.
    // After "q q Q" one state lies above it, which gives a depth of 1.
    for (CPdfGraphicsState* p = g; p && p->m_pPrevious != d.m_pContentBase; p = p->m_pPrevious)
        ++s.depth;
    s.incomplete = d.m_nIncomplete;
    d.GetClipBox(&s.clip[0], &s.clip[1], &s.clip[2], &s.clip[3]);
    return s;
}

// ProcessData is an argument of Snapshot, so the run is over before Snapshot reads the device
// through its reference. There is no document and there are no resources, and the rows on fonts,
// Do, sh and gs rely on those look-ups failing.
SState RunWhole(const std::string& content)
{
    SDevice d;
    CPdfOperatorExecutor executor(nullptr, &d.device);
    executor.SetResources(nullptr);
    return Snapshot(d.device, executor.ProcessData(content.data(), content.size(), true));
}

SState RunBytes(const std::string& content)
{
    SDevice d;
    CPdfOperatorExecutor executor(nullptr, &d.device);
    executor.SetResources(nullptr);
    int status = PDF_OK;
    // Stops at the first error, because further bytes could change the status or state that is to
    // be compared with the single call.
    for (size_t i = 0; i < content.size() && status == PDF_OK; ++i)
        status = executor.ProcessData(&content[i], 1, false);
    // The empty last call ends a token that reaches the end of the content. In "0 0 1 rg" the
    // final rg could still grow into a longer word until the executor hears that nothing follows.
    if (status == PDF_OK)
        status = executor.ProcessData("", 0, true);
    return Snapshot(d.device, status);
}

// The content cut at a blank near its middle into two streams of a /Contents array.
SState RunTwoStreams(const std::string& content)
{
    // "0 0 1 rg" has 8 bytes, so the search starts at 4 and finds the blank at 5: the operands end
    // up in the first stream and rg in the second. Content with no blank from there on, such as
    // "cs", goes whole into the first stream and leaves the second empty.
    size_t cut = content.find(' ', content.size() / 2);
    if (cut == std::string::npos)
        cut = content.size();
    std::string pdf = OnePagePdf("/MediaBox [0 0 16 16] /Contents [4 0 R 5 0 R]",
                                 {StreamObject(content.substr(0, cut)), StreamObject(content.substr(cut))});
    // The page and the executor are given a raw pointer to the document, so doc is declared before
    // them and destroyed after them.
    STestDocument doc = OpenPdfBytes(pdf);
    EXPECT_EQ(doc.status, PDF_OK);
    PagePtr page(new CPdfPage());
    EXPECT_EQ(page->Open(doc.document.get(), 0), PDF_OK);
    // Holds the same two references as the page's /Contents: objects 4 and 5 are the streams made
    // above.
    CPdfArray* pArray = CPdfArray::Create();
    pArray->InsertReference(0, 4, 0);
    pArray->InsertReference(1, 5, 0);
    SDevice d;
    CPdfOperatorExecutor executor(doc.document.get(), &d.device);
    // Null as in the other two runs, so that failed look-ups leave the same status and state here.
    executor.SetResources(nullptr);
    SState s = Snapshot(d.device, page->RunContentArray(&executor, pArray));
    pArray->Release();
    return s;
}

// content is null in rows whose text is built at run time, and check is empty where the status
// alone is tested.
struct SCase {
    const char* content;
    int status;
    std::function<void(const SState&)> check;
};

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// ARGB with alpha in the top byte, so these are opaque colours as GetARGB returns them.
const uint32_t kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

}  // namespace

// A run ends at the first operator that fails and keeps the state reached so far: "1 2 3 Tj q"
// stays at depth 0. The failing operator may already have changed something. With a leading of 10,
// a ' given the number 5 has moved the line to -10 before it refuses the operand, and " given
// three numbers has set the character spacing to 2.
TEST(OperatorExecutorTest, SnippetsGiveStatusAndStateWholeInBytesAndOverTwoStreams)
{
    const std::string manyQ = Repeat("q ", 1030);
    // Operators differ in strictness, so one row's rule does not carry over to another operator:
    // 10 Td is an error but 10 TD changes nothing, and /a Ts fails while /a Tc keeps the old
    // spacing. Colours are clamped (1.5 g is white), M raises 0.5 to 1, and J stores 9 as it is. A
    // matrix result too large for a float is dropped without an error: after two cm of 1e30 the
    // matrix stays at 1e30. A new cm applies before the old one, so scaling by 2 keeps the offset
    // 10, 20.
    const std::vector<SCase> cases = {
        // Colour.
        {"0 0 1 rg", 0, [](const SState& s) { EXPECT_EQ(s.fill, kBlue); }},
        {"1 0 0 rg 0 0 1 1 rg", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.fill, kRed); EXPECT_EQ(s.fillComponents, 3); }},
        {"0 0 0 1 0 k", 0, [](const SState& s) { EXPECT_EQ(s.fillComponents, 4); EXPECT_LT(s.fill & 0xFFFFFF, 0x404040u); }},
        {"1 0 0 rg 0 0 0 k", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.fillComponents, 4); }},
        {"1.5 g -1 G", 0, [](const SState& s) { EXPECT_EQ(s.fill, kWhite); EXPECT_EQ(s.stroke, kBlack); }},
        {"1 0 0 RG 0 0 1 1 RG", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.stroke, kRed); }},
        {"0 0 1 rg q 1 0 0 rg Q", 0, [](const SState& s) { EXPECT_EQ(s.fill, kBlue); EXPECT_EQ(s.depth, 0); }},
        {"/DeviceRGB cs 0 1 0 sc", 0, [](const SState& s) { EXPECT_EQ(s.fill, 0xFF00FF00u); }},
        {"/DeviceRGB cs 1 sc", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.fill, kBlack); }},
        {"/DeviceRGB CS 1 0 (x) SC", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.stroke, kRed); }},
        {"/DeviceGray CS 1 SCN", 0, [](const SState& s) { EXPECT_EQ(s.stroke, kWhite); }},
        {"/DeviceGray cs /P1 scn", PDF_ERR_INVALID, nullptr},
        {"/DeviceGray CS /P1 SCN", PDF_ERR_INVALID, nullptr},
        {"/DeviceGray cs 1 /P1 /P2 scn", PDF_ERR_INVALID, nullptr},
        {"cs", PDF_ERR_INVALID, nullptr},
        {"5 cs", PDF_ERR_INVALID, nullptr},
        // Graphics state.
        {"[3 -1] 0 d", PDF_ERR_INVALID, [](const SState& s) { EXPECT_TRUE(s.dash.empty()); }},
        {"[2 1] 3 d [] 0 d", 0, [](const SState& s) { EXPECT_TRUE(s.dash.empty()); EXPECT_EQ(s.phase, 0); }},
        {"[0 0] 0 d", 0, [](const SState& s) { EXPECT_EQ(s.dash, (std::vector<float>{0, 0})); }},
        {"[1 2] 0.5 d", 0, [](const SState& s) { EXPECT_EQ(s.dash, (std::vector<float>{1, 2})); EXPECT_EQ(s.phase, 0.5f); }},
        {"[1 /a] 0 d", PDF_ERR_INVALID, nullptr},
        {"[1] d", PDF_ERR_INVALID, nullptr},
        {"2 J 1.0 j", 0, [](const SState& s) { EXPECT_EQ(s.cap, 2); EXPECT_EQ(s.join, 1); }},
        {"9 J", 0, [](const SState& s) { EXPECT_EQ(s.cap, 9); }},
        {"1.5 J", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.cap, 0); }},
        {"0.5 M", 0, [](const SState& s) { EXPECT_EQ(s.miter, 1); }},
        {"4 M 1 2 M", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.miter, 4); }},
        {"3 w -1 w", PDF_ERR_WRONG_TYPE, [](const SState& s) { EXPECT_EQ(s.width, 3); }},
        {"200 i", 0, [](const SState& s) { EXPECT_EQ(s.flatness, 0); }},
        {"50 i", 0, [](const SState& s) { EXPECT_EQ(s.flatness, 50); }},
        {"i", 0, [](const SState& s) { EXPECT_EQ(s.flatness, 0); }},
        {"1 0 0 1 10 20 cm 2 0 0 2 0 0 cm", 0,
         [](const SState& s) { EXPECT_EQ(s.ctm.a, 2); EXPECT_EQ(s.ctm.e, 10); EXPECT_EQ(s.ctm.f, 20); }},
        {"1 0 0 1 10 cm", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.ctm.e, 0); }},
        {"1 0 0 1 10 20 30 cm", PDF_ERR_INVALID, nullptr},
        {"1000000000000000000000000000000.0 0 0 1 0 0 cm 1000000000000000000000000000000.0 0 0 1 0 0 cm", 0, [](const SState& s) { EXPECT_EQ(s.ctm.a, 1e30f); }},
        {"q 2 0 0 2 5 5 cm 3 w Q", 0, [](const SState& s) { EXPECT_EQ(s.ctm.a, 1); EXPECT_EQ(s.width, 1); }},
        {"Q Q", 0, [](const SState& s) { EXPECT_EQ(s.depth, 0); }},
        {"q q Q", 0, [](const SState& s) { EXPECT_EQ(s.depth, 1); }},
        {"q 1", PDF_OK, [](const SState& s) { EXPECT_EQ(s.depth, 1); }},
        {"1 q", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.depth, 0); }},
        // Paths and painting.
        {"10 10 m 20 20 l 30 30 40 40 50 50 c S", 0, [](const SState& s) { EXPECT_FALSE(s.hasPoint); EXPECT_EQ(s.incomplete, 0); }},
        {"10 10 m 20 20 l 1 S", PDF_ERR_INVALID, [](const SState& s) { EXPECT_TRUE(s.hasPoint); EXPECT_EQ(s.px, 20); }},
        {"20 20 l 30 30 40 40 50 50 c", 0, [](const SState& s) { EXPECT_FALSE(s.hasPoint); }},
        {"1 2 3 4 v", PDF_ERR_INVALID, nullptr},
        {"1 2 3 4 y", PDF_ERR_INVALID, nullptr},
        {"h", 0, [](const SState& s) { EXPECT_FALSE(s.hasPoint); }},
        {"1 1 m 1 h", PDF_ERR_INVALID, [](const SState& s) { EXPECT_TRUE(s.hasPoint); }},
        {"1 1 m 2 2 3 3 v", 0, [](const SState& s) { EXPECT_EQ(s.px, 3); EXPECT_EQ(s.py, 3); }},
        {"1 1 m 2 2 3 3 y", 0, [](const SState& s) { EXPECT_EQ(s.px, 3); }},
        {"1 2 m 3 4 5 6 re", 0, [](const SState& s) { EXPECT_EQ(s.px, 3); EXPECT_EQ(s.py, 4); }},
        {"1 2 m", 0, [](const SState& s) { EXPECT_EQ(s.px, 1); EXPECT_EQ(s.py, 2); }},
        {"1 m", PDF_ERR_INVALID, [](const SState& s) { EXPECT_FALSE(s.hasPoint); }},
        {"1 2 3 re", PDF_ERR_INVALID, [](const SState& s) { EXPECT_FALSE(s.hasPoint); }},
        {"0 0 8 8 re f", 0, [](const SState& s) { EXPECT_FALSE(s.hasPoint); EXPECT_EQ(s.incomplete, 0); }},
        {"0 0 8 8 re 1 f", PDF_ERR_INVALID, [](const SState& s) { EXPECT_TRUE(s.hasPoint); }},
        {"0 0 4 4 re W n", 0, [](const SState& s) { EXPECT_EQ(s.pendingClip, 0); EXPECT_EQ(s.clip[2], 4); EXPECT_EQ(s.clip[3], 4); }},
        {"0 0 4 4 re W 1 n", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.pendingClip, 2); EXPECT_EQ(s.clip[2], 16); }},
        {"W W*", 0, [](const SState& s) { EXPECT_EQ(s.pendingClip, 3); }},
        {"W*", 0, [](const SState& s) { EXPECT_EQ(s.pendingClip, 1); }},
        {"1 W", 0, [](const SState& s) { EXPECT_EQ(s.pendingClip, 0); }},
        {"q 0 0 4 4 re W n Q", 0, [](const SState& s) { EXPECT_EQ(s.clip[2], 16); }},
        {"0 0 4 4 re 0 0 m 2 2 l B", 0, [](const SState& s) { EXPECT_FALSE(s.hasPoint); }},
        {"0 0 4 4 re W B*", 0, [](const SState& s) { EXPECT_EQ(s.clip[2], 4); EXPECT_EQ(s.pendingClip, 0); }},
        {"S s b b*", 0, [](const SState& s) { EXPECT_EQ(s.incomplete, 0); }},
        {"1 1 m 5 5 l 1 s", PDF_ERR_INVALID, [](const SState& s) { EXPECT_TRUE(s.hasPoint); }},
        // Text.
        {"BT 1 0 0 1 5 6 Tm 10 20 Td ET", 0,
         [](const SState& s) { EXPECT_EQ(s.tm.e, 15); EXPECT_EQ(s.tm.f, 26); EXPECT_EQ(s.tlm.e, 15); }},
        {"BT 2 0 0 2 0 0 Tm 1 1 Td", 0, [](const SState& s) { EXPECT_EQ(s.tm.e, 2); EXPECT_EQ(s.tm.f, 2); }},
        {"14 TL T*", 0, [](const SState& s) { EXPECT_EQ(s.tm.f, -14); EXPECT_EQ(s.leading, 14); }},
        {"10 TD", 0, [](const SState& s) { EXPECT_EQ(s.tm.e, 0); EXPECT_EQ(s.leading, 0); }},
        {"10 Td", PDF_ERR_INVALID, nullptr},
        {"3 -4 TD", 0, [](const SState& s) { EXPECT_EQ(s.leading, 4); EXPECT_EQ(s.tm.e, 3); EXPECT_EQ(s.tm.f, -4); }},
        {"1 0 0 1 5 Tm", PDF_ERR_INVALID, nullptr},
        {"1000000000000000000000000000000.0 0 0 1 0 0 Tm 1000000000000000000000000000000.0 0 Td 1 0 Td", 0, [](const SState& s) { EXPECT_EQ(s.tm.e, 1e30f); }},
        {"1000000000000000000000000000000.0 0 0 1 0 0 Tm 1000000000000000000000000000000.0 0 Td", 0, [](const SState& s) { EXPECT_EQ(s.tm.e, 0); }},
        {"BT 5 5 Td BT", 0, [](const SState& s) { EXPECT_EQ(s.tm.e, 0); EXPECT_EQ(s.tlm.f, 0); }},
        {"1 T*", PDF_ERR_INVALID, nullptr},
        {"8 Tr", 0, [](const SState& s) { EXPECT_EQ(s.renderMode, 0); }},
        {"3 Tr", 0, [](const SState& s) { EXPECT_EQ(s.renderMode, 3); }},
        {"2 Tc /a Tc", 0, [](const SState& s) { EXPECT_EQ(s.charSpacing, 2); }},
        {"150 Tz (x) Tz 4 TL (y) TL", 0, [](const SState& s) { EXPECT_EQ(s.hscale, 1.5f); EXPECT_EQ(s.leading, 4); }},
        {"3 Tw", 0, [](const SState& s) { EXPECT_EQ(s.wordSpacing, 3); }},
        {"(x) Tw", PDF_ERR_INVALID, nullptr},
        {"2 Ts", 0, [](const SState& s) { EXPECT_EQ(s.rise, 2); }},
        {"/a Ts", PDF_ERR_INVALID, nullptr},
        // Without resources the font look-up fails after the size is set; the content goes on.
        {"/F1 12 Tf 1 2 m", 0, [](const SState& s) { EXPECT_EQ(s.fontSize, 12); EXPECT_EQ(s.incomplete, 1); EXPECT_EQ(s.px, 1); }},
        {"12 /F1 Tf", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.fontSize, 0); }},
        {"(abc) Tj", 0, [](const SState& s) { EXPECT_EQ(s.incomplete, 1); }},
        {"() Tj", 0, [](const SState& s) { EXPECT_EQ(s.incomplete, 0); }},
        {"1 2 3 Tj q", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.depth, 0); }},
        {"[(A) -500 (B)] TJ", 0, [](const SState& s) { EXPECT_EQ(s.incomplete, 1); }},
        {"[(A) /x] TJ", PDF_ERR_INVALID, nullptr},
        {"[(A)] [(B)] TJ", PDF_ERR_INVALID, nullptr},
        {"10 TL (x) '", 0, [](const SState& s) { EXPECT_EQ(s.tm.f, -10); EXPECT_EQ(s.incomplete, 1); }},
        {"10 TL 5 '", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.tm.f, -10); }},
        {"10 TL 0 1 (x) \"", 0,
         [](const SState& s) { EXPECT_EQ(s.wordSpacing, 0); EXPECT_EQ(s.charSpacing, 1); EXPECT_EQ(s.tm.f, -10); }},
        {"5 Tw /a 1 (x) \"", PDF_ERR_WRONG_TYPE, [](const SState& s) { EXPECT_EQ(s.wordSpacing, 5); }},
        {"2 /a (x) \"", PDF_ERR_WRONG_TYPE, [](const SState& s) { EXPECT_EQ(s.wordSpacing, 2); }},
        {"1 2 3 \"", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.charSpacing, 2); }},
        {"1 (x) \"", PDF_ERR_INVALID, nullptr},
        // Executor rules.
        {"BX /Foo 1 2 zzz EX q", 0, [](const SState& s) { EXPECT_EQ(s.depth, 1); }},
        {"zzz", PDF_ERR_INVALID, nullptr},
        {"EX", PDF_ERR_INVALID, nullptr},
        {"BX BX EX zzz EX zzz", PDF_ERR_INVALID, nullptr},
        {"BX BX EX zzz EX q", 0, [](const SState& s) { EXPECT_EQ(s.depth, 1); }},
        {"1 null 2 m", PDF_ERR_UNSUPPORTED, [](const SState& s) { EXPECT_FALSE(s.hasPoint); }},
        {"1 2 ] m", PDF_ERR_INVALID, nullptr},
        {"<< /A 1 >> >> q", PDF_ERR_INVALID, [](const SState& s) { EXPECT_EQ(s.depth, 0); }},
        {"{ q }", PDF_ERR_INVALID, nullptr},
        {"/P0 << /MCID 0 >> BDC EMC /Tag MP /T << /A [1 2] >> DP /Perceptual ri /x BMC EMC", 0, nullptr},
        {"0 0 d0", PDF_ERR_INVALID, nullptr},
        {"1 0 0 1 0 0 d1", PDF_ERR_INVALID, nullptr},
        {"BI /W 1 ID", PDF_ERR_INVALID, nullptr},
        // Without resources there is no XObject or shading to paint and no parameter dictionary.
        {"/X0 Do q", PDF_ERR_NOT_FOUND, nullptr},
        {"/S0 sh", PDF_ERR_NOT_FOUND, nullptr},
        {"/G0 gs", PDF_ERR_NOT_FOUND, nullptr},
        {"true false (s) <414243> /n m", PDF_ERR_INVALID, nullptr},
        // The saved-state bound: q beyond 1,024 are only counted, and Q consumes them first.
        {"", 0, nullptr},
    };
    std::vector<SCase> all = cases;
    const std::string q1030 = manyQ;
    // Of 1030 q, 1024 save a state and 6 are only counted. Six Q use up the count and leave depth
    // 1024; the seventh restores a state and leaves 1023.
    all.push_back({nullptr, 0, [](const SState& s) { EXPECT_EQ(s.depth, 1024); }});
    all.push_back({nullptr, 0, [](const SState& s) { EXPECT_EQ(s.depth, 1023); }});
    // Shares its index with all, so strings have to be pushed in the order of the rows. The loop
    // runs over cases because the two added rows have a null content, from which no std::string
    // can be built.
    std::vector<std::string> contents;
    for (const SCase& c : cases)
        contents.push_back(c.content);
    contents.push_back(q1030 + Repeat("Q ", 6));
    contents.push_back(q1030 + Repeat("Q ", 7));
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& content = contents[i];
        SCOPED_TRACE(content.size() > 80 ? content.substr(0, 80) + "..." : content);
        SState whole = RunWhole(content);
        EXPECT_EQ(whole.status, all[i].status);
        // Calling an empty std::function throws, so rows without a check are skipped.
        if (all[i].check)
            all[i].check(whole);
        // The other runs are held against the first one and not against the table. An operator
        // whose result depended on where a call or a stream ends would show here, even in a field
        // that its row does not check.
        EXPECT_EQ(RunBytes(content).Text(), whole.Text());
        EXPECT_EQ(RunTwoStreams(content).Text(), whole.Text());
    }
}

// Ten thousand operands are accepted and one more is an error. The accepted run also shows that m
// tolerates more operands than the two it needs.
TEST(OperatorExecutorTest, OperandStackIsBoundedAndRecycled)
{
    EXPECT_EQ(RunWhole(Repeat("0 ", 10000) + "m").status, PDF_OK);
    EXPECT_EQ(RunWhole(Repeat("0 ", 10001) + "m").status, PDF_ERR_INVALID);
    // An array counts as one operand, whatever it holds.
    EXPECT_EQ(RunWhole("[" + Repeat("0 ", 20000) + "] 0 d").status, PDF_OK);

    SDevice d;
    CPdfOperatorExecutor executor(nullptr, &d.device);
    executor.SetResources(nullptr);
    // Six operands of different kinds. The newline ends the BMC token, so the operator has run and
    // cleared them when the count is read, although this call is not the last one.
    std::string line = "/N (s) 3.5 true [1] << /A 1 >> BMC\n";
    ASSERT_EQ(executor.ProcessData(line.data(), line.size(), false), PDF_OK);
    EXPECT_EQ(executor.GetOperandCount(), 0u);
    // Recycled operands take the new value and type.
    std::string next = "7 8.5 m 1 /N 2 (s) 3 true";
    // The operands after m have no operator. Content may end that way and still return PDF_OK, and
    // the current point set by m stays to be checked.
    ASSERT_EQ(executor.ProcessData(next.data(), next.size(), true), PDF_OK);
    float x = 0, y = 0;
    ASSERT_EQ(d.device.GetCurrentPoint(&x, &y), PDF_OK);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8.5f);
}

// Begin is not called on this device, so even q, which takes no operands, is refused.
TEST(OperatorExecutorTest, DeviceWithoutStateRefusesContent)
{
    CPdfRasterDevice device(nullptr, nullptr);
    CPdfOperatorExecutor executor(nullptr, &device);
    executor.SetResources(nullptr);
    EXPECT_EQ(executor.ProcessData("q", 1, true), PDF_ERR_BUSY);
}

// Here the device is begun but has no bitmap: painting operators have nowhere to paint, yet the
// content has to run to its end and leave the right state.
TEST(OperatorExecutorTest, BitmapLessDeviceRunsEveryOperator)
{
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(kIdentity), PDF_OK);
    CPdfOperatorExecutor executor(nullptr, &device);
    executor.SetResources(nullptr);
    const std::string content =
        "q 1 0 0 1 5 5 cm 0 0 1 rg 0 0 10 10 re W* f 0 0 m 5 5 l S BT 1 0 0 1 2 3 Tm (a) Tj ET Q 2 0 0 2 0 0 cm";
    EXPECT_EQ(executor.ProcessData(content.data(), content.size(), true), PDF_OK);
    // Q has taken back the move by 5, 5, so the last cm scales the identity and gives 2.
    EXPECT_EQ(device.m_pState->m_CTM.a, 2);
    // The text matrix is held by the device and not by the saved state, so the 2 set by Tm
    // outlasts both ET and Q. Without a font, (a) adds no advance to it.
    EXPECT_EQ(device.m_TextMatrix.e, 2);
}

TEST(OperatorExecutorTest, FillsPaintTheirRuleAndClipsAfterPainting)
{
    struct SPixelCase {
        const char* content;
        std::vector<std::pair<int, int>> painted;
        std::vector<std::pair<int, int>> untouched;
    };
    // The inner rectangle has winding number 2 when both are drawn the same way: nonzero fills it
    // and even-odd leaves a hole. The width of -8 reverses its direction, the windings cancel to
    // 0, and nonzero leaves the hole too. A line of width 4 along y = 8 covers 6 to 10, so row 7
    // is painted and row 2 is not. In the triangle, s adds the closing edge through 8, 8, which S
    // leaves out.
    const std::vector<SPixelCase> cases = {
        {"0 0 1 rg 2 2 4 4 re f", {{2, 2}, {5, 5}}, {{1, 1}, {6, 6}}},
        {"0 0 1 rg 0 0 16 16 re 4 4 8 8 re f*", {{1, 1}, {14, 14}}, {{6, 6}, {11, 11}}},
        {"0 0 1 rg 0 0 16 16 re 4 4 8 8 re f", {{1, 1}, {6, 6}}, {}},
        {"0 0 1 rg 0 0 16 16 re 12 4 -8 8 re f", {{1, 1}}, {{6, 6}}},
        {"0 0 1 rg 0 0 8 8 re W n 0 0 16 16 re f", {{0, 0}, {7, 7}}, {{8, 8}, {12, 3}}},
        // The clip follows the painting: the fill is nonzero, the later one clipped even-odd.
        {"0 0 1 rg 0 0 16 16 re 4 4 8 8 re W* f 1 0 0 rg 0 0 16 16 re f", {{6, 6}, {1, 1}}, {}},
        {"0 0 1 rg q 0 0 4 4 re W n Q 0 0 16 16 re f", {{10, 10}}, {}},
        {"0 0 1 rg 2 2 4 4 re n", {}, {{3, 3}}},
        {"0 0 1 rg 2 2 4 4 re f zzz 8 8 4 4 re f", {{3, 3}}, {{9, 9}}},
        {"0 0 1 RG 4 w 0 8 m 16 8 l S", {{8, 8}, {1, 7}}, {{8, 2}, {8, 13}}},
        {"0 0 1 RG 2 w 4 4 m 12 4 l 12 12 l s", {{8, 4}, {12, 8}, {8, 8}}, {{1, 14}}},
        {"0 0 1 RG 2 w 4 4 m 12 4 l 12 12 l S", {{8, 4}, {12, 8}}, {{8, 8}}},
        {"1 0 0 rg 0 0 1 RG 2 w 4 4 8 8 re B", {{4, 8}, {8, 8}}, {{1, 1}}},
        {"0 0 1 RG 2 w 0 8 m 16 8 l W S 1 0 0 rg 0 0 16 16 re f", {{8, 8}}, {}},
    };
    for (const SPixelCase& c : cases) {
        SCOPED_TRACE(c.content);
        SDevice d;
        CPdfOperatorExecutor executor(nullptr, &d.device);
        executor.SetResources(nullptr);
        // The status is not checked because the zzz row fails by design: the square before it must
        // remain, and the one after it must not appear.
        executor.ProcessData(c.content, strlen(c.content), true);
        // Any value other than 0 passes, whatever its colour, so these lists show where paint went
        // but not which fill was on top.
        for (auto p : c.painted)
            EXPECT_NE(d.At(p.first, p.second), 0u) << p.first << "," << p.second;
        for (auto p : c.untouched)
            EXPECT_EQ(d.At(p.first, p.second), 0u) << p.first << "," << p.second;
    }
    // The even-odd clip after W*: the hole of the first path stays as the fill left it.
    SDevice d;
    // The table above sees 6, 6 as painted whether it is blue or red, so the same content is run
    // again for its colours.
    CPdfOperatorExecutor executor(nullptr, &d.device);
    executor.SetResources(nullptr);
    const char* content = "0 0 1 rg 0 0 16 16 re 4 4 8 8 re W* f 1 0 0 rg 0 0 16 16 re f";
    ASSERT_EQ(executor.ProcessData(content, strlen(content), true), PDF_OK);
    // Here the winding number is 1, which is inside the even-odd clip, so the second fill turns
    // the pixel red. At 6, 6 it is 2, which is outside, and the blue of the first fill stays. The
    // mask drops the alpha byte.
    EXPECT_EQ(d.At(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(d.At(6, 6) & 0xFFFFFF, 0x0000FFu);
}

// The text operators with a font of the executor's cache (advance 0.5 of the size per code):
// where the text matrix ends, and whether the page stays complete.
TEST(OperatorExecutorTest, TextOperatorsShowWithTheSelectedFont)
{
    // At size 10 each code advances 5, so (AB) ends at 10. In TJ, -500 adds 500 / 1000 * 10 = 5
    // between two codes, which gives 15, and 50 Tz halves that to 7.5. A vertical font puts the 15
    // in f and leaves e at 0. For "2 1 (A B)" with the double quote operator, three codes give 15,
    // character spacing adds 3 * 1 and the one blank adds a word spacing of 2, so e is 20, while
    // the leading of 12 puts f at -12.
    struct {
        const char* content;
        bool vertical;
        int status;
        float e, f;
        int incomplete;
    } cases[] = {
        {"/F1 10 Tf (AB) Tj", false, 0, 10, 0, 0},
        {"/F1 10 Tf [(A) -500 (B)] TJ", false, 0, 15, 0, 0},
        {"/F1 10 Tf 50 Tz [(A) -500 (B)] TJ", false, 0, 7.5f, 0, 0},
        {"/F1 10 Tf [(A) -500 (B)] TJ", true, 0, 0, 15, 0},
        {"/F1 10 Tf 12 TL (A) '", false, 0, 5, -12, 0},
        {"/F1 10 Tf 12 TL 2 1 (A B) \"", false, 0, 20, -12, 0},
        {"BT 1 0 0 1 3 4 Tm /F1 10 Tf (A) Tj ET", false, 0, 8, 4, 0},
        // A font missing from the resources leaves the page incomplete, not stopped; its text
        // falls back to the font of the outer state.
        {"/F9 10 Tf (A) Tj", false, 0, 0, 0, 1},
        {"/F1 10 Tf q /F9 10 Tf (A) Tj Q (A) Tj", false, 0, 10, 0, 1},
        {"(A) Tj [(A) 100] TJ", false, 0, 0, 0, 1},
        {"q /F1 10 Tf Q (A) Tj", false, 0, 0, 0, 1},
        {"/F1 10 Tf (A) 5 Tj", false, 0, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        SDevice d;
        CPdfOperatorExecutor executor(nullptr, &d.device);
        executor.SetResources(nullptr);
        // With null resources, /F1 can only be found because the font is put into the executor's
        // cache under that name, written without the slash. The test gives up its own reference
        // after the insert, and the operators then use the one in the cache.
        CTestFont* pFont = new CTestFont;
        pFont->vertical = c.vertical;
        ASSERT_EQ(executor.GetFontCache()->Insert("F1", pFont), PDF_OK);
        pFont->Release();
        const std::string content = c.content;
        EXPECT_EQ(executor.ProcessData(content.data(), content.size(), true), c.status);
        // Checked even in rows where a font is not found: text without a usable font must leave
        // the matrix where it was, and text shown after Q must advance with the restored font.
        EXPECT_FLOAT_EQ(d.device.m_TextMatrix.e, c.e);
        EXPECT_FLOAT_EQ(d.device.m_TextMatrix.f, c.f);
        EXPECT_EQ(d.device.m_nIncomplete, c.incomplete);
    }
}
