/*
 * Runs the gs operator on parameter dictionaries and compares the graphics state it leaves with
 * the expected one. Apply puts a dictionary into a document's resources, runs content on a small
 * device and copies the state's fields into an SFields before the device is gone; a case then
 * lists just its differences from the initial state. Further tests cover wrong operands and the
 * removal of an existing soft mask. The last two draw whole pages and compare the pixels with
 * other renderers, and are skipped where those tools or the corpus are not there.
 */
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPeerRender.h"
#include "TestResourceDocument.h"

#include "core/PdfErrors.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfBlend.h"
#include "raster/PdfRasterDevice.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <functional>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The graphics-state fields gs writes, as one comparable value.
struct SFields {
    // The defaults are the state of a fresh device, so SFields() as an expectation means that gs
    // succeeded and changed nothing.
    int status = 0;
    // Alphas are kept as 0 to 255, cut off and not rounded: 0.5 gives 127 and 0.25 gives 63.
    int strokeAlpha = 255, fillAlpha = 255;
    bool alphaIsShape = false;
    float width = 1, miter = 10;
    int cap = 0, join = 0;
    // The blend mode is compared by the address of its function. One of the two pointers is null:
    // a non-separable mode clears blend and sets nonSeparable.
    PdfSeparableBlend blend = &PdfBlendNormal;
    PdfNonSeparableBlend nonSeparable = nullptr;
    bool softMask = false;
    int incomplete = 0;
    std::vector<std::string> trace;

    // The floats are compared exactly, which works because the line widths and miter limits used
    // are small whole numbers that a float holds without loss.
    bool operator==(const SFields& o) const
    {
        return status == o.status && strokeAlpha == o.strokeAlpha && fillAlpha == o.fillAlpha &&
            alphaIsShape == o.alphaIsShape && width == o.width && miter == o.miter && cap == o.cap && join == o.join &&
            blend == o.blend && nonSeparable == o.nonSeparable && softMask == o.softMask &&
            incomplete == o.incomplete && trace == o.trace;
    }
};

// Lets the test framework print both sides when a comparison fails; without it the output would be
// raw bytes. It stands in the namespace of SFields so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& s, const SFields& f)
{
    s << "status " << f.status << " CA " << f.strokeAlpha << " ca " << f.fillAlpha << " AIS " << f.alphaIsShape
      << " LW " << f.width << " ML " << f.miter << " LC " << f.cap << " LJ " << f.join << " blend "
      << reinterpret_cast<const void*>(f.blend) << " / " << reinterpret_cast<const void*>(f.nonSeparable) << " mask "
      << f.softMask << " incomplete " << f.incomplete << " trace";
    for (const std::string& t : f.trace)
        s << " [" << t << "]";
    return s;
}

// The resources' /G applied by gs after the content before it, on a fresh device.
SFields Apply(const std::string& entry, const std::vector<std::string>& objects = {}, const std::string& before = "")
{
    CTestResourceDocument d("<< /ExtGState << /G " + entry + " /Mask << /SMask /None >> >> >>", objects);
    EXPECT_EQ(d.Status(), PDF_OK);
    SFields f;
    // Has to exist before the content runs, since the warnings are part of the result.
    android_host::LogCapture capture;
    SContentRun r =
        RunResourceContent(d, before + " /G gs", 4, 4, CPdfMatrix{1, 0, 0, 1, 0, 0}, [&f](CPdfOperatorExecutor& e) {
            // The state is read while the executor and its device still exist. This also happens
            // when the content has failed, so fields set before an error can be checked next to
            // the error status.
            CPdfGraphicsState* s = e.GetDevice()->m_pState;
            f.strokeAlpha = s->m_nStrokeAlpha;
            f.fillAlpha = s->m_nFillAlpha;
            f.alphaIsShape = s->m_bAlphaIsShape;
            f.width = s->m_fLineWidth;
            f.miter = s->m_fMiterLimit;
            f.cap = s->m_nLineCap;
            f.join = s->m_nLineJoin;
            f.blend = s->m_pBitmapBlend;
            f.nonSeparable = s->m_pNonSeparableBlend;
            f.softMask = s->GetSoftMask() != nullptr;
        });
    f.status = r.status;
    f.incomplete = r.incomplete;
    f.trace = capture.Texts("PdfTrace");
    // Opening the document writes its own lines; only warnings count here.
    std::vector<std::string> warnings;
    // The prefix has 8 characters, and compare cuts its range at the end of a shorter text, so
    // short lines do no harm.
    for (const std::string& t : f.trace)
        if (t.compare(0, 8, "WARNING:") == 0)
            warnings.push_back(t);
    f.trace = warnings;
    return f;
}

