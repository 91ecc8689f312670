/*
 * Checks the built-in icon forms at three levels: the object text that PdfSystemIconText
 * generates, the stream that PdfLoadSystemIcon fills from such text, and the same icons asked for
 * through the test resource manager. Colour and placement come from an optional parameter
 * dictionary, with defaults when it is null. An unknown name gives PDF_ERR_NOT_FOUND at each
 * level.
 */
#include "TestLocale.h"
#include "TestResourceManager.h"

#include "annotations/PdfSystemIcon.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfBufferedStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const char* pName, CPdfDictionary* pParameters, int* pStatus)
{
    CPdfAsciiStringBuffer text;
    *pStatus = PdfSystemIconText(pName, pParameters, &text);
    // An empty buffer may have a null Data(), and building a std::string from a null pointer is
    // undefined, so an empty literal stands in.
    return std::string(text.Data() ? text.Data() : "", text.Length());
}

// The length covers just the content between "stream" and "endstream", including the blanks at
// either end of the icon texts.
std::string Header(size_t nLength, const std::string& matrix)
{
    return "1 0 obj\n<</Length " + std::to_string(nLength) +
           "/BBox[ 0.000000 0.000000 18.000000 18.000000]/Matrix[" + matrix +
           "]/Resources<</ExtGState<</GS0<</AIS false/BM/Normal/CA 0.600000/Type/ExtGState/ca 0.600000>>>>>>"
           "/Subtype/Form/Type/XObject>>\nstream\n";
}

const char kIdentity[] = "1.000000 0.000000 0.000000 1.000000 0.000000 0.000000";

}  // namespace

