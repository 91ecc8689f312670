/*
 * Takes sound and file attachment annotations through load, change and save, and compares both the
 * getters and the stored dictionaries with what is expected. In most tests SEdited holds a small
 * document whose object 4 is the annotation and whose extra objects are numbered from 5 in the
 * order given, which is why the texts can say 5 0 R or 6 0 R. Load parses object 4, Serialize
 * writes the changes back into the same document, and the helpers then read the result from there,
 * not from the annotation. Two tests go further and check real files with qpdf, one of them
 * through the command line tool.
 */
#include "AnnotationTestSupport.h"
#include "TestContent.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include "annotations/PdfFileAttachmentAnnotation.h"
#include "annotations/PdfSoundAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

// The cast is unchecked, so the annotation must have been loaded from a /Sound dictionary. The
// pointer is borrowed: the AnnotationPtr keeps ownership.
CPdfSoundAnnotation* Sound(const AnnotationPtr& a)
{
    return static_cast<CPdfSoundAnnotation*>(a.get());
}

// Works like Sound(), for annotations loaded from or created as /FileAttachment.
CPdfFileAttachmentAnnotation* Attachment(const AnnotationPtr& a)
{
    return static_cast<CPdfFileAttachmentAnnotation*>(a.get());
}

// Gives the stored value as text; a missing key reads as "absent". Because it looks into the
// document, it shows a change after Serialize and not before. The number must name a stored
// dictionary, since the result of Stored is used unchecked.
std::string Entry(SEdited& edited, int nNumber, const char* pKey)
{
    return Dump(edited.session.Document(), edited.Stored(nNumber)->Find(pKey));
}

// The object number of a stored reference, 0 when the entry is none.
int ReferencedNumber(SEdited& edited, int nNumber, const char* pKey)
{
    int n = 0, g = 0;
    return edited.Stored(nNumber)->GetReference(pKey, &n, &g) == PDF_OK ? n : 0;
}

// Puts the bytes into the document as a new stream object and returns its number, with the
// generation in pGeneration. Failures are reported with EXPECT because the ASSERT macros return
// without a value, which a function returning int cannot do.
int AddEmbeddedFile(CPdfDocument* pDocument, const std::string& bytes, int* pGeneration)
{
    CPdfUpdate* pUpdate = nullptr;
    EXPECT_EQ(pDocument->GetUpdate(&pUpdate), PDF_OK);
    CPdfDictionary* pDict = CPdfDictionary::Create();
    EXPECT_EQ(pDict->SetName("Type", "EmbeddedFile"), PDF_OK);
    EXPECT_EQ(pDict->SetName("Subtype", "text/plain"), PDF_OK);
    uint32_t n = 0, g = 0;
    EXPECT_EQ(pUpdate->AddStream(pDict, bytes.data(), bytes.size(), &n, &g, true), PDF_OK);
    // Gives up the reference that Create returned, now that AddStream is done with the dictionary.
    pDict->Release();
    *pGeneration = static_cast<int>(g);
    return static_cast<int>(n);
}

}  // namespace