// Starts from the defaults and lets the case change what differs, so that a new field in SFields
// needs no edit in the existing cases.
SFields Expect(std::function<void(SFields&)> change)
{
    SFields f;
    change(f);
    return f;
}

// The whole text as logged, with its line end, because the traces are compared exactly.
std::string Warning(const char* pName)
{
    return std::string("WARNING: Unhandled blend mode '") + pName + "'\n";
}

} // namespace

TEST(ExtGStateTest, ParameterDictionariesSetTheStateFields)
{
    struct SCase {
        std::string entry;
        SFields expected;
    };
    // A /Type that is another name is refused before anything is set, but one that is no name is
    // ignored. Numbers out of range are treated by key: alphas are clamped, so /CA 1.5 is 255, the
    // default, and /ca -0.2 is 0; a negative line width is ignored while 0 is taken; a miter limit
    // below 1 becomes 1; cap and join are stored unchecked. Values of the wrong type leave the
    // state as it was.
    const std::vector<SCase> cases = {
        {"<< >>", SFields()},
        {"<< /Type /ExtGState /LW 3 >>", Expect([](SFields& f) { f.width = 3; })},
        {"<< /Type /Foo /LW 3 >>", Expect([](SFields& f) { f.status = PDF_ERR_INVALID; })},
        {"<< /Type 5 /LW 3 >>", Expect([](SFields& f) { f.width = 3; })},
        {"<< /CA 1.5 /ca -0.2 >>", Expect([](SFields& f) { f.fillAlpha = 0; })},
        {"<< /ca 0.5 /CA 0.25 >>", Expect([](SFields& f) {
             f.fillAlpha = 127;
             f.strokeAlpha = 63;
         })},
        {"<< /CA /Half >>", SFields()},
        {"<< /AIS true >>", Expect([](SFields& f) { f.alphaIsShape = true; })},
        {"<< /AIS 5 0 R >>", Expect([](SFields& f) { f.alphaIsShape = true; })},
        {"<< /LW -1 >>", SFields()},
        {"<< /LW 0 >>", Expect([](SFields& f) { f.width = 0; })},
        {"<< /ML 0.5 >>", Expect([](SFields& f) { f.miter = 1; })},
        {"<< /ML 4 /LC 7 /LJ -2 >>", Expect([](SFields& f) {
             f.miter = 4;
             f.cap = 7;
             f.join = -2;
         })},
        // Keys that are read and ignored, or not read at all.
        {"<< /D [[3 2] 0] /RI /Perceptual /OP true /op true /OPM 1 /SA true /SM 0.02 /TK false /TR /Identity /HT "
         "/Default /FL 2 /BG 9 0 R /UCR 9 0 R /Font [9 0 R 12] >>",
         SFields()},
        {"<< /BM /Multiply >>", Expect([](SFields& f) { f.blend = &PdfBlendMultiply; })},
        {"<< /BM /Luminosity >>", Expect([](SFields& f) {
             f.blend = nullptr;
             f.nonSeparable = &PdfBlendLuminosity;
         })},
        {"<< /BM [/Foo /Multiply /Screen] >>", Expect([](SFields& f) {
             // The first known name of the array wins and the rest is not looked at. Unknown names
             // before it cost one warning each; entries that are no names are passed over
             // silently.
             f.blend = &PdfBlendMultiply;
             f.trace = {Warning("Foo")};
         })},
        {"<< /BM /Foo >>", Expect([](SFields& f) { f.trace = {Warning("Foo")}; })},
        {"<< /BM [/Foo 3 /Bar] >>", Expect([](SFields& f) {
             f.trace = {Warning("Foo"), Warning("Bar")};
         })},
        {"<< /BM [7 (Multiply)] >>", SFields()},
        {"<< /BM 6 0 R >>", Expect([](SFields& f) { f.blend = &PdfBlendScreen; })},
        {"<< /BM << /Multiply true >> >>", SFields()},
        // Soft masks: /None removes one; other names, arrays and numbers stop the content.
        {"<< /SMask /None >>", SFields()},
        {"<< /SMask /Other /CA 0.5 >>", Expect([](SFields& f) {
             // Keys take effect in the order of the code, not of the dictionary: /CA comes after
             // /SMask in the text and is still applied before the mask fails.
             f.status = PDF_ERR_INVALID;
             f.strokeAlpha = 127;
         })},
        {"<< /SMask [/None] >>", Expect([](SFields& f) { f.status = PDF_ERR_INVALID; })},
        {"<< /SMask 7 0 R >>", SFields()},
        // A failing soft mask leaves /BM unread.
        {"<< /SMask /Other /BM /Multiply >>", Expect([](SFields& f) { f.status = PDF_ERR_INVALID; })},
        // A mask dictionary makes a mask at once, then /BM is read.
        {"<< /SMask << /S /Luminosity /G 8 0 R >> /BM /Screen >>", Expect([](SFields& f) {
             // The group is the form in object 8. A mask without /G fails with PDF_ERR_NOT_FOUND,
             // and then /BM is not reached.
             f.softMask = true;
             f.blend = &PdfBlendScreen;
         })},
        {"<< /SMask << /S /Luminosity >> /BM /Screen >>", Expect([](SFields& f) { f.status = PDF_ERR_NOT_FOUND; })},
        // The resource itself: by reference, and values that are no dictionary.
        {"8 0 R", SFields()},
        // The executor's look-up loads a referenced entry: what it gives is no dictionary.
        {"5 0 R", Expect([](SFields& f) { f.status = PDF_ERR_WRONG_TYPE; })},
        {"[/LW 3]", Expect([](SFields& f) { f.status = PDF_ERR_INVALID; })},
        {"12", Expect([](SFields& f) { f.status = PDF_ERR_WRONG_TYPE; })},
    };
    // These become objects 5 to 8, the numbers the entries above refer to. A change of order here
    // changes what those references mean.
    const std::vector<std::string> objects = {"true", "/Screen", "/None",
                                              StreamObject("", "/Subtype /Form /BBox [0 0 1 1]")};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(Apply(c.entry, objects), c.expected);
    }
}

