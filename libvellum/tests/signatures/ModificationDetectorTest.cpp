/*
 * Appends one known edit at a time to a base PDF and checks which changes the modification
 * detector reports between the signed and the current state. Cases() holds the edits as a table,
 * with the expected results and one expected status for each entry of kReferences. The
 * parameterized test builds the file, confirms through qpdf that the edit took effect, opens both
 * states and runs DetectModifications once for each reference. The reported results must be the
 * same under every reference; only the overall status depends on the reference. In the table 1
 * goes with an empty result list, 2 with changes the reference tolerates and 3 with changes it
 * does not.
 */
#include "ObjectHelpers.h"
#include "TestCancellation.h"
#include "TestPdfBuilder.h"
#include "TestRevisions.h"

#include <gtest/gtest.h>

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfModificationDetector.h"
#include "signatures/PdfSignatureReference.h"

#include <memory>
#include <string>
#include <vector>

namespace {

typedef SRevisionBaseObjects O;

// The references every change is judged against, in the order of SCase::verdicts.
const char* const kReferences[] = {
    "<< /TransformMethod /DocMDP /TransformParams << /P 1 >> >>",
    "<< /TransformMethod /DocMDP /TransformParams << /P 2 >> >>",
    "<< /TransformMethod /DocMDP /TransformParams << /P 3 >> >>",
    "<< /TransformMethod /FieldMDP /TransformParams << /Action /All >> /Data 1 0 R >>",
    ("<< /TransformMethod /FieldMDP /TransformParams << /Action /Include /Fields [(name) (group.inner)] >> "
     "/Data 1 0 R >>"),
    "<< /TransformMethod /FieldMDP /TransformParams << /Action /Exclude /Fields [(name)] >> /Data 1 0 R >>",
    "<< /TransformMethod /UR3 >>",
    "",
};
// Each verdicts string needs exactly this many digits, because the test indexes it by the position
// of the reference. Adding a reference means adding a digit to every case.
const unsigned kReferenceCount = sizeof(kReferences) / sizeof(kReferences[0]);

// One expected change. Page indexes count from 0, and -1 marks a change that is not tied to a
// page, such as a new title.
struct SResult {
    int nCode;
    int nOldPage;
    int nNewPage;
    std::string name;
};

// Keeps the low byte of each unit, which is enough for the ASCII field names used here.
std::string Ascii(const CPdfStringT<unsigned short>& text)
{
    std::string out;
    for (unsigned i = 0; i < text.Length(); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

// References are given up through Release and not through delete. Holding them this way also frees
// them when an ASSERT leaves the test early.
struct SReferenceDeleter {
    void operator()(CPdfSignatureReference* p) const
    {
        if (p)
            p->Release();
    }
};
typedef std::unique_ptr<CPdfSignatureReference, SReferenceDeleter> ReferencePtr;

ReferencePtr MakeReference(CPdfDocument* pDocument, const std::string& text)
{
    // The empty text, the last entry of kReferences, becomes a null dictionary, so Create has to
    // give a usable reference without one. The cast below relies on every other text being a
    // dictionary.
    CPdfObject* pDict = text.empty() ? nullptr : LoadValue(text);
    CPdfSignatureReference* pReference = nullptr;
    int status =
        CPdfSignatureReference::Create(pDocument, static_cast<CPdfDictionary*>(pDict), &pReference);
    // Ends only the hold taken by LoadValue; the returned reference is used after this point and
    // must not depend on it.
    if (pDict)
        pDict->Release();
    EXPECT_EQ(status, 0) << text;
    return ReferencePtr(pReference);
}

// Serves the failure messages: each result is listed as code/status, old page, new page and quoted
// field name. For the filled text field the entry begins with 23/ and ends with 0 0 'name'.
std::string Describe(const CPdfModificationDetector& detector)
{
    std::string out;
    for (unsigned i = 0; i < detector.GetResultCount(); ++i) {
        const CPdfMDResult* r = detector.GetResult(i);
        out += std::to_string(r->GetCode()) + "/" + std::to_string(r->GetStatus()) + " " +
               std::to_string(r->GetOldPage()) + " " + std::to_string(r->GetNewPage()) + " '" +
               Ascii(r->GetFieldName()) + "'; ";
    }
    return out;
}

// Rewrites page 1 with one more entry in /Annots.
int AppendAnnotations(CPdfUpdate* pUpdate, const std::string& annots)
{
    // The new object replaces the whole page, so the other entries are repeated and the difference
    // lies in the tail of /Annots. Leaving one out would add a second change to the case.
    return WriteObjectText(pUpdate, O::kPage1,
                           "<< /Type /Page /Parent 2 0 R /Contents 6 0 R "
                           "/Resources << /Font << /F1 5 0 R >> /XObject << /X1 7 0 R >> >> "
                           "/Annots [11 0 R 12 0 R 13 0 R 16 0 R 14 0 R 18 0 R " +
                               annots + "] >>");
}

// The count is not derived from the kids, so the caller has to keep the two in step.
int WritePages(CPdfUpdate* pUpdate, const std::string& kids, int nCount)
{
    return WriteObjectText(pUpdate, O::kPages,
                           "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nCount) +
                               " /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> >>");
}

// One row of the table: an edit and what the detector must say about it.
struct SCase {
    const char* name;
    // Writes the change into the update and returns 0, or the first failing status, which then
    // fails the test through the revision's status.
    RevisionEdit edit;
    // In the order in which the detector reports them; empty if the edit must go unnoticed.
    std::vector<SResult> results;
    // The overall status under each reference of kReferences.
    const char* verdicts;
    // Replaces "/Type /Font" in the base by this text of the same length.
    const char* baseType;
};

// The case at index 0 has to remain the unchanged one, because the test expects a real difference
// in the file for every other index.
std::vector<SCase> Cases()
{
    return {
        {"unchanged", [](CPdfDocument*, CPdfUpdate*) { return 0; }, {}, "11111111", nullptr},
        {"text field filled",
         [](CPdfDocument*, CPdfUpdate* u) {
             // Value and appearance change together but count as one filled field. The digits
             // 32233222 read: refused by /P 1, allowed by /P 2 and /P 3, refused by /All and by
             // the /Include list naming the field, and allowed by the /Exclude list that spares
             // it.
             uint32_t nAp = 0;
             int s = AddObjectText(u, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", &nAp);
             return s ? s
                      : WriteObjectText(u, O::kTextField,
                                        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled) "
                                        "/Rect [10 10 100 30] /P 3 0 R /AP << /N " +
                                            std::to_string(nAp) + " 0 R >> >>");
         },
         {{23, 0, 0, "name"}},
         "32233222",
         nullptr},
        {"nested field filled",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The result carries only the partial name "inner", while the lock lists it as
             // "group.inner". Its fifth digit is 3, so the lock is matched against the full name.
             return WriteObjectText(u, O::kNestedField,
                                    "<< /Type /Annot /Subtype /Widget /Parent 20 0 R /T (inner) /V (y) "
                                    "/Rect [10 40 100 60] /P 3 0 R >>");
         },
         {{23, 0, 0, "inner"}},
         "32233322",
         nullptr},
        {"check box checked through its appearance state",
         [](CPdfDocument*, CPdfUpdate* u) {
             // Only /AS moves to /Yes while /V stays /Off, and this alone must count as filling.
             // The field is not in the /Include list, hence the 2 there, but /Exclude spares only
             // "name", hence the 3.
             return WriteObjectText(u, O::kCheckBox,
                                    "<< /Type /Annot /Subtype /Widget /FT /Btn /T (check) /V /Off /AS /Yes "
                                    "/Rect [120 40 130 50] /P 3 0 R /AP << /N << /Yes 22 0 R /Off 22 0 R >> >> >>");
         },
         {{23, 0, 0, "check"}},
         "32232322",
         nullptr},
        {"square added",
         [](CPdfDocument*, CPdfUpdate* u) {
             // Adding an annotation is tolerated from /P 3 on, and the field locks do not object
             // to it.
             uint32_t n = 0;
             int s = AddObjectText(u, "<< /Type /Annot /Subtype /Square /Rect [1 1 9 9] >>", &n);
             return s ? s : AppendAnnotations(u, std::to_string(n) + " 0 R");
         },
         {{17, 0, 0, ""}},
         "33222222",
         nullptr},
        {"ink with its popup added",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The two annotations point at each other, so the number of the ink is reserved
             // before the popup that names it is written. Both together give a single result.
             uint32_t nInk = 0, nInkGeneration = 0, nPopup = 0;
             int s = u->ReserveObjectNumber(&nInk, &nInkGeneration);
             if (s == 0)
                 s = AddObjectText(u,
                                   "<< /Type /Annot /Subtype /Popup /Rect [0 0 50 50] /Parent " +
                                       std::to_string(nInk) + " 0 R >>",
                                   &nPopup);
             if (s == 0)
                 s = WriteObjectText(u, nInk,
                                     "<< /Type /Annot /Subtype /Ink /Rect [1 1 9 9] /InkList [[1 1 9 9]] /Popup " +
                                         std::to_string(nPopup) + " 0 R >>");
             return s ? s : AppendAnnotations(u, std::to_string(nInk) + " 0 R " + std::to_string(nPopup) + " 0 R");
         },
         {{17, 0, 0, ""}},
         "33222222",
         nullptr},
        {"popup added for an annotation already there",
         [](CPdfDocument*, CPdfUpdate* u) {
             // With no new parent to belong to, the popup is itself reported as an added
             // annotation.
             uint32_t nPopup = 0;
             int s = AddObjectText(u, "<< /Type /Annot /Subtype /Popup /Rect [0 0 5 5] /Parent 13 0 R >>", &nPopup);
             return s ? s : AppendAnnotations(u, std::to_string(nPopup) + " 0 R");
         },
         {{17, 0, 0, ""}},
         "33222222",
         nullptr},
        {"page spawned from the template",
         [](CPdfDocument*, CPdfUpdate* u) {
             // /TemplateInstantiated names the template, which makes this a spawned page that /P 2
             // already tolerates. It is put in front, so its index is 0.
             uint32_t n = 0;
             int s = AddObjectText(u,
                                   "<< /Type /Page /Parent 2 0 R /TemplateInstantiated /tpl /Contents 24 0 R "
                                   "/Resources << /Font << /F1 5 0 R >> >> >>",
                                   &n);
             return s ? s : WritePages(u, std::to_string(n) + " 0 R 3 0 R 4 0 R", 3);
         },
         {{11, 0, 0, ""}},
         "32222222",
         nullptr},
        {"page appended",
         [](CPdfDocument*, CPdfUpdate* u) {
             // Without /TemplateInstantiated the new page is refused by all three DocMDP levels
             // and all three field locks. It comes third, so its index is 2.
             uint32_t n = 0;
             int s = AddObjectText(u, "<< /Type /Page /Parent 2 0 R /Contents 19 0 R >>", &n);
             return s ? s : WritePages(u, "3 0 R 4 0 R " + std::to_string(n) + " 0 R", 3);
         },
         {{14, 2, 2, ""}},
         "33333322",
         nullptr},
        {"last page removed", [](CPdfDocument*, CPdfUpdate* u) { return WritePages(u, "3 0 R", 1); },
         {{13, 1, 1, ""}}, "33333322", nullptr},
        {"title changed",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The title belongs to the document and not to a page, hence the two -1.
             return WriteObjectText(u, O::kInfo,
                                    "<< /Title (Changed) /Producer (vellum tests) /ModDate (D:20200101000000Z) >>");
         },
         {{9, -1, -1, ""}},
         "33333322",
         nullptr},
        {"dates and producer changed",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The title stays the same; a different producer and date alone must not be reported.
             return WriteObjectText(u, O::kInfo,
                                    "<< /Title (Base) /Producer (other) /ModDate (D:2021) >>");
         },
         {},
         "11111111",
         nullptr},
        {"title rewritten as UTF-16 with the same text",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The string is a byte order mark followed by the four units of "Base", so titles
             // have to be compared as decoded text and not as bytes.
             return WriteObjectText(u, O::kInfo, "<< /Title <FEFF0042006100730065> /Producer (p) /ModDate (D:2021) >>");
         },
         {},
         "11111111",
         nullptr},
        {"field flags of the empty signature field changed",
         [](CPdfDocument*, CPdfUpdate* u) {
             // There is still no /V, so this is a changed field and not a signing, and even /P 3
             // refuses it.
             return WriteObjectText(u, O::kSignatureField,
                                    "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [0 0 0 0] /F 4 /P 3 0 R >>");
         },
         {{24, -1, -1, "sig"}},
         "33333322",
         nullptr},
        {"signature field signed and locked",
         [](CPdfDocument*, CPdfUpdate* u) {
             // Signing also turns /F into 132, which is 128 for locked plus 4 for print. The flag
             // change must be absorbed into the one signing result and not appear as a changed
             // field as in the case before.
             uint32_t n = 0;
             int s = AddObjectText(u, "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 1 2 3] >>", &n);
             return s ? s
                      : WriteObjectText(u, O::kSignatureField,
                                        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [0 0 0 0] /F 132 "
                                        "/P 3 0 R /V " +
                                            std::to_string(n) + " 0 R >>");
         },
         {{26, -1, -1, "sig"}},
         "32232322",
         nullptr},
        {"image of the form replaced",
         [](CPdfDocument*, CPdfUpdate* u) {
             // Two pixels of 8-bit gray are two bytes. The length is given explicitly because the
             // second byte is zero and would otherwise end the string.
             return WriteStreamText(u, O::kImage,
                                    "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                                    "/BitsPerComponent 8 >>",
                                    std::string("\xFF\x00", 2));
         },
         {{12, 0, 0, ""}},
         "33333322",
         nullptr},
        {"soft mask added to the image",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The image keeps its samples, the same two bytes as in the metadata case that
             // reports nothing, so the reference to the mask is all that can be detected.
             uint32_t nMask = 0, nGeneration = 0;
             CPdfObject* pDict = LoadValue("<< /Type /XObject /Subtype /Image /Width 2 /Height 1 "
                                           "/ColorSpace /DeviceGray /BitsPerComponent 8 >>");
             int s = u->AddStream(static_cast<CPdfDictionary*>(pDict), "\x00\x00", 2, &nMask, &nGeneration, false);
             pDict->Release();
             return s ? s
                      : WriteStreamText(u, O::kImage,
                                        "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8 /SMask " +
                                            std::to_string(nMask) + " 0 R >>",
                                        std::string("\x20\xC0", 2));
         },
         {{12, 0, 0, ""}},
         "33333322",
         nullptr},
        {"metadata added to the image",
         [](CPdfDocument*, CPdfUpdate* u) {
             // An entry that does not affect how the image looks must not be reported, even though
             // the stream object is written anew.
             uint32_t n = 0;
             int s = AddObjectText(u, "<< /Unrelated true >>", &n);
             return s ? s
                      : WriteStreamText(u, O::kImage,
                                        "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8 /Metadata " +
                                            std::to_string(n) + " 0 R >>",
                                        std::string("\x20\xC0", 2));
         },
         {},
         "11111111",
         nullptr},
        {"square's appearance alone changed",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The added /AP is enough to count as a changed annotation, which is tolerated from
             // /P 3 on like an added one.
             return WriteObjectText(u, O::kSquare,
                                    "<< /Type /Annot /Subtype /Square /Rect [50 50 80 80] /C [1 0 0] /Popup 16 0 R "
                                    "/P 3 0 R /M (D:20200101000000Z) /AP << /N 22 0 R >> >>");
         },
         {{19, 0, 0, ""}},
         "33222222",
         nullptr},
        {"square's date and popup opened",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The date of an annotation and the open state of its popup are ignored, although two
             // objects are rewritten.
             int s = WriteObjectText(u, O::kSquare,
                                     "<< /Type /Annot /Subtype /Square /Rect [50 50 80 80] /C [1 0 0] /Popup 16 0 R "
                                     "/P 3 0 R /M (D:20240101000000Z) >>");
             return s ? s
                      : WriteObjectText(u, O::kPopup,
                                        "<< /Type /Annot /Subtype /Popup /Parent 13 0 R /Rect [80 80 150 120] "
                                        "/Open true >>");
         },
         {},
         "11111111",
         nullptr},
        {"open action added",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The new action hangs on the catalog, so it is reported for the document and not for
             // a page.
             return WriteObjectText(u, O::kCatalog,
                                    "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R /Names 10 0 R "
                                    "/OpenAction << /S /JavaScript /JS (app.alert(1)) >> >>");
         },
         {{4, -1, -1, ""}},
         "33333322",
         nullptr},
        {"document script added",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The template entry is repeated so that the script is the only difference in the
             // name tree.
             return WriteObjectText(u, O::kNames,
                                    "<< /Templates << /Names [(tpl) 21 0 R] >> "
                                    "/JavaScript << /Names [(a) << /S /JavaScript /JS (1) >>] >> >>");
         },
         {{8, -1, -1, ""}},
         "33333322",
         nullptr},
        {"form field dictionary alone changed",
         [](CPdfDocument*, CPdfUpdate* u) { return WriteObjectText(u, O::kAcroForm, "<< /Fields [] /NeedAppearances true >>"); },
         {},
         "11111111",
         nullptr},
        {"font shared by the pages and the template changed",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The font is reached from several places but must give one result, on the first
             // page, and not one for each use.
             return WriteObjectText(u, O::kFont, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
         },
         {{12, 0, 0, ""}},
         "33333322",
         nullptr},
        {"text field made read only",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The value stays the same and only /Ff is new, so this is a changed field and not a
             // filled one. It is refused even by the /Exclude list that lets the same field be
             // filled.
             return WriteObjectText(u, O::kTextField,
                                    "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /Ff 1 "
                                    "/Rect [10 10 100 30] /P 3 0 R /AP << /N 22 0 R >> >>");
         },
         {{24, 0, 0, "name"}},
         "33333322",
         nullptr},
        {"layer configuration added",
         [](CPdfDocument*, CPdfUpdate* u) {
             return WriteObjectText(u, O::kCatalog,
                                    "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R /Names 10 0 R "
                                    "/OCProperties << /OCGs [] /D << /Order [] >> >> >>");
         },
         {{2, -1, -1, ""}},
         "33333322",
         nullptr},
        {"font that says it is a page changed",
         [](CPdfDocument*, CPdfUpdate* u) {
             // The base already carries the false type through baseType, so the edit changes only
             // /BaseFont. The result has to match that of the ordinary font: an object is judged
             // by where it is used and not by its own /Type.
             return WriteObjectText(u, O::kFont, "<< /Type /Page /Subtype /Type1 /BaseFont /Courier >>");
         },
         {{12, 0, 0, ""}},
         "33333322",
         "/Type /Page"},
    };
}