// The object texts byte for byte: the colour from ColorRGB (white without), the matrix from
// Matrix, numbers in the C locale whatever the process's.
TEST(SystemIconTest, IconsAreWrittenExactly)
{
    // Stays in force for the whole test. Formatting that followed the process locale would write
    // 0,600000 and break the comparisons.
    CCommaLocale comma;
    CPdfDictionary* pRed = CPdfDictionary::Create();
    ASSERT_EQ(pRed->SetInteger("ColorRGB", 16711680), PDF_OK);
    CPdfDictionary* pPlaced = CPdfDictionary::Create();
    // The top byte is not part of the colour. The rest is 00, 80 and FF: 0, 128 / 255 = 0.502 and
    // 1, as in the speaker's "0 0.502 1 rg".
    ASSERT_EQ(pPlaced->SetInteger("ColorRGB", static_cast<int>(0xFF0080FFu)), PDF_OK);
    CPdfArray* pMatrix = CPdfArray::Create();
    // Five numbers and then a name: the sixth matrix entry is not a number and is written as 0.
    for (float f : {2.0f, 0.0f, 0.0f, 2.0f, 10.5f})
        ASSERT_EQ(pMatrix->AddReal(f), PDF_OK);
    ASSERT_EQ(pMatrix->AddName("x"), PDF_OK);
    ASSERT_EQ(pPlaced->SetValue("Matrix", pMatrix), PDF_OK);
    // The dictionary keeps the array alive from here on; Text still reads it below.
    pMatrix->Release();

    const std::string pushPin = " 1 1 1 rg 0 G 0 i 0.5 w 4 M 1 j 0 J []0 d 5 18 m 13 18 l 12 17 l 6 17 l b "
                                "6 17 m 12 17 l 12 9 l 6 9 l b 6 9 m 4 7 l 14 7 l 12 9 l b 8.5 7 m 9 0 l 9.5 7 l b ";
    const std::string speaker = " 0 0.502 1 rg 0 G 0 i 0.5 w 4 M 1 j 0 J []0 d 0 6 m 3 6 l 3 12 l 0 12 l b "
                                "3 6 m 7 2 l 7 16 l 3 12 l b 9 7 m 9.5 9 9.5 9 9 11 c S 12 5 m 13.5 8 13.5 10 12 13 c S "
                                "16 3 m 18 7 18 11 16 15 c S ";
    int status = 0;
    EXPECT_EQ(Text("PushPin", nullptr, &status), Header(pushPin.size(), kIdentity) + pushPin + "endstream\nendobj\n");
    EXPECT_EQ(status, PDF_OK);
    EXPECT_EQ(Text("Speaker", pPlaced, &status),
              Header(speaker.size(), "2.000000 0.000000 0.000000 2.000000 10.500000 0.000000") + speaker +
                  "endstream\nendobj\n");
    const std::string note = Text("Note", pRed, &status);
    EXPECT_EQ(status, PDF_OK);
    // The bubble and the outline in the colour, the square under them white through GS0.
    EXPECT_NE(note.find("h f Q 0 G 1 0 0 rg 0 i 0.60 w 4 M 1 j 0 J []0 d  1 0 0 rg 0 G 0 i 0.59 w"), std::string::npos)
        << note;
    // Header(0) has a one-digit length and the note's has three, so two characters further is
    // exactly where the content begins.
    EXPECT_EQ(note.find("q 1 1 1 rg 0 i 1 w 4 M 1 j 0 J []0 d /GS0 gs 1 0 0 1 9 5.0908 cm"),
              Header(0, kIdentity).size() + 2);
    const std::string end = "12.616 7.74 12.616 c b\nendstream\nendobj\n";
    EXPECT_EQ(note.substr(note.size() - end.size()), end);
    const std::string white = Text("Note", nullptr, &status);
    EXPECT_NE(white.find("0 G 1 1 1 rg 0 i 0.60 w"), std::string::npos);

    // Names are matched by case, so "note" is not "Note". Null and empty names are refused in the
    // same way and leave the text empty.
    for (const char* pName : {"Comment", "note", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(Text(pName, pRed, &status), "") << (pName ? pName : "null");
        EXPECT_EQ(status, PDF_ERR_NOT_FOUND) << (pName ? pName : "null");
    }
    pRed->Release();
    pPlaced->Release();
}

// The text goes to the caller's loader, which builds the form stream from it; other names are
// never parsed.
TEST(SystemIconTest, LoaderReceivesTheForm)
{
    CPdfBufferedStream stream(nullptr);
    ASSERT_EQ(PdfLoadSystemIcon("PushPin", nullptr, &stream), PDF_OK);
    ASSERT_NE(stream.GetDictionary(), nullptr);
    const std::string data(reinterpret_cast<const char*>(stream.Data()), stream.Length());
    // The data is the bare content: it starts at the leading blank and, as the next check shows,
    // ends at the trailing one, with none of the object text around it.
    EXPECT_EQ(data.substr(0, 17), " 1 1 1 rg 0 G 0 i");
    EXPECT_EQ(data.substr(data.size() - 24), "8.5 7 m 9 0 l 9.5 7 l b ");
    const char* pSubtype = nullptr;
    EXPECT_EQ(stream.GetDictionary()->GetName("Subtype", &pSubtype), PDF_OK);
    EXPECT_STREQ(pSubtype, "Form");

    // A fresh stream is needed, as the first one already has a dictionary and could not show that
    // nothing was loaded.
    CPdfBufferedStream untouched(nullptr);
    EXPECT_EQ(PdfLoadSystemIcon("Comment", nullptr, &untouched), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(untouched.GetDictionary(), nullptr);
}

// The test and tool resource manager hands documents these icons.
TEST(SystemIconTest, ResourceManagerBuildsTheIcons)
{
    CTestResourceManager resources;
    CPdfBufferedStream stream(nullptr);
    EXPECT_EQ(resources.LoadSystemXObject(nullptr, "Speaker", nullptr, &stream), PDF_OK);
    EXPECT_NE(stream.GetDictionary(), nullptr);
    EXPECT_EQ(resources.LoadSystemXObject(nullptr, "Help", nullptr, &stream), PDF_ERR_NOT_FOUND);
}