// Each row is loaded and, if that succeeds, saved again without any other change, so the stored
// entries show what the class keeps and what it fills in.
TEST(SoundAnnotationTest, SoundsLoadAndSaveTheirEntries)
{
    // The rows show three rules. A missing /Name, or one that is a string such as (Mic), falls
    // back to Speaker. A missing /Sound is accepted and stays absent. A /Sound that is present has
    // to be a reference: a number or a direct dictionary makes the load fail with
    // PDF_ERR_WRONG_TYPE.
    struct SCase {
        std::string entries;
        int status;
        std::string icon;
        std::string sound;
        bool bAppearance;
    };
    // An icon the resource manager does not know is saved without /AP.
    const std::vector<SCase> cases = {
        {"", PDF_OK, "/Speaker", "absent", true},
        {"/Name (Mic) /Sound 5 0 R", PDF_OK, "/Speaker", "5 0 R", true},
        {"/Name /Mic /Sound 5 0 R", PDF_OK, "/Mic", "5 0 R", false},
        {"/Sound 7", PDF_ERR_WRONG_TYPE, "", "", false},
        {"/Sound << /R 8000 >>", PDF_ERR_WRONG_TYPE, "", "", false},
    };
    for (const SCase& c : cases) {
        // The stream becomes object 5, the target of /Sound 5 0 R in the rows.
        SEdited edited("<< /Subtype /Sound /Rect [10 10 30 30] /C [0 0 1] " + c.entries + " >>", "sound-entries",
                       {StreamObject("\x01\x02\x03\x04", "/Type /Sound /R 8000")});
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, c.status) << c.entries;
        // A refused load leaves nothing to save, so for these rows the status is the whole check.
        if (c.status != PDF_OK)
            continue;
        // GetIconName returns the name without its slash, while the dumped entry has one; adding
        // it here lets one expected text serve both checks.
        EXPECT_EQ("/" + std::string(Sound(a)->GetIconName()), c.icon) << c.entries;
        // No setter has run, so the annotation is marked by hand before it is saved.
        a->SetModified(true);
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.entries;
        // The default icon is written out too: the row without /Name ends up with /Name /Speaker.
        // File attachments differ, as they leave /Name absent.
        EXPECT_EQ(Entry(edited, 4, "Name"), c.icon) << c.entries;
        EXPECT_EQ(Entry(edited, 4, "Sound"), c.sound) << c.entries;
        if (!c.bAppearance) {
            EXPECT_EQ(Entry(edited, 4, "AP"), "absent") << c.entries;
            continue;
        }
        // The speaker is stored as the appearance, coloured by /C, as for notes.
        std::string form;
        const std::string content = SavedAppearance(edited, 4, &form);
        // The annotation colour /C [0 0 1] must arrive as the fill colour of the drawing, hence rg
        // and not the stroke operator RG.
        EXPECT_NE(content.find("0 0 1 rg"), std::string::npos) << c.entries << ": " << content;
        EXPECT_NE(form.find("/BBox"), std::string::npos) << form;
    }
}

// Objects 5 and 6 are two different sounds, so the number alone tells whether the annotation holds
// the loaded, the set or the stored reference.
TEST(SoundAnnotationTest, SettingTheSoundMarksModifiedAndUndoReadsTheStoredOne)
{
    SEdited edited("<< /Subtype /Sound /Rect [10 10 30 30] /Sound 5 0 R >>", "sound-set",
                   {StreamObject("\x01\x02", "/Type /Sound /R 8000"), StreamObject("\x03\x04", "/Type /Sound /R 8000")});
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    // This is the number the annotation already has; setting it marks the annotation modified all
    // the same.
    Sound(a)->SetSound(5, 0);
    EXPECT_TRUE(a->IsModified());
    EXPECT_EQ(Sound(a)->GetSoundNumber(), 5);
    Sound(a)->SetSound(6, 0);
    EXPECT_EQ(Sound(a)->GetSoundNumber(), 6);
    // Reload drops the unsaved 6 and reads 5 from the document again, which still holds the old
    // entry because nothing was serialized.
    ASSERT_EQ(a->Reload(), PDF_OK);
    EXPECT_EQ(Sound(a)->GetSoundNumber(), 5);
    Sound(a)->SetSound(6, 0);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    EXPECT_EQ(Entry(edited, 4, "Sound"), "6 0 R");
    // A second annotation object made from the same document proves that 6 was really stored, and
    // not just remembered by the first one.
    AnnotationPtr again = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_EQ(Sound(again)->GetSoundNumber(), 6);
}