// The parameter is an index into Cases() and not the case itself, so it can also number the files.
class ModificationDetectorCase : public ::testing::TestWithParam<size_t> {};

TEST_P(ModificationDetectorCase, ResultsAndVerdictsUnderEveryReference)
{
    // Copied, because Cases() returns a temporary that is gone after this statement.
    SCase c = Cases()[GetParam()];
    SCOPED_TRACE(c.name);
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf is not installed";
    std::string base = BuildRevisionBase();
    if (c.baseType) {
        size_t at = base.find("/Type /Font");
        ASSERT_NE(at, std::string::npos);
        // The replacement has the same 11 characters as the text it replaces, so the byte offsets
        // in the cross-reference table stay right.
        base.replace(at, 11, c.baseType);
    }
    SRevisionFile file = AppendRevision(base, "md-case-" + std::to_string(GetParam()), c.edit);
    ASSERT_EQ(file.status, 0);
    std::string check;
    EXPECT_EQ(QpdfCheck(file.path, "", &check), 0) << check;
    // qpdf reads the edit in the later section.
    std::string basePath = TempPath("md-case-base.pdf");
    FILE* pBase = fopen(basePath.c_str(), "wb");
    ASSERT_TRUE(pBase);
    fwrite(base.data(), 1, base.size(), pBase);
    fclose(pBase);
    const std::string json = "qpdf --json=2 --json-key=qpdf ";
    // Guards the cases that expect no results: they would also pass if the edit had never reached
    // the file. The base is written after the type replacement, so only the edit itself can make
    // the two outputs differ.
    bool bEdited = RunCommand(json + "'" + basePath + "'") != RunCommand(json + "'" + file.path + "'");
    EXPECT_EQ(bEdited, GetParam() != 0);
    // Opened once and used for all eight references, so a detection run must leave both documents
    // as they were.
    CTestRevisionPair pair(file.path, file.nSignedEnd);
    ASSERT_EQ(pair.Status(), 0);
    for (unsigned i = 0; i < kReferenceCount; ++i) {
        SCOPED_TRACE(kReferences[i]);
        // A new reference for each round, so results of an earlier run cannot add to the count
        // checked below.
        ReferencePtr reference = MakeReference(pair.Current(), kReferences[i]);
        ASSERT_TRUE(reference);
        ASSERT_EQ(reference->DetectModifications(pair.Signed(), pair.Current(), nullptr), 0);
        const CPdfModificationDetector& detector = reference->GetDetector();
        // Turns the digit into its number, so '3' becomes 3.
        EXPECT_EQ(detector.GetStatus(), c.verdicts[i] - '0') << Describe(detector);
        // Fatal, because the loop below reads the reported results by the index of the expected
        // ones and must not run past a shorter list.
        ASSERT_EQ(detector.GetResultCount(), c.results.size()) << Describe(detector);
        for (unsigned j = 0; j < c.results.size(); ++j) {
            const CPdfMDResult* r = detector.GetResult(j);
            EXPECT_EQ(r->GetCode(), c.results[j].nCode) << Describe(detector);
            EXPECT_EQ(r->GetOldPage(), c.results[j].nOldPage) << Describe(detector);
            EXPECT_EQ(r->GetNewPage(), c.results[j].nNewPage) << Describe(detector);
            EXPECT_EQ(Ascii(r->GetFieldName()), c.results[j].name);
        }
    }
}

// The range follows the size of the table, so a case added there gets a test without a change
// here.
INSTANTIATE_TEST_SUITE_P(Changes, ModificationDetectorCase, ::testing::Range<size_t>(0, Cases().size()));

}  // namespace
