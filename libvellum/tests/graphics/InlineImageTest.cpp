/*
 * Runs inline images through the loader and checks the dictionary, the sample bytes, the parser
 * status and the events that come after the image. A helper struct wires a parser to the loader
 * and feeds it the text from just after BI. When the loader reports the image as loaded, the
 * helper copies the results, deletes the loader and hands the same parser to an event log, which
 * records the remaining content. If the content fails or ends before that point, the constructor
 * does the copying and deleting instead.
 */
#include "ObjectHelpers.h"
#include "TestContent.h"
#include "ParserEvents.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfParser.h"
#include "graphics/PdfInlineImageLoader.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfXObjectImage.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs "BI" + text through a loader on a parser; at EI the parser goes to an event log, so
// what follows the image shows as the content that goes on.
struct SInline : CPdfObjectLoader::IDelegate {
    CPdfRasterDevice device{nullptr, nullptr};
    CPdfOperatorExecutor executor{nullptr, &device};
    CPdfInlineImageLoader* loader = nullptr;
    CEventLog after;
    int status = -1;
    bool ended = false;
    // A clone held by this struct and released in the destructor, since the loader is already
    // deleted when a test reads the dictionary.
    CPdfObject* dictionary = nullptr;
    std::vector<unsigned char> samples;
    size_t received = 0;
    bool failed = false;

    // The whole run happens in the constructor. nChunk is the number of bytes per Parse call, and
    // 0 means all the text in one call.
    explicit SInline(const std::string& text, size_t nChunk = 0)
    {
        device.Begin({1, 0, 0, 1, 0, 0});
        EXPECT_EQ(CPdfInlineImageLoader::Create(&executor, &device, &loader), PDF_OK);
        loader->SetDelegate(this);
        CPdfParser parser;
        parser.SetDataHandler(loader);
        if (!nChunk)
            nChunk = text.size();
        // Five bytes with a chunk of 2 go in as 2, 2 and 1, the last with bLast set. Empty text
        // still makes one final call with no bytes, and the break then ends the loop, which a
        // chunk of 0 would not advance.
        for (size_t i = 0; i <= text.size(); i += nChunk) {
            size_t n = text.size() - i < nChunk ? text.size() - i : nChunk;
            bool bLast = i + nChunk >= text.size();
            if (!parser.Parse(text.data() + i, n, bLast) || bLast)
                break;
        }
        status = parser.GetStatus();
        // Non-null here means OnObjectLoaded has not run, so the loader is deleted once on either
        // path.
        if (loader) {
            Snapshot();
            delete loader;
        }
    }
    void Snapshot()
    {
        if (dictionary)
            dictionary->Release();
        dictionary = nullptr;
        loader->GetDictionary()->Clone(&dictionary);
        failed = loader->Failed();
        if (const CPdfXObjectImage* p = loader->GetImage()) {
            received = p->m_nReceived;
            // Copies the bytes received, not the size the dictionary calls for, so an image cut
            // short gives short samples.
            if (p->m_pData)
                samples.assign(p->m_pData, p->m_pData + p->m_nReceived);
        }
    }
    ~SInline()
    {
        if (dictionary)
            dictionary->Release();
    }
    // Snapshot reads from the loader and so has to come before the delete. The loader is destroyed
    // inside its own callback, which means it must not touch its members after this returns. The
    // parser needs the new handler because it would otherwise go on with a pointer to the deleted
    // loader.
    void OnObjectLoaded(CPdfObjectLoader*, CPdfParser* pParser) override
    {
        ended = true;
        Snapshot();
        delete loader;
        loader = nullptr;
        pParser->SetDataHandler(&after);
    }
};

}  // namespace