TEST(ExtGStateTest, OperandsAndSoftMaskRemoval)
{
    CTestResourceDocument d("<< /ExtGState << /G << /SMask /None >> >> >>");
    ASSERT_EQ(d.Status(), PDF_OK);
    // No operand at all, a string and an array: gs takes nothing but a name. A name that is not in
    // the resources gives another status below.
    for (const char* content : {"gs", "(G) gs", "[/G] gs"})
        EXPECT_EQ(RunResourceContent(d, content, 2, 2).status, PDF_ERR_INVALID) << content;
    EXPECT_EQ(RunResourceContent(d, "/Missing gs", 2, 2).status, PDF_ERR_NOT_FOUND);
    // The first operand names the dictionary; more are not looked at.
    EXPECT_EQ(RunResourceContent(d, "/G 5 gs", 2, 2).status, PDF_OK);

    // A soft mask of the current state, and one inherited from a saved state, are removed.
    for (const char* content : {"/G gs", "q /G gs"}) {
        SCOPED_TRACE(content);
        std::vector<uint32_t> pixels(4, 0);
        // The bitmap points into the vector and does not copy it, so pixels has to be declared
        // first and keep its size.
        CPdfBitmap bitmap = {pixels.data(), 2, 2};
        CPdfRasterDevice device(&bitmap, nullptr);
        ASSERT_EQ(device.Begin(CPdfMatrix{1, 0, 0, 1, 0, 0}), PDF_OK);
        // Begin comes before this because the mask is put on the device's current state. With "q
        // /G gs" the q then makes a new state that inherits the mask, and as no Q follows,
        // m_pState is still that inner state when it is checked.
        ASSERT_EQ(device.m_pState->AllocSoftMask(), PDF_OK);
        CPdfOperatorExecutor executor(d.Document(), &device);
        // Without the resources the name /G could not be looked up.
        executor.SetResources(d.Resources());
        ASSERT_EQ(executor.ProcessData(content, strlen(content), true), PDF_OK);
        EXPECT_EQ(device.m_pState->GetSoftMask(), nullptr);
    }
}

