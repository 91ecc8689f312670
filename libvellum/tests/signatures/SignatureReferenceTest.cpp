/*
 * Checks how signature reference dictionaries turn into permission masks and field locks, and how
 * the modification detector records, merges and compares changes. Dictionaries are written as PDF
 * text and parsed, then given to the reference factory, whose status and object are judged
 * separately. For whole-file checks a revision is appended to a base PDF, and the reference
 * compares the signed state with the current one. Its detector holds the results, which are then
 * merged into another detector standing for the signature. Status and result codes are compared as
 * plain numbers.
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

namespace {

// The references are counted, so the pointer gives up its share with Release instead of delete.
struct SReferenceDeleter {
    void operator()(CPdfSignatureReference* p) const
    {
        if (p)
            p->Release();
    }
};
typedef std::unique_ptr<CPdfSignatureReference, SReferenceDeleter> ReferencePtr;

// Status and object are returned apart because a reference can exist together with an error, as
// with /P 4 below. The dictionary is released before the reference is used, so tests need not keep
// it alive.
ReferencePtr Create(const std::string& text, int* pStatus)
{
    CPdfObject* pDict = LoadValue(text);
    EXPECT_TRUE(pDict) << text;
    CPdfSignatureReference* pReference = nullptr;
    *pStatus = CPdfSignatureReference::Create(nullptr, static_cast<CPdfDictionary*>(pDict), &pReference);
    if (pDict)
        pDict->Release();
    return ReferencePtr(pReference);
}

// UTF-16 units of ASCII text.
struct CText : CPdfStringBuffer {
    // Each char becomes one unit, so the text must stay below 128. Where char is signed, a higher
    // byte would widen to a value starting with 0xFF.
    explicit CText(const char* ascii)
    {
        for (const char* p = ascii; *p; ++p)
            AppendChar(static_cast<unsigned short>(*p));
    }
};

TEST(SignatureReferenceTest, TransformMethodsGiveTheirTypeMaskAndStatus)
{
    // An unsupported /P still gives an object: /P 4 returns -999 with the same mask as /P 1. A /P
    // of the wrong type counts as absent, so (1) gives the mask of the row without parameters and
    // status 0. Method names are case sensitive, and /docmdp gives no reference at all.
    const struct {
        const char* dict;
        int nStatus;
        int nType;  // -1: no reference
        uint64_t nMask;
    } kCases[] = {
        {"<< /TransformMethod /DocMDP >>", 0, 1, 0x1780A941},
        {"<< /TransformMethod /DocMDP /TransformParams << /P 1 >> >>", 0, 1, 0x07802140},
        {"<< /TransformMethod /DocMDP /TransformParams << /P 3 >> >>", 0, 1, 0x1780A94F},
        {"<< /TransformMethod /DocMDP /TransformParams << /P 4 >> >>", -999, 1, 0x07802140},
        {"<< /TransformMethod /DocMDP /TransformParams << /P (1) >> >>", 0, 1, 0x1780A941},
        {"<< /TransformMethod /UR3 /V /2.2 >>", 0, 3, ~0ull},
        {"<< /TransformMethod /UR3 /V /2.3 >>", -989, 3, ~0ull},
        {"<< /TransformMethod /UR >>", 0, 3, ~0ull},
        {"<< /TransformMethod /DocMDP /V /1.3 >>", -989, 1, 0x1780A941},
        {"<< /TransformMethod /docmdp >>", -999, -1, 0},
        {"<< /Type /SigRef >>", -998, -1, 0},
        {"<< /TransformMethod /FieldMDP /TransformParams << /Action /All >> /Data 1 0 R >>", 0, 2, 0x1780A94F},
        {"<< /TransformMethod /FieldMDP /TransformParams << /Action /Include /Fields [(a) (b)] >> >>", -999, 2,
         0x1780A94F},
        {"<< /TransformMethod /FieldMDP /TransformParams << /Action /Odd >> /Data 1 0 R >>", 0, 2, 0x1780A94F},
        {"<< /TransformMethod /FieldMDP /TransformParams << /P 1 /Action /All >> /Data 1 0 R >>", 0, 2, 0x07802140},
        {"<< /TransformMethod /FieldMDP /TransformParams << /P 9 /Action /All >> /Data 1 0 R >>", -999, 2,
         0x07802140},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dict);
        // No row expects 1, so a factory that failed to write the status would be noticed.
        int status = 1;
        ReferencePtr reference = Create(c.dict, &status);
        EXPECT_EQ(status, c.nStatus);
        if (c.nType < 0) {
            EXPECT_FALSE(reference);
            continue;
        }
        ASSERT_TRUE(reference);
        EXPECT_EQ(reference->GetType(), c.nType);
        EXPECT_EQ(reference->GetPermissions(), c.nMask);
    }
}

TEST(SignatureReferenceTest, FieldLocksFollowTheActionAndTheFullNames)
{
    // The second and third columns are lists of names split at spaces, and an empty one checks
    // nothing. Names are compared whole and by case: with (a) and (x.y) included, neither "x", "y"
    // nor "A" is locked. An unknown action locks none of the names tried.
    const struct {
        const char* params;
        const char* locked;
        const char* free;
    } kCases[] = {
        {"/Action /All", "a b x.y", ""},
        {"/Action /Include /Fields [(a) (x.y) (a)]", "a x.y", "b y x A"},
        {"/Action /Exclude /Fields [(a)]", "b x.y", "a"},
        {"/Action /Odd /Fields [(a)]", "", "a b"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.params);
        int status = 1;
        ReferencePtr reference =
            Create(std::string("<< /TransformMethod /FieldMDP /TransformParams << ") + c.params + " >> /Data 1 0 R >>",
                   &status);
        ASSERT_TRUE(reference);
        EXPECT_EQ(status, 0);
        for (const auto& list : {std::make_pair(c.locked, true), std::make_pair(c.free, false)}) {
            std::string names = list.first;
            size_t start = 0;
            while (start < names.size()) {
                size_t end = names.find(' ', start);
                // Cuts out one name per pass. For "a x.y" the first space is at 1, giving "a" and
                // a new start of 2. No further space is found, so the rest, "x.y", is taken and
                // start becomes 5, which ends the loop.
                std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
                EXPECT_EQ(reference->IsFieldLocked(CText(name.c_str())), list.second) << name;
                start = end == std::string::npos ? names.size() : end + 1;
            }
        }
    }
    int status = 1;
    ReferencePtr twice =
        Create("<< /TransformMethod /FieldMDP /TransformParams << /Action /Include /Fields [(b) (a) (b)] >> "
               "/Data 1 0 R >>",
               &status);
    // The cast relies on /FieldMDP in the text above, as GetField and GetFieldCount are called
    // through the derived class.
    auto* pField = static_cast<CPdfFieldMDPSignatureReference*>(twice.get());
    // The field names come back sorted with duplicates kept, so b, a, b is stored as a, b, b.
    ASSERT_EQ(pField->GetFieldCount(), 3u);
    EXPECT_EQ(pField->GetField(0).Compare(CText("a")), 0);
    EXPECT_EQ(pField->GetField(1).Compare(CText("b")), 0);
    EXPECT_EQ(pField->GetField(2).Compare(CText("b")), 0);
}

TEST(SignatureReferenceTest, CreateByTypeMakesEachClassWithItsDefaults)
{
    // Indexed by type number. Types 1 to 3 have the masks that the dictionary table above expects
    // when no /P is given.
    const uint64_t kMasks[] = {~0ull, 0x1780A941, 0x1780A94F, ~0ull};
    for (int nType = 0; nType < 4; ++nType) {
        CPdfSignatureReference* pReference = nullptr;
        ASSERT_EQ(CPdfSignatureReference::CreateByType(nullptr, nType, &pReference), 0);
        EXPECT_EQ(pReference->GetType(), nType);
        EXPECT_EQ(pReference->GetPermissions(), kMasks[nType]);
        pReference->Release();
    }
    CPdfSignatureReference* pReference = nullptr;
    // 4 is the first number past the valid types. It must fail and leave the pointer null.
    EXPECT_EQ(CPdfSignatureReference::CreateByType(nullptr, 4, &pReference), -999);
    EXPECT_EQ(pReference, nullptr);
}

// Results at chosen pages, through the detector's own recording.
void AddAt(CPdfModificationDetector* pDetector, int nCode, int nNewPage)
{
    // The pages have to be set first, because AddResult records the result with the page indices
    // current at that moment. A failed ASSERT here ends the helper but not the calling test.
    pDetector->SetPageIndices(nNewPage, nNewPage);
    ASSERT_EQ(pDetector->AddResult(nCode), 0);
}

TEST(ModificationDetectorFrameTest, MergeOrdersByNewPageAndKeepsOneResultPerChange)
{
    CPdfModificationDetector a, b, merged;
    // Added in the page order 2, -1, 5 and expected after the merge as 5, 2, -1. The order is thus
    // descending, and a result without a page comes last.
    AddAt(&a, 12, 2);
    AddAt(&a, 17, -1);
    AddAt(&a, 9, 5);
    a.Evaluate();
    merged.Evaluate();
    ASSERT_EQ(merged.Merge(a), 0);
    ASSERT_EQ(merged.GetResultCount(), 3u);
    EXPECT_EQ(merged.GetResult(0)->GetNewPage(), 5);
    EXPECT_EQ(merged.GetResult(1)->GetNewPage(), 2);
    EXPECT_EQ(merged.GetResult(2)->GetNewPage(), -1);

    // The same change judged twice: one result, and "not permitted" wins.
    SRevisionFile file = AppendRevision(BuildRevisionBase(), "md-merge", [](CPdfDocument*, CPdfUpdate* u) {
        // Writes the existing text field again with a new /V, which makes one change for both
        // references to judge.
        return WriteObjectText(u, SRevisionBaseObjects::kTextField,
                               "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled) "
                               "/Rect [10 10 100 30] /P 3 0 R >>");
    });
    ASSERT_EQ(file.status, 0);
    CTestRevisionPair pair(file.path, file.nSignedEnd);
    ASSERT_EQ(pair.Status(), 0);
    CPdfModificationDetector signature;
    signature.Evaluate();
    // The order matters: /P 2 allows filling in forms and /P 1 allows no change, so the stricter
    // verdict arrives second and has to replace the one already merged.
    for (const char* text : {"<< /TransformMethod /DocMDP /TransformParams << /P 2 >> >>",
                             "<< /TransformMethod /DocMDP /TransformParams << /P 1 >> >>"}) {
        int status = 1;
        ReferencePtr reference = Create(text, &status);
        ASSERT_EQ(reference->DetectModifications(pair.Signed(), pair.Current(), nullptr), 0);
        // The reference is released at the end of this pass while the merged results are read
        // after the loop, so they must stay valid without it.
        ASSERT_EQ(signature.Merge(reference->GetDetector()), 0);
    }
    ASSERT_EQ(signature.GetResultCount(), 1u);
    EXPECT_EQ(signature.GetResult(0)->GetCode(), 23);
    EXPECT_EQ(signature.GetResult(0)->GetStatus(), 3);
    EXPECT_EQ(signature.GetStatus(), 3);
}

TEST(ModificationDetectorFrameTest, PendingResultsAreReusedAndLabelled)
{
    CPdfModificationDetector detector;
    // A result with code 0 is pending. Adding another while one is waiting reuses it, so the count
    // stays at 1.
    ASSERT_EQ(detector.AddResult(0), 0);
    ASSERT_EQ(detector.AddResult(0), 0);
    EXPECT_EQ(detector.GetResultCount(), 1u);
    detector.SetPendingCode(12);
    // Nothing is pending any more after the first call, so the code stays 12.
    detector.SetPendingCode(19);
    EXPECT_EQ(detector.GetResult(0)->GetCode(), 12);
    // Adds 99 results to the one already there, which reaches the limit of 100. The next call is
    // refused with -992 and the count does not grow.
    for (unsigned i = 1; i < 100; ++i)
        ASSERT_EQ(detector.AddResult(17), 0);
    EXPECT_EQ(detector.AddResult(17), -992);
    EXPECT_EQ(detector.GetResultCount(), 100u);
}

TEST(ModificationDetectorFrameTest, MoreThanAHundredChangesOrACancelledCheckFail)
{
    SRevisionFile file = AppendRevision(BuildRevisionBase(), "md-many", [](CPdfDocument*, CPdfUpdate* u) {
        std::string annots;
        // One annotation more than the detector can hold, so the last one has to trigger the
        // failure.
        for (int i = 0; i < 101; ++i) {
            uint32_t n = 0;
            int s = AddObjectText(u, "<< /Type /Annot /Subtype /Square /Rect [1 1 9 9] >>", &n);
            // Leaves the callback with the error, so that the ASSERT on file.status below can
            // report it.
            if (s)
                return s;
            annots += " " + std::to_string(n) + " 0 R";
        }
        // The new annotations count as part of the page only when its /Annots lists them, so the
        // page is rewritten in the same revision.
        return WriteObjectText(u, SRevisionBaseObjects::kPage2,
                               "<< /Type /Page /Parent 2 0 R /Contents 19 0 R /Annots [15 0 R" + annots + "] >>");
    });
    ASSERT_EQ(file.status, 0);
    CTestRevisionPair pair(file.path, file.nSignedEnd);
    ASSERT_EQ(pair.Status(), 0);
    int status = 1;
    ReferencePtr reference = Create("<< /TransformMethod /DocMDP >>", &status);
    EXPECT_EQ(reference->DetectModifications(pair.Signed(), pair.Current(), nullptr), -992);
    // A check that ran out of room keeps the 100 results it has but ends with status 0, so their
    // number alone does not tell that it finished.
    EXPECT_EQ(reference->GetDetector().GetStatus(), 0);
    EXPECT_EQ(reference->GetDetector().GetResultCount(), 100u);

    // The same reference is used again for each run, so every call has to return -984 in place of
    // the earlier -992. The different poll counts let the cancellation arrive at different points
    // of the check.
    for (long nPolls : {0L, 3L, 40L}) {
        CTestCancellation cancel(nPolls);
        EXPECT_EQ(reference->DetectModifications(pair.Signed(), pair.Current(), &cancel), -984) << nPolls;
        EXPECT_EQ(reference->GetDetector().GetStatus(), 0);
        CPdfModificationDetector signature;
        signature.Evaluate();
        // The signature detector has been evaluated, yet merging a cancelled check leaves its
        // status at 0. An unfinished check must not turn into a verdict.
        ASSERT_EQ(signature.Merge(reference->GetDetector()), 0);
        EXPECT_EQ(signature.GetStatus(), 0);
    }
}

TEST(ModificationDetectorFrameTest, DirectValuesCompareByTypeAndSignatureBytesByBytes)
{
    // <FEFF0041> is the letter A in UTF-16 with a byte order mark, so it equals (A) as text but
    // not as bytes. The context decides which applies: /Contents of a signature and /DigestValue
    // of a reference go by bytes, while /Name goes by text. Numbers must agree in type, so 1
    // differs from 1.0, but 1.5 equals 1.50.
    const struct {
        const char* oldValue;
        const char* newValue;
        int nContext;
        bool bDiffers;
    } kCases[] = {
        {"[(A)]", "[<FEFF0041>]", PDF_CC_PLAIN, false},
        {"[(A)]", "[<FEFF0041>]", PDF_CC_SIGNATURE_CONTENTS, false},  // elements are plain values
        {"<< /Contents (A) >>", "<< /Contents <FEFF0041> >>", PDF_CC_SIGNATURE, true},
        {"<< /Name (A) >>", "<< /Name <FEFF0041> >>", PDF_CC_SIGNATURE, false},
        {"<< /DigestValue (A) >>", "<< /DigestValue <FEFF0041> >>", PDF_CC_REFERENCE, true},
        {"<< /Sig << /Contents (A) >> >>", "<< /Sig << /Contents <FEFF0041> >> >>", PDF_CC_PERMS, true},
        {"[(A)]", "[<FEFF004100>]", PDF_CC_PLAIN, true},  // a cut unit is no text
        {"[1]", "[1.0]", PDF_CC_PLAIN, true},
        {"[1.5]", "[1.50]", PDF_CC_PLAIN, false},
        {"[/A]", "[(A)]", PDF_CC_PLAIN, true},
        {"<< /Foo 1 >>", "<< /Bar 1 >>", PDF_CC_PLAIN, true},
        {"<< /A [1 2] >>", "<< /A [1 2] >>", PDF_CC_PLAIN, false},
        {"<< /A [1 2] >>", "<< /A [1 2 3] >>", PDF_CC_PLAIN, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.oldValue) + " " + c.newValue + " " + std::to_string(c.nContext));
        CPdfObject* pOld = LoadValue(c.oldValue);
        CPdfObject* pNew = LoadValue(c.newValue);
        ASSERT_TRUE(pOld && pNew);
        CPdfModificationDetector detector;
        // The return value is 0 whether or not the values differ. A difference shows as a recorded
        // result, and just one of them: /Foo replaced by /Bar counts once, not as a removal and an
        // addition.
        EXPECT_EQ(detector.CompareValues(pOld, pNew, c.nContext), 0);
        EXPECT_EQ(detector.GetResultCount(), c.bDiffers ? 1u : 0u);
        pOld->Release();
        pNew->Release();
    }
}

}  // namespace