TEST(InlineImageTest, DictionaryDataAndTheEndMarker)
{
    // The explicit length keeps the leading zero byte, at which a plain C string would end.
    const std::string gray = std::string("\x00\x40\x80\xFF", 4);
    struct SCase {
        const char* name;
        std::string text;  // after BI
        int status;
        bool ended;
        std::string samples;  // the bytes the image received
        std::vector<std::string> after;  // first events after EI
    };
    // Two by two gray pixels at 8 bits make the 4 bytes of gray; a mask 8 pixels wide has one bit
    // per pixel and so takes one byte. In the filter array the hex layer is undone first and its
    // output goes to Flate. Decoded bytes beyond the size are cut: 414243 gives ABC, but a 1 by 1
    // image receives A. Corrupt Flate data does not stop the parser: the image ends without
    // samples and Q still reaches the log.
    const std::vector<SCase> cases = {
        {"abbreviated", "/W 2 /H 2 /BPC 8 /CS /G ID " + gray + " EI 0 0 m", 0, true, gray, {"I:0", "I:0", "K:m"}},
        {"full keys", "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray ID " + gray + " EI q", 0, true,
         gray, {"K:q"}},
        {"unknown key", "/W 2 /H 2 /Foo 3 /BPC 8 /CS /G ID " + gray + " EI q", 0, true, gray, {"K:q"}},
        // E and I inside the data are data unless white space comes before them.
        {"EI inside data", "/W 4 /H 1 /BPC 8 /CS /G ID xEIy EI q", 0, true, "xEIy", {"K:q"}},
        {"E then E", "/W 3 /H 1 /BPC 8 /CS /G ID EEI EI Q", 0, true, "EEI", {"K:Q"}},
        {"no white space after EI", "/W 1 /H 1 /BPC 8 /CS /G ID z EIQ", 0, true, "z", {"K:Q"}},
        // After the filter's end marker no white space is needed before EI.
        {"ASCIIHex end", "/W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 41 42>EI Q", 0, true, "AB", {"K:Q"}},
        {"ASCIIHex, bytes beyond the size", "/W 1 /H 1 /BPC 8 /CS /G /F /AHx ID 414243>EI Q", 0, true, "A", {"K:Q"}},
        {"Flate", "/W 2 /H 2 /BPC 8 /CS /G /F /Fl ID " + FlateEncode(gray) + " EI Q", 0, true, gray, {"K:Q"}},
        {"filter array", "/W 2 /H 2 /BPC 8 /CS /G /F [/AHx /Fl] /DP [null null] ID 789c" +
                             std::string("637068f80f0002c301c0>") + " EI Q",
         0, true, gray, {"K:Q"}},
        {"corrupt Flate", "/W 2 /H 2 /BPC 8 /CS /G /F /Fl ID xxxxxxxx EI Q", 0, true, "", {"K:Q"}},
        {"DecodeParms not a dictionary", "/W 1 /H 1 /BPC 8 /CS /G /F /Fl /DP 3 ID z EI", PDF_ERR_WRONG_TYPE, false, "", {}},
        {"DecodeParms shorter than the filters", "/W 1 /H 1 /BPC 8 /CS /G /F [/Fl /DCT] /DP [<<>>] ID z EI",
         PDF_ERR_WRONG_TYPE, false, "", {}},
        {"filter not a name", "/W 1 /H 1 /BPC 8 /CS /G /F 3 ID z EI", PDF_ERR_WRONG_TYPE, false, "", {}},
        {"null among the filters", "/W 1 /H 1 /BPC 8 /CS /G /F [null] ID z EI", PDF_ERR_WRONG_TYPE, false, "", {}},
        {"unknown filter", "/W 1 /H 1 /BPC 8 /CS /G /F /Zip ID z EI", PDF_ERR_UNSUPPORTED, false, "", {}},
        {"missing width", "/H 1 /BPC 8 /CS /G ID z EI", PDF_ERR_INVALID, false, "", {}},
        {"number for a key", "3 /W 1 ID z EI", PDF_ERR_INVALID, false, "", {}},
        {"other keyword", "/W 1 /H 1 /BPC 8 /CS /G XX z EI", PDF_ERR_INVALID, false, "", {}},
        {"unbalanced bracket", "/W 1 ] ID z EI", PDF_ERR_INVALID, false, "", {}},
        {"ID where a value is due", "/W ID z EI", PDF_ERR_INVALID, false, "", {}},
        {"image mask", "/IM true /W 8 /H 1 ID \xAA EI q", 0, true, "\xAA", {"K:q"}},
        {"end of content inside the data", "/W 2 /H 2 /BPC 8 /CS /G ID ab", PDF_ERR_INVALID, false, "", {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SInline r(c.text);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.ended, c.ended);
        // An empty samples string in a failing row is no claim that nothing was received, so it is
        // not compared.
        if (c.ended || !c.samples.empty()) {
            EXPECT_EQ(std::string(r.samples.begin(), r.samples.end()), c.samples);
        }
        // Only as many events as the row lists are compared. A log shorter than that gives a
        // shorter vector and fails the comparison.
        std::vector<std::string> first(r.after.events.begin(),
                                       r.after.events.begin() + std::min(r.after.events.size(), c.after.size()));
        EXPECT_EQ(first, c.after);
        // The same, fed a byte at a time.
        SInline bytes(c.text, 1);
        EXPECT_EQ(bytes.status, c.status);
        // Compared with the first run rather than the table, so the partial samples of failing
        // rows have to agree as well.
        EXPECT_EQ(bytes.samples, r.samples);
    }
}

TEST(InlineImageTest, AbbreviationsExpandAndLongKeysAreCut)
{
    struct SCase {
        std::string text;
        std::string dictionary;  // as PDF text
    };
    // An abbreviation expands by its place: /I as a key becomes Interpolate, but inside the colour
    // space array it becomes Indexed. Filter names stay as written, so /F [/AHx] turns into Filter
    // with /AHx still inside. The data matches the image size, such as 3 bytes for one RGB pixel
    // and 4 for one CMYK pixel.
    const std::vector<SCase> cases = {
        {"/W 1 /H 1 /BPC 8 /CS /RGB ID abc EI", "<</BitsPerComponent 8/ColorSpace/DeviceRGB/Height 1/Width 1>>"},
        {"/W 1 /H 1 /BPC 1 /CS [/I /RGB 1 <000000FFFFFF>] ID a EI",
         "<</BitsPerComponent 1/ColorSpace[/Indexed/DeviceRGB 1<000000FFFFFF>]/Height 1/Width 1>>"},
        {"/W 1 /H 1 /BPC 8 /CS /CMYK /D [1 0 1 0 1 0 1 0] /I true /Intent /Perceptual ID abcd EI",
         "<</BitsPerComponent 8/ColorSpace/DeviceCMYK/Decode[1 0 1 0 1 0 1 0]/Height 1/Intent/Perceptual/"
         "Interpolate true/Width 1>>"},
        // Mask, SMask and Length are dropped with their values; so is a 25-byte key cut to 19.
        {"/W 1 /H 1 /BPC 8 /CS /G /Mask [0 1] /SMask 5 /Length 9 /ABCDEFGHIJKLMNOPQRSTUVWXY 7 ID a EI",
         "<</BitsPerComponent 8/ColorSpace/DeviceGray/Height 1/Width 1>>"},
        {"/W 1 /H 1 /BPC 8 /CS /G /F [/AHx] /DP [<< /Predictor 1 >>] ID 61> EI",
         "<</BitsPerComponent 8/ColorSpace/DeviceGray/DecodeParms[<</Predictor 1>>]/Filter[/AHx]/Height 1/Width 1>>"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        SInline r(c.text);
        EXPECT_EQ(r.status, PDF_OK);
        EXPECT_TRUE(r.ended);
        // The expected text is parsed into an object, so its spacing does not matter in the
        // comparison. The test owns that object and releases it below.
        CPdfObject* pExpected = LoadValue(c.dictionary);
        ASSERT_NE(pExpected, nullptr);
        EXPECT_TRUE(SameValue(r.dictionary, pExpected)) << DumpText(r.dictionary);
        pExpected->Release();
    }
}