TEST(ExtGStatePeerTest, AlphasAndBlendModesLookLikeThePeers)
{
    SKIP_WITHOUT_TOOLS("mutool", "gs");
    struct SCase {
        const char* name;
        const char* content;
        const char* states;
        // mutool draws Multiply and Screen on a page without a group differently from
        // Ghostscript and from what the modes compute: blend modes are compared with gs alone.
        bool mutool;
    };
    // In the first case the red rectangle is drawn before gs and stays opaque, so the blue one is
    // blended both with red and with the bare page. In the second, one gs follows another and each
    // mode has to replace the one before, ending with a non-separable mode.
    const std::vector<SCase> cases = {
        {"fill and stroke alphas",
         "1 0 0 rg 10 10 80 60 re f /A gs 0 0 1 rg 40 30 90 60 re f 0 1 0 RG 8 w 5 90 m 140 5 l S",
         "/A << /ca 0.5 /CA 0.3 >>", true},
        {"blend modes",
         "0.2 0.6 1 rg 0 0 144 108 re f /M gs 1 0.5 0 rg 10 10 60 40 re f /S gs 1 0.5 0 rg 74 10 60 40 re f /D gs 1 "
         "0.5 0 "
         "rg 10 58 60 40 re f /L gs 1 0.5 0 rg 74 58 60 40 re f",
         "/M << /BM /Multiply >> /S << /BM [/Foo /Screen] >> /D << /BM /Difference >> /L << /BM /Luminosity >>", false},
        {"line parameters", "0 0 0 RG /W gs 20 20 m 70 90 l 120 20 l S", "/W << /LW 12 /LJ 1 /LC 1 >>", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = WriteTempFile("extgstate.pdf",
                                        OnePagePdf(std::string("/MediaBox [0 0 144 108] /Contents 4 0 R /Resources << "
                                                               "/ExtGState << ") +
                                                       c.states + " >> >>",
                                                   {StreamObject(c.content)}));
        // The -1 leaves mutool out of the comparison; Ghostscript is used for all cases.
        ExpectRenderLikePeers(pdf, c.mutool ? 5 : -1, 5);
        unlink(pdf.c_str());
    }
}

TEST(ExtGStateCorpusTest, PdfkitPageLooksLikeMutool)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("mutool");
    // Its parameter dictionaries set alphas and remove the soft mask. Text is drawn with
    // other rasterisers' glyphs, whose edges are more often far apart.
    const std::string path = CorpusPath("022-pdfkit/pdfkit.pdf");
    SToolRun run;
    SRgbImage ours = RenderPdfWithTool(path, "--dpi 72", &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // An empty error output also shows that the page gave no warnings.
    EXPECT_EQ(run.err, "");
    ExpectSmoothPartsLikePeer(ours, RenderPdfWithMutool(path, 72), "mutool", 5, 50);
}
