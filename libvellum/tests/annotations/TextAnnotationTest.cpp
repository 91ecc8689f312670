/*
 * Takes annotations that carry an icon from dictionary text through loading, saving and drawing,
 * and compares the stored entries, the appearance and the pixels with expected values. Load builds
 * the annotation and leaves the outcome in edited.status, which has to be checked before the
 * annotation is used. The saving tests then mark it modified, serialize it and read object 4 back
 * through Stored; the drawing test goes straight from loading to a raster device.
 */
#include "AnnotationTestSupport.h"
#include "RasterScript.h"
#include "TestContent.h"

#include "annotations/PdfTextAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CPdfTextAnnotation* Note(const AnnotationPtr& a)
{
    return static_cast<CPdfTextAnnotation*>(a.get());
}

}  // namespace

TEST(TextAnnotationTest, NotesLoadAndSaveTheirEntries)
{
    struct SCase {
        std::string entries;
        int status;
        // Pairs of a key and the expected start of its dumped value; "absent" means no such key,
        // "present" a key with whatever value.
        std::vector<std::pair<std::string, std::string>> saved;
    };
    // /State needs a /StateModel beside it, and a model given as a name is a type error, while a
    // model without a state loads. The /State literal is split before the A to end the \x00 escape
    // there; its length of 5 counts the parenthesis, FE, FF, the zero byte and the A.
    const std::vector<SCase> cases = {
        {"/F 0", PDF_OK, {{"F", "16"}, {"Name", "absent"}, {"Open", "absent"}}},
        {"/State (Accepted)", PDF_ERR_NOT_FOUND, {}},
        {"/State (Accepted) /StateModel /Review", PDF_ERR_WRONG_TYPE, {}},
        {"/StateModel (Review)", PDF_OK, {{"State", "absent"}}},
        {"/State (Accepted) /StateModel (Review) /Open true /Name /Key", PDF_OK,
         {{"Open", "?"}, {"Name", "/Key"}, {"State", std::string("(\xFE\xFF\x00" "A", 5)}, {"StateModel", "present"}}},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Text /Rect [10 10 28 28] /C [1 0 0] " + c.entries + " >>", "note-entries");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, c.status) << c.entries;
        if (c.status != PDF_OK)
            continue;
        EXPECT_EQ(a->GetFlags() & PDF_ANNOT_FLAG_NOROTATE, PDF_ANNOT_FLAG_NOROTATE) << c.entries;
        // The no-rotate flag that loading adds to /F 0 does not count as an edit.
        EXPECT_FALSE(a->IsModified());
        // Clearing the hidden flag must leave no-rotate set: /F 0 is expected back as 16.
        a->SetHidden(false);
        a->SetModified(true);
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.entries;
        CPdfDictionary* pStored = edited.Stored(4);
        for (const auto& entry : c.saved) {
            const std::string value = Dump(edited.session.Document(), pStored->Find(entry.first.c_str()));
            if (entry.second == "present")
                EXPECT_NE(value, "absent") << c.entries << " " << entry.first;
            else
                EXPECT_EQ(value.substr(0, entry.second.size()), entry.second) << c.entries << " " << entry.first;
        }
        // The saved note reads back the same state.
        AnnotationPtr again = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.entries;
        EXPECT_EQ(Ascii(Note(again)->GetState()), Ascii(Note(a)->GetState()));
        EXPECT_EQ(Note(again)->IsOpen(), Note(a)->IsOpen());
    }
}

// The icon goes into the saved note coloured by /C; an icon nobody has leaves no /AP.
TEST(TextAnnotationTest, SavedNotesStoreTheirIcon)
{
    struct SCase {
        std::string entries;
        std::string colour;
    };
    for (const SCase& c : std::vector<SCase>{{"/C [1 0 0]", "1 0 0 rg"}, {"", "0 0 0 rg"}, {"/Name /Note /C [0 0 1]", "0 0 1 rg"}}) {
        SEdited edited("<< /Subtype /Text /Rect [10 10 28 28] " + c.entries + " >>", "note-icon");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK);
        a->SetModified(true);
        ASSERT_EQ(a->Serialize(), PDF_OK);
        std::string form;
        const std::string content = SavedAppearance(edited, 4, &form);
        // /C goes to the fill colour alone: the stroke stays black (0 G), and without /C the fill
        // is black too.
        EXPECT_NE(content.find("0 G " + c.colour + " 0 i 0.60 w"), std::string::npos) << c.entries << ": " << content;
        // The box is 28 - 10 = 18 on a side and starts at the origin, not at the corner of /Rect.
        EXPECT_NE(form.find("/BBox [0 0 18 18]"), std::string::npos) << form;
    }
    // The name /Comment has no icon, so saving drops the old /AP, which pointed at object 5, but
    // keeps the name.
    SEdited edited("<< /Subtype /Text /Rect [10 10 28 28] /Name /Comment /AP << /N 5 0 R >> >>", "note-comment",
                   {StreamObject("0 g 0 0 5 5 re f", "/BBox [0 0 5 5]")});
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    a->SetModified(true);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(4)->Find("AP")), "absent");
    EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(4)->Find("Name")), "/Comment");
}

// Notes, sounds and attachments draw their icon; an unknown one draws as the type's default, and
// the drawing restores the device's state.
TEST(TextAnnotationTest, NotesDrawTheirIcon)
{
    for (const char* pName : {"/Text /Name /Note", "/Text /Name /Comment", "/Sound", "/Sound /Name /Unknown",
                              "/FileAttachment /FS (a.txt)"}) {
        SEdited edited(std::string("<< /Rect [10 10 28 28] /C [1 0 0] /Subtype ") + pName + " >>", "note-draw");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK);
        int status = 0;
        const SRgbImage image = RenderOnDevice(
            40, 40, 72,
            [&](CPdfRasterDevice* pDevice) {
                // Comparing the pointer catches a state that was pushed and never popped, even if
                // its values are unchanged.
                CPdfGraphicsState* pBefore = pDevice->m_pState;
                int drawn = a->DrawAppearance(pDevice, 0, 0);
                EXPECT_EQ(pDevice->m_pState, pBefore);
                return drawn;
            },
            &status);
        ASSERT_EQ(status, PDF_OK) << pName;
        // The bubble in red inside the rectangle, nothing outside it.
        int red = 0, outside = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = image.At(x, y);
                const bool inked = p[0] != 255 || p[1] != 255 || p[2] != 255;
                // At 72 dpi a point is a pixel. Rows run downward and page y upward, so y 10 to 28
                // becomes rows 12 to 29.
                const bool inside = x >= 10 && x < 28 && y >= 40 - 28 && y < 40 - 10;
                red += inked && p[0] > 200 && p[1] < 80 && p[2] < 80;
                outside += inked && !inside;
            }
        EXPECT_GT(red, 10) << pName;
        EXPECT_EQ(outside, 0) << pName;
    }
}