// The file specification may be a string, a direct dictionary or a reference, and all of them must
// end up in the same CPdfFileSpecification getters.
TEST(FileAttachmentAnnotationTest, AttachmentsLoadTheirFileSpecification)
{
    struct SCase {
        std::string fs;
        int status;
        std::string unicodeName;
        std::string byteName;
        int nEmbedded;
        int nSpecNumber;
    };
    // A missing /FS and an array are both refused. A plain string is a byte name without an
    // embedded file. When /UF is present it wins: with /F (a.txt) and /UF (b.txt) the Unicode name
    // is b.txt and the byte name is empty. The last row goes through object 6 to the embedded file
    // 5, and it is the one row with a specification number; direct values report 0.
    const std::vector<SCase> cases = {
        {"", PDF_ERR_WRONG_TYPE, "", "", 0, 0},
        {"/FS [(a)]", PDF_ERR_WRONG_TYPE, "", "", 0, 0},
        {"/FS (plain.txt)", PDF_OK, "", "plain.txt", 0, 0},
        {"/FS << /Type /Filespec /F (a.txt) /UF (b.txt) /EF << /F 5 0 R >> >>", PDF_OK, "b.txt", "", 5, 0},
        {"/FS 6 0 R", PDF_OK, "", "c.txt", 5, 6},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /FileAttachment /Rect [10 10 30 30] " + c.fs + " >>", "attach-load",
                       {StreamObject("hello", "/Type /EmbeddedFile"), "<< /Type /Filespec /F (c.txt) /EF << /F 5 0 R >> >>"});
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, c.status) << c.fs;
        if (c.status != PDF_OK)
            continue;
        const CPdfFileSpecification& spec = Attachment(a)->GetFileSpecification();
        unsigned n = 0;
        const unsigned char* pBytes = spec.GetFileName(&n);
        EXPECT_EQ(Ascii(spec.GetUnicodeFileName()), c.unicodeName) << c.fs;
        // The name comes as a pointer and a length, so the string is built from both and does not
        // rely on a closing NUL.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pBytes), n), c.byteName) << c.fs;
        EXPECT_EQ(spec.GetEmbeddedFileNumber(), c.nEmbedded) << c.fs;
        EXPECT_EQ(Attachment(a)->GetFileSpecificationNumber(), c.nSpecNumber) << c.fs;
        // No row has a /Name, so this is the default icon.
        EXPECT_STREQ(Attachment(a)->GetIconName(), "PushPin");
    }
}

// A direct or string /FS becomes a new object on the first save; a referred one stays. Only the
// names the specification holds are written, and a URL stays a URL.
TEST(FileAttachmentAnnotationTest, SavingWritesTheFileSpecificationAsAnObject)
{
    // The expected specification lists its keys in alphabetical order, whatever their order in the
    // input.
    struct SCase {
        std::string entries;
        bool bNewObject;
        std::string spec;
        std::string name;
        bool bAppearance;
    };
    // Writing a new object normalizes it: /Type /Filespec is added, and an embedded file known
    // under one key is written under both, so /EF with just /UF 5 0 R gains /F 5 0 R. The referred
    // object in the last row is not rewritten, and its /EF keeps the single /F. A default icon is
    // not written, so /Name stays absent where the input had none.
    const std::vector<SCase> cases = {
        {"/FS << /F (a.txt) /EF << /F 5 0 R >> >>", true, "/EF << /F 5 0 R /UF 5 0 R >> /F (a.txt) /Type /Filespec",
         "absent", true},
        // The stored /Name stays in the copy the save starts from.
        {"/FS (plain.txt) /Name /PushPin", true, "/F (plain.txt) /Type /Filespec", "/PushPin", true},
        {"/FS << /FS /URL /F (http://example.com/a.pdf) >>", true,
         "/F (http://example.com/a.pdf) /FS /URL /Type /Filespec", "absent", true},
        // Icons the resource manager does not know leave no /AP.
        {"/FS << /UF (b.txt) /EF << /UF 5 0 R >> >> /Name /Paperclip", true,
         "/EF << /F 5 0 R /UF 5 0 R >> /Type /Filespec /UF (b.txt)", "/Paperclip", false},
        {"/FS 6 0 R /Name /Tag", false, "/EF << /F 5 0 R >> /F (c.txt) /Type /Filespec", "/Tag", false},
    };
    for (const SCase& c : cases) {
        // Objects 4, 5 and 6 are taken by the annotation, the file and the specification, so a
        // number above 6 means that the save created an object.
        SEdited edited("<< /Subtype /FileAttachment /Rect [10 10 30 30] " + c.entries + " >>", "attach-save",
                       {StreamObject("hello", "/Type /EmbeddedFile"), "<< /Type /Filespec /F (c.txt) /EF << /F 5 0 R >> >>"});
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.entries;
        a->SetModified(true);
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.entries;
        const int nSpec = ReferencedNumber(edited, 4, "FS");
        EXPECT_EQ(nSpec > 6, c.bNewObject) << c.entries << ": /FS " << nSpec;
        // This second check catches a lost reference in the last row: with nSpec 0 the test for >
        // 6 would still be false as expected, but 0 == 6 fails here.
        EXPECT_EQ(nSpec == 6, !c.bNewObject) << c.entries;
        // After the save the annotation itself must know the number of its specification; the
        // second save below relies on it to avoid writing another object.
        EXPECT_EQ(Attachment(a)->GetFileSpecificationNumber(), nSpec) << c.entries;
        // Object 0 cannot be looked up, so the test has to stop before Stored(nSpec) is used.
        ASSERT_NE(nSpec, 0) << c.entries;
        EXPECT_EQ(DumpEntries(edited.session.Document(), edited.Stored(nSpec)), c.spec) << c.entries;
        EXPECT_EQ(Entry(edited, 4, "Name"), c.name) << c.entries;
        EXPECT_EQ(Entry(edited, 4, "AP") != "absent", c.bAppearance) << c.entries;
        // A second save keeps the object the first one wrote.
        a->SetModified(true);
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.entries;
        EXPECT_EQ(ReferencedNumber(edited, 4, "FS"), nSpec) << c.entries;
    }
}

