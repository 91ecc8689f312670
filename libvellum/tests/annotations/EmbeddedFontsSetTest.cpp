// Writing generated text with embedded system fonts: font selection and switching in the
// content, the "?" fallback, candidates that cannot serve, and the font resources embedded.
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfEmbeddedFontsSet.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const std::string kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kCff = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Big-endian code units, as variable text holds them.
std::string Codes(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

// A literal string of two-byte glyph codes below 256 that need no escape, as the writer puts it.
std::string Glyphs(std::initializer_list<int> glyphs)
{
    std::string text = "(";
    for (int g : glyphs) {
        text.push_back('\0');
        text.push_back(static_cast<char>(g));
    }
    return text + ") ";
}

std::string Content(const CPdfAppearanceStream& writer)
{
    return std::string(writer.GetContent().Data(), writer.GetContent().Length());
}

class EmbeddedFontsSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Exists(kSerif) || !Exists(kSans))
            GTEST_SKIP() << "fonts-dejavu is not installed";
        ASSERT_EQ(m_session.Open(), 0);
        m_session.Resources().SetFontCandidates("Helv", {kSerif, kSans});
    }

    int Write(CPdfEmbeddedFontsSet& set, const std::u16string& text, const char* name = "Helv")
    {
        std::string codes = Codes(text);
        return set.WriteText(reinterpret_cast<const unsigned char*>(codes.data()), static_cast<unsigned>(codes.size()),
                             name, 400, 12.0f, m_session.Document(), &m_writer);
    }

    CTestEditSession m_session{BuildValuesPdf(1), "fonts-set"};
    CPdfAppearanceStream m_writer;
};

TEST_F(EmbeddedFontsSetTest, LatinAndArabicSwitchFontsAndReuseTheFirst)
{
    CPdfEmbeddedFontsSet set;
    // U+02EF is in Serif only, so the Sans font that took the Arabic letter cannot serve it.
    ASSERT_EQ(Write(set, u"ab\u0628\u02EF"), 0);
    EXPECT_EQ(Content(m_writer), "/F0 12.0 Tf\n" + Glyphs({1, 2}) + " Tj\n/F1 12.0 Tf\n" + Glyphs({1}) +
                                     " Tj\n/F0 12.0 Tf\n" + Glyphs({3}) + " Tj\n");
    ASSERT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetSystemIndex(0), 0);
    EXPECT_EQ(set.GetSystemIndex(1), 1);
    // Serif opened for the Latin letters and Sans for the Arabic one; the last letter came from
    // the set without a load.
    EXPECT_EQ(m_session.Resources().FontOpenCount(), 2u);
}

TEST_F(EmbeddedFontsSetTest, LineBreaksBecomeSpaces)
{
    CPdfEmbeddedFontsSet set;
    ASSERT_EQ(Write(set, u"a\nb\r"), 0);
    // a, space, b, space: the space glyph is written twice.
    EXPECT_EQ(Content(m_writer), "/F0 12.0 Tf\n" + Glyphs({1, 2, 3, 2}) + " Tj\n");
}

TEST_F(EmbeddedFontsSetTest, SwitchInsideTextArrayKeepsTheAdjustment)
{
    CPdfEmbeddedFontsSet set;
    ASSERT_EQ(m_writer.BeginTextArray(true), 0);
    m_writer.AddTextAdjustment(-250);
    ASSERT_EQ(Write(set, u"a"), 0);
    m_writer.AddTextAdjustment(100);
    ASSERT_EQ(Write(set, u"\u0628"), 0);
    ASSERT_EQ(m_writer.EndTextArray(), 0);
    EXPECT_EQ(Content(m_writer), "/F0 12.0 Tf\n[-250.000 " + Glyphs({1}) + "] TJ\n/F1 12.0 Tf\n[100.000 " + Glyphs({1}) +
                                     "] TJ\n");
}

