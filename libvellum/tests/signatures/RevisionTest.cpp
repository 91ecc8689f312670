/*
 * Tests reading a PDF as it stood at an earlier signed end, although later updates follow in the
 * same file. The checks go from the bottom up: a read-only view that cuts a file off at a byte
 * count, a resource proxy that decides whether edit state may exist, and whole documents opened at
 * such an end. Several tests build a base file, append an update through AppendRevision and
 * compare the document cut at nSignedEnd with the current one. The last test hands damaged or
 * oversized files to the modification check and expects a status back from each.
 */
#include "ObjectHelpers.h"
#include "TestBufferFile.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"
#include "TestRevisions.h"

#include <gtest/gtest.h>

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfRevision.h"
#include "signatures/PdfSignatureReference.h"

#include <memory>
#include <stdio.h>
#include <string>

namespace {

typedef SRevisionBaseObjects O;

// CPdfFile objects are given up through Release, not delete. With this deleter a unique_ptr drops
// the test's hold even when an ASSERT leaves the test early.
struct SFileReleaser {
    void operator()(CPdfFile* p) const
    {
        if (p)
            p->Release();
    }
};
typedef std::unique_ptr<CPdfFile, SFileReleaser> FilePtr;

TEST(RevisionFileTest, ReadsStopAtTheEndAndNothingIsWritten)
{
    FilePtr file(CTestBufferFile::Create("0123456789"));
    CPdfRevisionFile* pView = nullptr;
    // A length past the ten bytes of the file and a length of zero are both refused. Six is
    // accepted and gives a view that holds "012345".
    EXPECT_EQ(CPdfRevisionFile::Create(file.get(), 11, &pView), -998);
    EXPECT_EQ(CPdfRevisionFile::Create(file.get(), 0, &pView), -998);
    ASSERT_EQ(CPdfRevisionFile::Create(file.get(), 6, &pView), 0);
    FilePtr view(pView);
    uint64_t nSize = 0;
    ASSERT_EQ(view->GetSize(&nSize), 0);
    EXPECT_EQ(nSize, 6u);
    char buffer[16] = {};
    size_t nCount = 0;
    // A read across the end is an error that still delivers what exists. From position 4 only two
    // of the eight bytes asked for are there, so the call returns -998 with nCount 2. The position
    // is then 6, and the next read gives the same status with nCount 0. A caller has to look at
    // the count as well as the status.
    ASSERT_EQ(view->Seek(4), 0);
    EXPECT_EQ(view->Read(buffer, 8, &nCount), -998);
    EXPECT_EQ(std::string(buffer, nCount), "45");
    EXPECT_EQ(view->Read(buffer, 1, &nCount), -998);
    EXPECT_EQ(nCount, 0u);
    EXPECT_EQ(view->Seek(7), -998);
    EXPECT_EQ(view->Write("x", 1), -993);
    EXPECT_EQ(view->Truncate(2), -993);
    CPdfFile* pClone = nullptr;
    // The clone must keep the limit of 6 and not fall back to the ten bytes beneath the view. Its
    // end position and a read of exactly six bytes show that.
    ASSERT_EQ(view->Clone(&pClone), 0);
    FilePtr clone(pClone);
    ASSERT_EQ(clone->SeekToEnd(), 0);
    uint64_t nEnd = 0;
    ASSERT_EQ(clone->Tell(&nEnd), 0);
    EXPECT_EQ(nEnd, 6u);
    ASSERT_EQ(clone->Seek(0), 0);
    EXPECT_EQ(clone->Read(buffer, 6, &nCount), 0);
    EXPECT_EQ(std::string(buffer, nCount), "012345");
}

TEST(RevisionFileTest, TheResourceProxyGivesNoEditStateUnlessAskedForMemory)
{
    std::string cachePath = TempPath("revision-proxy.cache");
    CTestResourceManager inner(cachePath);
    CPdfRevisionResources none(&inner, false), memory(&inner, true);
    // A non-null junk pointer, so that the null found after the refused call proves the call
    // cleared its output.
    CPdfFile* pFile = reinterpret_cast<CPdfFile*>(1);
    EXPECT_EQ(none.OpenUpdateFile(nullptr, &pFile), -993);
    EXPECT_EQ(pFile, nullptr);
    ASSERT_EQ(memory.OpenUpdateFile(nullptr, &pFile), 0);
    FilePtr file(pFile);
    ASSERT_EQ(file->Write("abc", 3), 0);
    // The write above went to a file that is not the cache: if the proxy had passed the request on
    // to the inner manager's path, there would now be something to open here.
    EXPECT_EQ(fopen(cachePath.c_str(), "rb"), nullptr) << "the document's own cache file was opened";
    CPdfStringBuffer name;
    EXPECT_EQ(none.GetDefaultFieldName(2, &name), inner.GetDefaultFieldName(2, &name));
}

TEST(RevisionTest, TheRevisionSeesOnlyItsOwnBytes)
{
    std::string base = BuildRevisionBase();
    // The callback writes the appended update and returns the first failing status, or 0. It
    // changes both the title and the page tree (two kids down to one), so that title and page
    // count each tell which state of the file is being read.
    SRevisionFile file = AppendRevision(base, "revision-bytes", [](CPdfDocument*, CPdfUpdate* u) {
        int s = WriteObjectText(u, O::kInfo, "<< /Title (Later) >>");
        return s ? s : WriteObjectText(u, O::kPages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    });
    ASSERT_EQ(file.status, 0);
    CTestRevisionPair pair(file.path, file.nSignedEnd);
    ASSERT_EQ(pair.Status(), 0);
    EXPECT_EQ(pair.Signed()->GetPageCount(), 2);
    EXPECT_EQ(pair.Current()->GetPageCount(), 1);
    CPdfIndirectObject info(pair.Signed());
    ASSERT_EQ(pair.Signed()->LoadObject(O::kInfo, 0, &info), 0);
    CPdfStringBuffer title;
    ASSERT_EQ(static_cast<CPdfDictionary*>(info.GetObject())->GetText("Title", title), 0);
    // The appended title "Later" has five letters, so a length of 4 can only come from the base.
    EXPECT_EQ(title.Length(), 4u);
    // Read only, without an edit-state file of its own.
    ASSERT_TRUE(pair.Signed()->FindUpdate());
    EXPECT_FALSE(pair.Signed()->FindUpdate()->HasCacheFile());
}

TEST(RevisionTest, TheNewestRevisionGetsNoEditStateFile)
{
    // The whole file as the revision: core would ask for the document's cache file here.
    CTestEditSession session(BuildRevisionBase(), "revision-newest");
    ASSERT_EQ(session.Open(), 0);
    // This edit stays pending in the session and is not in the file's bytes. A revision opened
    // over the full size must therefore not show /V, while the session itself still reads 7 at the
    // end of the test.
    ASSERT_EQ(session.WriteValue(O::kInfo, 7), 0);
    uint64_t nSize = 0;
    ASSERT_EQ(session.Document()->GetFile()->GetSize(&nSize), 0);
    // With bMemory false the revision has no edit state at all; with true it has one of its own.
    // In neither case may the session's pending edit show through.
    for (bool bMemory : {false, true}) {
        CPdfRevision* pRevision = nullptr;
        ASSERT_EQ(OpenRevision(session.Document(), nSize, bMemory, &pRevision), 0);
        std::unique_ptr<CPdfRevision> revision(pRevision);
        CPdfIndirectObject info(revision->GetDocument());
        ASSERT_EQ(revision->GetDocument()->LoadObject(O::kInfo, 0, &info), 0);
        EXPECT_FALSE(static_cast<CPdfDictionary*>(info.GetObject())->Find("V")) << "the edit was replayed";
        EXPECT_EQ(revision->GetDocument()->FindUpdate()->HasCacheFile(), bMemory);
    }
    EXPECT_EQ(session.ReadValue(O::kInfo), 7);
}

TEST(RevisionTest, RevisionEndsAreFoundPastEachEndOfFileMarker)
{
    std::string base = BuildRevisionBase();
    SRevisionFile first = AppendRevision(base, "revision-ends-1", [](CPdfDocument*, CPdfUpdate* u) {
        return WriteObjectText(u, O::kInfo, "<< /Title (One) >>");
    });
    ASSERT_EQ(first.status, 0);
    std::string once = RunCommand("cat " + first.path);
    // The writer ends its sections with CR LF, the base with LF alone.
    ASSERT_EQ(once.substr(once.size() - 7), "%%EOF\r\n");
    // A stream holding the marker without a cross-reference offset before it counts for nothing.
    SRevisionFile second = AppendRevision(once, "revision-ends-2", [](CPdfDocument*, CPdfUpdate* u) {
        return WriteStreamText(u, O::kContent2, "<< >>", "%%EOF\n");
    });
    ASSERT_EQ(second.status, 0);
    std::string twice = RunCommand("cat " + second.path);
    FilePtr file(CTestBufferFile::Create(twice));
    CPdfVector<uint64_t, 10> ends;
    ASSERT_EQ(FindRevisionEnds(file.get(), &ends), 0);
    // Three ends and not four, because the marker inside the second update's stream is passed
    // over. Each end lies just behind the line break that follows its marker, which is why the
    // ends equal the sizes of the three successive files.
    ASSERT_EQ(ends.Size(), 3u);
    EXPECT_EQ(ends[0], base.size());
    EXPECT_EQ(ends[1], once.size());
    EXPECT_EQ(ends[2], twice.size());
}

// The base with page 2 drawing with resources of its own, and more objects after the base's.
std::string BaseWithPage2Resources(const std::string& resources, const std::vector<std::string>& extra)
{
    std::vector<std::string> objects = RevisionBaseObjects();
    // Objects are numbered from 1 and the vector from 0, hence the - 1. The extra objects follow
    // the base's, so the first of them becomes object O::kCount + 1, which is what the callers
    // refer to.
    objects[O::kPage2 - 1] =
        "<< /Type /Page /Parent 2 0 R /Contents 19 0 R /Annots [15 0 R] /Resources " + resources + " >>";
    objects.insert(objects.end(), extra.begin(), extra.end());
    return BuildPdf(objects, kRevisionBaseTrailer);
}

std::string Replaced(std::string bytes, const std::string& from, const std::string& to)
{
    // Changes the first occurrence only. A pattern that is not found fails the test, since the
    // case would otherwise run on an undamaged file and prove nothing.
    size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        bytes.replace(at, from.size(), to);
    return bytes;
}

// Signed revisions that are hostile or broken: each check ends soon with a failure status,
// never a crash and never "no change" for what it could not read.
TEST(RevisionTest, HostileRevisionsEndWithAStatus)
{
    std::string base = BuildRevisionBase();
    std::vector<std::string> chain;
    const int kChain = 100000;
    // Element i becomes object O::kCount + 1 + i and points at O::kCount + 2 + i, the next one;
    // the last is an empty dictionary. Following the references by recursion would go 100000
    // levels deep.
    for (int i = 0; i < kChain; ++i)
        chain.push_back(i + 1 < kChain ? "<< /N " + std::to_string(O::kCount + 2 + i) + " 0 R >>" : "<< >>");
    std::string list = "<< /L [";
    for (int i = 0; i < 1000000; ++i)
        list += "5 0 R ";
    list += "] >>";
    // Object 19 exists only after the signed end, where the signed table already points.
    std::string pastEnd;
    {
        std::string b = base;
        std::string body = "19 0 obj\n<< /Length 5 >>\nstream\nLATER\nendstream\nendobj\n";
        // Overwriting the object with as many spaces as it had bytes leaves the offsets of the
        // other objects correct, so the cross-reference entry changed below is the one thing that
        // leads astray.
        size_t at = b.find("19 0 obj");
        size_t endobj = b.find("endobj", at) + 6;
        b.replace(at, endobj - at, std::string(endobj - at, ' '));
        char entry[32];
        snprintf(entry, sizeof(entry), "%010zu 00000 n \n", at);
        char later[32];
        // The offset b.size() is the first position behind the signed bytes. Both entries are
        // formatted to the same width, so swapping them moves nothing else in the file.
        snprintf(later, sizeof(later), "%010zu 00000 n \n", b.size());
        pastEnd = Replaced(b, entry, later);
    }
    std::vector<std::string> objects = RevisionBaseObjects();
    // Object 12 is named as both the parent and the kid of this field, so a walk up through
    // /Parent finds no root to stop at.
    objects[O::kParentField - 1] = "<< /Parent 12 0 R /T (group) /Kids [12 0 R] >>";
    std::string parentCycle = BuildPdf(objects, kRevisionBaseTrailer);
    const struct {
        const char* name;
        std::string bytes;
        int nStatus;  // 1: any failure
    } kCases[] = {
        {"parent cycle", parentCycle, -999},
        {"kids cycle", Replaced(base, "/Kids [3 0 R 4 0 R] /Count 2", "/Kids [3 0 R 2 0 R] /Count 2"), 1},
        {"reference chain", BaseWithPage2Resources(std::to_string(O::kCount + 1) + " 0 R", chain), -999},
        {"long list", BaseWithPage2Resources(std::to_string(O::kCount + 1) + " 0 R", {list}), 0},
        {"entry past the signed end", pastEnd, 1},
        {"stream data in an external file", BaseWithPage2Resources("<< /XObject << /X 25 0 R >> >>",
                                                                    {"<< /Length 0 /F (data.bin) >>\nstream\n\nendstream"}),
         -997},
    };
    // A case marked 1 may fail at any stage: while the update is appended, when the two documents
    // are opened, or in the check itself. The other cases must get through the first two stages
    // and return their exact status from DetectModifications.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SRevisionFile file = AppendRevision(c.bytes, std::string("revision-hostile-") + c.name,
                                            [](CPdfDocument*, CPdfUpdate* u) {
                                                return WriteObjectText(u, O::kInfo, "<< /Title (Later) >>");
                                            });
        if (file.status != 0 && c.nStatus == 1)
            continue;
        ASSERT_EQ(file.status, 0);
        CTestRevisionPair pair(file.path, file.nSignedEnd);
        if (pair.Status() != 0 && c.nStatus == 1)
            continue;
        ASSERT_EQ(pair.Status(), 0);
        CPdfSignatureReference* pReference = nullptr;
        ASSERT_EQ(CPdfSignatureReference::CreateByType(pair.Current(), 1, &pReference), 0);
        int status = pReference->DetectModifications(pair.Signed(), pair.Current(), nullptr);
        if (c.nStatus == 1)
            EXPECT_LT(status, 0);
        else
            EXPECT_EQ(status, c.nStatus);
        // A check that returned 0 leaves the detector at 3, a failed one leaves it at 0. A caller
        // can thus tell a finished comparison from one that was broken off.
        EXPECT_EQ(pReference->GetDetector().GetStatus(), c.nStatus == 0 ? 3 : 0);
        pReference->Release();
    }
}

}  // namespace