// A URL specification given an embedded file names a file of the document: no /FS /URL.
TEST(FileAttachmentAnnotationTest, EmbeddingAFileLeavesTheUrlFileSystem)
{
    // The inner /FS belongs to the specification and names its file system; the outer one is the
    // annotation's entry that holds the specification.
    SEdited edited("<< /Subtype /FileAttachment /Rect [10 10 30 30] /FS << /FS /URL /F (http://example.com/a.pdf) >> >>",
                   "attach-url", {StreamObject("hello", "/Type /EmbeddedFile")});
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_STREQ(Attachment(a)->GetFileSpecification().FileSystem(), "URL");
    // One call replaces the name, the embedded file and the file system, so no separate call is
    // needed to drop URL.
    ASSERT_EQ(Attachment(a)->SetEmbeddedFile(Units(u"a.pdf"), 5, 0), PDF_OK);
    EXPECT_EQ(Attachment(a)->GetFileSpecification().FileSystem(), nullptr);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    const int nSpec = ReferencedNumber(edited, 4, "FS");
    // The document starts with objects up to 5, so the specification must be a new one.
    ASSERT_GT(nSpec, 5);
    // SetEmbeddedFile stores the name under /UF as well; the key is passed here to keep it out of
    // the compared text.
    EXPECT_EQ(DumpEntries(edited.session.Document(), edited.Stored(nSpec), {"UF"}),
              "/EF << /F 5 0 R /UF 5 0 R >> /F (a.pdf) /Type /Filespec");
}

// Covers a name with a character that has no single-byte form, followed by one that has, to show
// that the whole name changes its encoding.
TEST(FileAttachmentAnnotationTest, NamesWithoutADocEncodingByteAreStoredAsUtf16)
{
    SEdited edited("<< /Subtype /FileAttachment /Rect [10 10 30 30] /FS (x) >>", "attach-cjk");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    // The document has no object 9. SetEmbeddedFile takes the number as given, unlike
    // SetFileSpecification, which has to read its object.
    ASSERT_EQ(Attachment(a)->SetEmbeddedFile(Units(u"\u6587a"), 9, 0), PDF_OK);
    unsigned n = 0;
    Attachment(a)->GetFileSpecification().GetFileName(&n);
    // Two characters take 4 bytes, two for each. The stored /UF below has 6, because it starts
    // with the byte order mark FE FF.
    EXPECT_EQ(n, 4u);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    const int nSpec = ReferencedNumber(edited, 4, "FS");
    ASSERT_GT(nSpec, 4);
    CPdfDictionary* pSpec = edited.Stored(nSpec);
    const char* pData = nullptr;
    unsigned nLength = 0;
    ASSERT_EQ(pSpec->GetString("UF", &pData, &nLength), PDF_OK);
    // The literal is split before the a because \x00a would be read as one escape with the value
    // 0A. The length 6 is given because the text contains a NUL.
    EXPECT_EQ(std::string(pData, nLength), std::string("\xFE\xFF\x65\x87\x00" "a", 6));
    EXPECT_EQ(Dump(edited.session.Document(), pSpec->Find("EF")), "<< /F 9 0 R /UF 9 0 R >>");
}