TEST_F(EmbeddedFontsSetTest, CharacterNoFontHasIsLoggedAndWrittenAsQuestionMark)
{
    CPdfEmbeddedFontsSet set;
    android_host::LogCapture log;
    ASSERT_EQ(Write(set, u"a\uE000"), 0);
    // "?" is the second glyph of the current font.
    EXPECT_EQ(Content(m_writer), "/F0 12.0 Tf\n" + Glyphs({1}) + " Tj\n" + Glyphs({2}) + " Tj\n");
    std::vector<std::string> traces = log.Texts("PdfTrace");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0], "Unsupported character ? 0xe000\n");
    // The unit is remembered as missing: no candidate is opened for it again.
    unsigned nOpens = m_session.Resources().FontOpenCount();
    ASSERT_EQ(Write(set, u"\uE000"), 0);
    EXPECT_EQ(m_session.Resources().FontOpenCount(), nOpens);
    // Without a current font "?" comes from the first candidate that has it.
    CPdfEmbeddedFontsSet fresh;
    CPdfAppearanceStream writer;
    std::string codes = Codes(u"\uE000");
    ASSERT_EQ(fresh.WriteText(reinterpret_cast<const unsigned char*>(codes.data()), 2, "Helv", 400, 9.0f,
                              m_session.Document(), &writer),
              0);
    EXPECT_EQ(Content(writer), "/F0 9.0 Tf\n" + Glyphs({1}) + " Tj\n");
}

TEST_F(EmbeddedFontsSetTest, OddFinalByteIsIgnored)
{
    CPdfEmbeddedFontsSet set;
    const unsigned char codes[] = {0, 'a', 0};
    ASSERT_EQ(set.WriteText(codes, 3, "Helv", 400, 12.0f, m_session.Document(), &m_writer), 0);
    EXPECT_EQ(Content(m_writer), "/F0 12.0 Tf\n" + Glyphs({1}) + " Tj\n");
}

TEST_F(EmbeddedFontsSetTest, CandidatesThatCannotServeAreSkipped)
{
    if (!Exists(kCff))
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    std::string broken = WriteTempFile("fonts-set-broken.ttf", "not a font at all");
    m_session.Resources().SetFontCandidates("Helv", {TempPath("fonts-set-absent.ttf"), broken, kCff, kSerif, kSans});
    CPdfEmbeddedFontsSet set;
    ASSERT_EQ(Write(set, u"a\u0628"), 0);
    ASSERT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetSystemIndex(0), 3);
    EXPECT_EQ(set.GetSystemIndex(1), 4);
    // Four opens for "a"; for the Arabic letter only Sans: the unusable three are not opened
    // again and Serif is in the set.
    EXPECT_EQ(m_session.Resources().FontOpenCount(), 5u);
    unlink(broken.c_str());
}

TEST_F(EmbeddedFontsSetTest, AtMostSixtyFourCandidatesAreTried)
{
    std::vector<std::string> absent(100, TempPath("fonts-set-nothing-here.ttf"));
    m_session.Resources().SetFontCandidates("Many", absent);
    CPdfEmbeddedFontsSet set;
    EXPECT_EQ(Write(set, u"a", "Many"), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(m_session.Resources().FontOpenCount(), 64u);
    EXPECT_EQ(Content(m_writer), "");
}

TEST_F(EmbeddedFontsSetTest, EmbedListsEachFontThatWasUsed)
{
    CPdfEmbeddedFontsSet empty;
    CPdfUpdate* pUpdate = nullptr;
    ASSERT_EQ(m_session.Document()->GetUpdate(&pUpdate), 0);
    CPdfDictionary* pFonts = CPdfDictionary::Create();
    ASSERT_NE(pFonts, nullptr);
    EXPECT_EQ(empty.Embed(pUpdate, pFonts), 0);
    EXPECT_EQ(pFonts->Size(), 0u);

    CPdfEmbeddedFontsSet set;
    ASSERT_EQ(Write(set, u"ab\u0628"), 0);
    ASSERT_EQ(set.Embed(pUpdate, pFonts), 0);
    EXPECT_EQ(pFonts->Size(), 2u);
    for (const char* key : {"F0", "F1"}) {
        int nNumber = 0, nGeneration = -1;
        ASSERT_EQ(pFonts->GetReference(key, &nNumber, &nGeneration), 0) << key;
        CPdfIndirectObject font(m_session.Document());
        ASSERT_EQ(m_session.Document()->LoadObject(nNumber, nGeneration, &font), 0) << key;
        const char* subtype = nullptr;
        ASSERT_EQ(static_cast<CPdfDictionary*>(font.GetObject())->GetName("Subtype", &subtype), 0);
        EXPECT_STREQ(subtype, "Type0") << key;
    }
    pFonts->Release();
}

} // namespace