// A new attachment is red and does not print; its file reaches the saved file byte for byte.
TEST(FileAttachmentAnnotationTest, NewAttachmentsCarryTheirFile)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf is not installed";
    // This document serves as the place to add to; its own text annotation is not touched.
    SEdited edited("<< /Subtype /Text /Rect [0 0 5 5] >>", "attach-new");
    CPdfAnnotation* p = nullptr;
    ASSERT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_FILEATTACHMENT, edited.session.Document(), {100, 100},
                                              {120, 124}, &p),
              PDF_OK);
    // Takes over the new annotation, so it is freed however the test ends.
    AnnotationPtr a(p);
    EXPECT_EQ(a->GetFlags() & PDF_ANNOT_FLAG_PRINT, 0);
    // The colour is packed as alpha, red, green, blue: FF FF 00 00 is opaque red, stored below as
    // [1 0 0].
    EXPECT_EQ(a->GetColorRGB(), 0xFFFF0000u);
    // The length is needed because the NUL would otherwise end the string after 10 bytes. The line
    // end, the NUL and FF are bytes that a text conversion would damage.
    const std::string bytes("line one\r\n\x00\xFF binary tail", 22);
    int nGeneration = 0;
    // The stream has to be in the document first, since SetEmbeddedFile refers to it by number and
    // generation.
    const int nFile = AddEmbeddedFile(edited.session.Document(), bytes, &nGeneration);
    ASSERT_EQ(Attachment(a)->SetEmbeddedFile(Units(u"r\u00E9sum\u00E9.txt"), nFile, nGeneration), PDF_OK);
    EXPECT_TRUE(a->IsModified());
    ASSERT_EQ(a->Serialize(), PDF_OK);
    // Object 4 is the text annotation here, so the new one is asked for its own number.
    const int nAnnotation = a->GetObjectNumber();
    EXPECT_EQ(Entry(edited, nAnnotation, "C"), "[1 0 0]");
    EXPECT_EQ(Entry(edited, nAnnotation, "F"), "0");
    EXPECT_EQ(Entry(edited, nAnnotation, "Name"), "absent");
    const int nSpec = ReferencedNumber(edited, nAnnotation, "FS");
    ASSERT_NE(nSpec, 0);
    // /F replaces each é with a question mark, while /UF below keeps it as the byte E9, its code
    // in PDFDocEncoding. A reader that prefers /UF sees the real name.
    EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(nSpec)->Find("F")), "(r?sum?.txt)");
    EXPECT_EQ(Dump(edited.session.Document(), edited.Stored(nSpec)->Find("UF")), "(r\xE9sum\xE9.txt)");

    const std::string out = TempPath("attach-new.pdf");
    ASSERT_EQ(edited.session.SaveTo(out), PDF_OK);
    std::string output;
    EXPECT_EQ(QpdfCheck(out, "", &output), 0) << output;
    int nExit = 0;
    // qpdf decodes the stream on its own, so the comparison covers the written file and not just
    // the objects in memory.
    const std::string shown = RunCommand("qpdf --show-object=" + std::to_string(nFile) + "," +
                                             std::to_string(nGeneration) + " --filtered-stream-data " + QuoteArgument(out),
                                         &nExit);
    EXPECT_EQ(nExit, 0);
    EXPECT_EQ(shown, bytes);
    // The helper is given the specification's object number here, so the single line it returns
    // describes that dictionary.
    const std::vector<std::string> spec = QpdfAnnotationEntries(out, &nExit, std::to_string(nSpec) + " 0");
    ASSERT_EQ(nExit, 0);
    ASSERT_EQ(spec.size(), 1u);
    EXPECT_NE(spec[0].find("/UF=\"u:r\\u00e9sum\\u00e9.txt\""), std::string::npos) << spec[0];
    remove(out.c_str());
}

// The annotation starts with a plain string, which makes the switch to an existing object visible
// in both the names and the stored entry.
TEST(FileAttachmentAnnotationTest, SettingAFileSpecificationKeepsItsObject)
{
    SEdited edited("<< /Subtype /FileAttachment /Rect [10 10 30 30] /FS (x) >>", "attach-setspec",
                   {StreamObject("hello", "/Type /EmbeddedFile"), "<< /Type /Filespec /UF (c.txt) /EF << /F 5 0 R >> >>"});
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    // There is no object 40. A refused call must leave the annotation unmodified, or the next save
    // would write a change that did not happen.
    EXPECT_NE(Attachment(a)->SetFileSpecification(40, 0), PDF_OK);
    EXPECT_FALSE(a->IsModified());
    ASSERT_EQ(Attachment(a)->SetFileSpecification(6, 0), PDF_OK);
    EXPECT_TRUE(a->IsModified());
    EXPECT_EQ(Ascii(Attachment(a)->GetFileSpecification().GetUnicodeFileName()), "c.txt");
    EXPECT_EQ(Attachment(a)->GetFileSpecification().GetEmbeddedFileNumber(), 5);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    // The annotation refers to object 6 directly; no copy of the specification is made, unlike
    // with a direct /FS.
    EXPECT_EQ(Entry(edited, 4, "FS"), "6 0 R");
}

// annot-add makes each picture type with its own options, annots lists their fields, and an
// option of another type is refused.
TEST(IconAnnotationTest, ToolAddsPictureAnnotationsAndListsTheirFields)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf is not installed";
    // The sound stream is object 4 of this file, which the --sound 4,0 option relies on, and the
    // first free number is 5, hence "annot 5 0" for each added annotation.
    const std::string path = WriteTempFile(
        "picture-add.pdf", OnePagePdf("/MediaBox [0 0 612 792]", {StreamObject("\x01\x02", "/Type /Sound /R 8000")}));
    const std::string attached = WriteTempFile("notes.txt", "attached bytes\n");
    // The tool lists the file name without its directory, so the expected text needs just the part
    // after the last slash.
    const std::string attachedName = attached.substr(attached.rfind('/') + 1);
    struct SCase {
        std::string args;
        int exitCode;
        std::string fields;
    };
    // A field without a value is listed as "-". Beside the options of other types, --mime without
    // --attach is refused too, as there is no file it could describe. All refusals end with the
    // same error and exit code 1.
    const std::vector<SCase> cases = {
        {"text 10 10 28 28 --icon Key", 0, "\tIcon=Key\tState=-\n"},
        {"stamp 10 10 90 40 --stamp-name Draft", 0, "\tStamp=Draft\n"},
        {"sound 10 10 30 30 --sound 4,0", 0, "\tIcon=Speaker\tSound=4,0\n"},
        {"file 10 10 30 30 --attach " + QuoteArgument(attached) + " --mime text/plain", 0,
         "\tIcon=PushPin\tFile=" + attachedName + "\tMime=text/plain\n"},
        {"link 10 10 30 30", 0, "\tAction=-\n"},
        {"text 10 10 28 28 --stamp-name Draft", 1, ""},
        {"file 10 10 30 30 --mime text/plain", 1, ""},
        {"stamp 10 10 30 30 --sound 4,0", 1, ""},
    };
    for (const SCase& c : cases) {
        const std::string out = TempPath("picture-add-out.pdf");
        SToolRun run = RunVellumTool("annot-add " + QuoteArgument(path) + " " + QuoteArgument(out) + " 0 " + c.args);
        ASSERT_EQ(run.exitCode, c.exitCode) << c.args << ": " << run.err;
        if (c.exitCode != 0) {
            EXPECT_EQ(run.err, "vellum-tool: annot-add: PDF_ERR_WRONG_TYPE\n") << c.args;
            continue;
        }
        EXPECT_EQ(run.out, "annot 5 0\n") << c.args;
        std::string output;
        EXPECT_EQ(QpdfCheck(out, "", &output), 0) << c.args << ": " << output;
        run = RunVellumTool("annots " + QuoteArgument(out) + " 0");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The sizes are unsigned: if the output were shorter than the expected fields, the
        // subtraction below would wrap and substr would throw.
        ASSERT_GE(run.out.size(), c.fields.size()) << run.out;
        // Just the end of the output is compared, because the fields of the annotation type come
        // last.
        EXPECT_EQ(run.out.substr(run.out.size() - c.fields.size()), c.fields) << c.args << ": " << run.out;
        remove(out.c_str());
    }
    remove(path.c_str());
    remove(attached.c_str());
}
