// The pending update: object versions in the edit-state cache file, the change list, and the
// document reading through it.

#include "AnyObjectReader.h"
#include "ObjectHelpers.h"
#include "TestEditSession.h"
#include "TestFailingFile.h"
#include "TestPdfBuilder.h"

#include "core/PdfCatalog.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfInputStream.h"
#include "core/PdfObject.h"
#include "core/PdfPageCount.h"
#include "core/PdfUpdate.h"
#include "filters/PdfSecurityHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Moves on by one character after a match, so overlapping matches are counted too.
size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Record lines end with a 20-digit link and CR LF.
size_t RecordCount(const std::string& cache)
{
    // Object bodies also contain CR LF, so a line end counts only if 20 digits stand right before
    // it. "endobj" and its line end are passed over this way.
    size_t n = 0;
    for (size_t p = cache.find("\r\n"); p != std::string::npos; p = cache.find("\r\n", p + 1)) {
        // Fewer than 20 characters before the line end cannot hold a link, and the unsigned
        // subtraction below would wrap around.
        if (p < 20)
            continue;
        bool bLink = true;
        for (size_t i = p - 20; i < p && bLink; ++i)
            bLink = cache[i] >= '0' && cache[i] <= '9';
        // A space, or the start of the file, must precede the digits, so the tail of a longer
        // number is not taken for a link. Testing p == 20 first keeps p - 21 from wrapping.
        if (bLink && (p == 20 || cache[p - 21] == ' '))
            ++n;
    }
    return n;
}

// Feeds a string to the stream writers piece by piece and can fail at a chosen call.
class CChunkedInput : public IPdfInputStream {
public:
    // nFailAt counts Read calls from 0; a negative value means that no call fails.
    CChunkedInput(const std::string& data, int nFailAt = -1) : m_data(data), m_nFailAt(nFailAt) {}
    int Read(unsigned char* pBuffer, size_t nLength, size_t* pCount) override
    {
        if (m_nFailAt >= 0 && m_nReads++ == m_nFailAt)
            return PDF_ERR_FORMAT;
        // Delivers what was asked for or what is left, whichever is less. At the end this is 0
        // bytes with PDF_OK, so the count and not the status marks the end.
        size_t n = m_data.size() - m_nPosition < nLength ? m_data.size() - m_nPosition : nLength;
        memcpy(pBuffer, m_data.data() + m_nPosition, n);
        m_nPosition += n;
        *pCount = n;
        return PDF_OK;
    }

private:
    std::string m_data;
    size_t m_nPosition = 0;
    int m_nFailAt;
    int m_nReads = 0;
};

// Failures come back as text, so a failed comparison shows the status; an object that loads but is
// no stream gives "error 0".
std::string StreamData(CPdfDocument* pDocument, uint32_t nNumber)
{
    CAnyObjectReader reader(pDocument, CAnyObjectReader::kKeep);
    int status = pDocument->LoadObject(static_cast<int>(nNumber), 0, &reader);
    return status == PDF_OK && reader.IsStream() ? reader.Data() : "error " + std::to_string(status);
}

}  // namespace

TEST(UpdateTest, WritingAnObjectTwiceKeepsOneEntryWithTheSecondVersion)
{
    CTestEditSession session(BuildValuesPdf(3), "update-twice");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    ASSERT_NE(update, nullptr);
    // Opening may leave records of its own in the cache file, so the test counts from this base.
    size_t nRecords = RecordCount(session.CacheBytes());
    ASSERT_EQ(session.WriteValue(5, 1), PDF_OK);
    // The offset is copied now, because the second write changes this same entry.
    uint64_t nFirst = update->GetChangeList().At(0).nOffset;
    ASSERT_EQ(session.WriteValue(5, 2), PDF_OK);
    ASSERT_EQ(update->GetChangeList().Count(), 1u);
    EXPECT_GT(update->GetChangeList().At(0).nOffset, nFirst);
    EXPECT_EQ(session.ReadValue(5), 2);
    EXPECT_TRUE(session.Document()->IsModified());
    std::string cache = session.CacheBytes();
    // The change list keeps one entry, but the file keeps both bodies: the new version is added
    // behind the old one, which an earlier state can still refer to.
    EXPECT_EQ(CountOf(cache, "\r\n5 0 obj "), 2u);
    EXPECT_EQ(RecordCount(cache), nRecords + 2);
    // The entry points at the body exactly.
    const SPdfChangeEntry& entry = update->GetChangeList().At(0);
    // Offset and length take in the CR LF before the object header and the one after "endobj", so
    // the range can be cut out as it stands.
    std::string body = cache.substr(entry.nOffset, entry.nLength);
    EXPECT_EQ(body, "\r\n5 0 obj << /V 2>>\r\nendobj\r\n");
}

TEST(UpdateTest, AnotherGenerationOfAChangedObjectIsRefused)
{
    CTestEditSession session(BuildValuesPdf(3), "update-generation");
    ASSERT_EQ(session.Open(), PDF_OK);
    ASSERT_EQ(session.WriteValue(5, 1), PDF_OK);
    size_t nRecords = RecordCount(session.CacheBytes());
    // The change list holds object 5 with generation 0, so generation 1 is refused. Value, list
    // and record count must all stay as they were.
    EXPECT_EQ(session.WriteValue(5, 7, 1), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(session.ReadValue(5), 1);
    EXPECT_EQ(session.Update()->GetChangeList().Count(), 1u);
    EXPECT_EQ(RecordCount(session.CacheBytes()), nRecords);
}

TEST(UpdateTest, NewObjectsTakeNumbersFromTheTrailerSizeOn)
{
    CTestEditSession session(BuildValuesPdf(3), "update-numbers");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    // Objects 1 to 5 are in the file: the catalog, the page tree and three values.
    ASSERT_EQ(update->GetNextObjectNumber(), 6u);
    CPdfDictionary* dict = CPdfDictionary::Create();
    ASSERT_EQ(dict->SetInteger("V", 4), PDF_OK);
    // The generations start at 9 so that the 0 written by AddObject can be told from an output
    // left alone.
    uint32_t n1 = 0, g1 = 9, n2 = 0, g2 = 9;
    ASSERT_EQ(update->AddObject(dict, &n1, &g1, false), PDF_OK);
    ASSERT_EQ(update->AddObject(dict, &n2, &g2, false), PDF_OK);
    // The same dictionary was added twice and made two separate objects. The test can let it go
    // now, as both versions are already written.
    dict->Release();
    EXPECT_EQ(n1, 6u);
    EXPECT_EQ(g1, 0u);
    EXPECT_EQ(n2, 7u);
    EXPECT_EQ(session.ReadValue(7), 4);
    // A number beyond the next free one moves it past.
    ASSERT_EQ(session.WriteValue(20, 1), PDF_OK);
    EXPECT_EQ(update->GetNextObjectNumber(), 21u);
    uint32_t nReserved = 0, gReserved = 9;
    // Reserving uses up number 21 without writing an object for it.
    ASSERT_EQ(update->ReserveObjectNumber(&nReserved, &gReserved), PDF_OK);
    EXPECT_EQ(nReserved, 21u);
    EXPECT_EQ(update->GetNextObjectNumber(), 22u);
    // Number 0 heads the list of free entries in a cross-reference table and cannot be an object.
    EXPECT_EQ(session.WriteValue(0, 1), PDF_ERR_INVALID);
}

TEST(UpdateTest, WithoutCacheFileEveryWriteIsRefused)
{
    // The last argument leaves out the cache file. The document still opens and has an update
    // object, but that object has nowhere to record changes.
    CTestEditSession session(BuildValuesPdf(3), "update-readonly", false);
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    ASSERT_NE(update, nullptr);
    EXPECT_FALSE(update->HasCacheFile());
    CPdfDictionary* dict = CPdfDictionary::Create();
    uint32_t n = 0, g = 0;
    // Object 3 exists and the arguments are usable, so the refusal comes from the absent file. The
    // calls below repeat this for each way to change the update.
    EXPECT_EQ(update->WriteObject(3, 0, dict, false), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(update->AddObject(dict, &n, &g, false), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(update->WriteStream(3, 0, dict, "x", 1, false), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(update->AddStream(dict, "x", 1, &n, &g, true), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(update->ReserveObjectNumber(&n, &g), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(update->SetRoot(3, 0), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(update->SetOutputSecurityHandler(nullptr), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(update->PushState(), PDF_ERR_ACCESS_DENIED);
    dict->Release();
    EXPECT_EQ(update->GetStateCount(), 0u);
    EXPECT_FALSE(update->CanUndo());
    EXPECT_FALSE(session.Document()->IsModified());
    // Both permission values must stay inside this mask, so even full access grants no more while
    // edits cannot be stored.
    EXPECT_EQ(session.Document()->GetPermissions() & ~0x7802140ull, 0u);
    EXPECT_EQ(session.Document()->GetFullAccessPermissions() & ~0x7802140ull, 0u);
    // Reading is not affected: the value is the one from the original file.
    EXPECT_EQ(session.ReadValue(3), 0);
}

TEST(UpdateTest, WithACacheFilePermissionsAreNotCut)
{
    CTestEditSession session(BuildValuesPdf(1), "update-permissions");
    ASSERT_EQ(session.Open(), PDF_OK);
    // The counterpart of the read-only case: at least one permission outside the same mask is
    // left.
    EXPECT_NE(session.Document()->GetPermissions() & ~0x7802140ull, 0u);
    EXPECT_EQ(session.Document()->GetSignatureState(), 1);
    EXPECT_TRUE(session.Document()->IsCertifyAllowed());
}

TEST(UpdateTest, StreamsAreStoredAndReadBack)
{
    CTestEditSession session(BuildValuesPdf(1), "update-streams");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    CPdfDictionary* dict = CPdfDictionary::Create();
    std::string data;
    // The 3000 bytes repeat every 7 letters, long enough to notice a lost or doubled piece on the
    // way back.
    for (int i = 0; i < 3000; ++i)
        data += static_cast<char>('a' + i % 7);
    uint32_t n = 0, g = 0;
    ASSERT_EQ(update->AddStream(dict, data.data(), data.size(), &n, &g, true), PDF_OK);
    EXPECT_EQ(StreamData(session.Document(), n), data);
    // The same number now gets a shorter stream with the last flag turned off; nothing of the
    // longer version may show through.
    ASSERT_EQ(update->WriteStream(n, 0, dict, "plain", 5, false), PDF_OK);
    EXPECT_EQ(StreamData(session.Document(), n), "plain");

    CChunkedInput input(data);
    uint32_t nInput = 0;
    ASSERT_EQ(update->AddStreamFromInput(dict, &input, &nInput, &g, true), PDF_OK);
    EXPECT_EQ(StreamData(session.Document(), nInput), data);
    // A read error ends the write with it; the earlier version stays.
    CChunkedInput broken(data, 2);
    EXPECT_EQ(update->WriteStreamFromInput(nInput, 0, dict, &broken, false), PDF_ERR_FORMAT);
    EXPECT_EQ(StreamData(session.Document(), nInput), data);
    dict->Release();
}

TEST(UpdateTest, TheCatalogFollowsTheUpdatesRoot)
{
    CTestEditSession session(BuildValuesPdf(1), "update-root");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    // The original catalog has no Marker key, so its presence tells which of the two is in use.
    CPdfObject* catalog = LoadValue("<< /Type /Catalog /Pages 2 0 R /Marker 1 >>");
    uint32_t n = 0, g = 0;
    ASSERT_EQ(update->AddObject(catalog, &n, &g, false), PDF_OK);
    catalog->Release();
    ASSERT_EQ(update->SetRoot(n, g), PDF_OK);
    // Asks the document for its catalog on each call, because a change of root can replace the
    // object and leave a kept pointer stale.
    auto marked = [&] { return session.Document()->GetCatalog()->GetDictionary()->Find("Marker") != nullptr; };
    EXPECT_TRUE(marked());
    // The root change was visible before this call, but Undo needs it closed as a state to have
    // something to step back over.
    ASSERT_EQ(update->PushState(), PDF_OK);
    ASSERT_EQ(update->Undo(), PDF_OK);
    EXPECT_FALSE(marked());
    ASSERT_EQ(update->Redo(), PDF_OK);
    EXPECT_TRUE(marked());
    // Reopening reads the cache file again, so the new root must have been recorded there and not
    // only in memory.
    ASSERT_EQ(session.Reopen(), PDF_OK);
    EXPECT_TRUE(marked());
    EXPECT_TRUE(session.Document()->IsModified());
}

TEST(UpdateTest, ThePageCountFollowsUndoAndRedo)
{
    CTestEditSession session(BuildValuesPdf(1), "update-pages");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfDocument* document = session.Document();
    ASSERT_EQ(document->InitPageCount(), PDF_OK);
    EXPECT_EQ(document->GetPageCount(), 0);
    CPdfUpdate* update = session.Update();
    CPdfObject* page = LoadValue("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    uint32_t nPage = 0, g = 0;
    // The page goes in first, since the Kids array of the tree needs its number.
    ASSERT_EQ(update->AddObject(page, &nPage, &g, false), PDF_OK);
    page->Release();
    std::string pages = "<< /Type /Pages /Kids [" + std::to_string(nPage) + " 0 R] /Count 1 >>";
    CPdfObject* tree = LoadValue(pages);
    // Object 2 is the page tree root of the original file, so the catalog reaches the new page
    // without being changed.
    ASSERT_EQ(update->WriteObject(2, 0, tree, false), PDF_OK);
    tree->Release();
    ASSERT_EQ(update->PushState(), PDF_OK);
    ASSERT_EQ(document->InitPageCount(), PDF_OK);
    EXPECT_EQ(document->GetPageCount(), 1);
    int nFound = 0, gFound = 0;
    ASSERT_EQ(document->FindPage(0, &nFound, &gFound), PDF_OK);
    EXPECT_EQ(static_cast<uint32_t>(nFound), nPage);
    ASSERT_EQ(update->Undo(), PDF_OK);
    // InitPageCount is not called again after Undo or Redo; the count must follow the update
    // without it.
    EXPECT_EQ(document->GetPageCount(), 0);
    EXPECT_NE(document->FindPage(0, &nFound, &gFound), PDF_OK);
    ASSERT_EQ(update->Redo(), PDF_OK);
    EXPECT_EQ(document->GetPageCount(), 1);
    // Another page in the same slot with the same root and count: the cached references must
    // not answer with the old one.
    page = LoadValue("<< /Type /Page /Parent 2 0 R >>");
    ASSERT_EQ(update->AddObject(page, &nPage, &g, false), PDF_OK);
    page->Release();
    tree = LoadValue("<< /Type /Pages /Kids [" + std::to_string(nPage) + " 0 R] /Count 1 >>");
    ASSERT_EQ(update->WriteObject(2, 0, tree, false), PDF_OK);
    tree->Release();
    // The tree was only written, without a new state or a new InitPageCount, and the lookup must
    // already return the second page.
    ASSERT_EQ(document->FindPage(0, &nFound, &gFound), PDF_OK);
    EXPECT_EQ(static_cast<uint32_t>(nFound), nPage);
}

TEST(UpdateTest, ChangedObjectsWinOverADamagedFileEntry)
{
    std::string pdf = BuildValuesPdf(2);
    // Object 4's table entry points at object 3.
    size_t nTable = pdf.find("0000000000 65535 f");
    // A table entry takes 20 bytes and the search found entry 0, so entry 4 starts 80 bytes
    // further on. Its first ten characters are the offset, which is replaced by that of entry 3.
    size_t nEntry3 = nTable + 20 * 3, nEntry4 = nTable + 20 * 4;
    pdf.replace(nEntry4, 10, pdf.substr(nEntry3, 10));
    CTestEditSession session(pdf, "update-damaged");
    ASSERT_EQ(session.Open(), PDF_OK);
    // The write must not fail over the wrong original entry, and the read must take the changed
    // version without following the table.
    ASSERT_EQ(session.WriteValue(4, 8), PDF_OK);
    EXPECT_EQ(session.ReadValue(4), 8);
}

// A failed record write fails its operation, and the document shows what the cache file says:
// after dropping what was not yet part of a state, memory equals a replay of the file.
TEST(UpdateTest, FailedRecordWritesLeaveMemoryAndFileInAgreement)
{
    bool bCompleted = false;
    // Each round allows one more write before the failure, so the break moves through the script
    // step by step. The loop ends with the first round that gets through, and the limit of 200
    // keeps it finite.
    for (long nAllowed = 0; nAllowed < 200 && !bCompleted; ++nAllowed) {
        SCOPED_TRACE(nAllowed);
        CTestEditSession session(BuildValuesPdf(3), "update-failing");
        CTestFailingFile* failing = nullptr;
        // Puts a failing file around the real cache file and keeps a pointer to it, so that the
        // test can set the moment of failure.
        session.Resources().SetUpdateFileWrapper([&](CPdfFile* file) {
            failing = new CTestFailingFile(file);
            return failing;
        });
        ASSERT_EQ(session.Open(), PDF_OK);
        CPdfUpdate* update = session.Update();
        // Set only after Open, so writes made while opening are not counted.
        failing->FailAfter(nAllowed);
        int status = PDF_OK;
        int step = 0;
        const int kSteps = 11;
        // The script stops at the first failure. It covers values, a new root, states, undo and
        // redo, and both ways of popping a state.
        for (; step < kSteps && status == PDF_OK; ++step) {
            switch (step) {
            case 0: status = session.WriteValue(3, 1); break;
            case 1: status = update->PushState(); break;
            case 2: status = session.WriteValue(4, 2); break;
            case 3: status = update->SetRoot(1, 0); break;
            case 4: status = update->PushState(); break;
            case 5: status = update->Undo(); break;
            case 6: status = update->Redo(); break;
            case 7: status = update->PopState(false); break;
            case 8: status = session.WriteValue(5, 3); break;
            case 9: status = update->PushState(); break;
            case 10: status = update->PopState(true); break;
            }
        }
        // (Only the flush of a link already written may fail unreported: the record counts.)
        if (status != PDF_OK) {
            // An error may come only from the injected failure, not from a step that is refused
            // for another reason.
            EXPECT_TRUE(failing->HasFailed());
        }
        // Changes made after the last state are dropped, as the comparison with the reopened file
        // requires; a write that had succeeded before a later step failed would differ otherwise.
        update->RestoreLastStableState();
        // What memory shows is noted now, because Reopen replaces it by what the file says.
        int v3 = session.ReadValue(3), v4 = session.ReadValue(4);
        bool bUndo = update->CanUndo(), bRedo = update->CanRedo();
        unsigned nStates = update->GetStateCount();
        // Without the wrapper the reopened session works on the plain file, so the checks and new
        // writes below cannot fail by injection.
        session.Resources().SetUpdateFileWrapper(nullptr);
        ASSERT_EQ(session.Reopen(), PDF_OK);
        update = session.Update();
        EXPECT_EQ(session.ReadValue(3), v3);
        EXPECT_EQ(session.ReadValue(4), v4);
        EXPECT_EQ(update->CanUndo(), bUndo);
        EXPECT_EQ(update->CanRedo(), bRedo);
        EXPECT_EQ(update->GetStateCount(), nStates);
        // The chain still takes new records.
        ASSERT_EQ(session.WriteValue(5, 9), PDF_OK);
        ASSERT_EQ(update->PushState(), PDF_OK);
        ASSERT_EQ(session.Reopen(), PDF_OK);
        EXPECT_EQ(session.ReadValue(5), 9);
        // The checks after the script do not touch status, so it still tells whether all the steps
        // succeeded.
        bCompleted = status == PDF_OK;
    }
    // Without this a script that never got through would pass unnoticed once the limit was
    // reached.
    EXPECT_TRUE(bCompleted);
}

TEST(UpdateTest, AnOutputSecurityHandlerSetBeforeAReopenIsNotForgotten)
{
    CTestEditSession session(BuildValuesPdf(1), "update-security");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfUpdate* update = session.Update();
    CPdfSecurityHandler* handler = session.Document()->GetSecurityHandler();
    ASSERT_NE(handler, nullptr);
    // Any handler will do to mark the setting, so the document's own one serves.
    ASSERT_EQ(update->SetOutputSecurityHandler(handler), PDF_OK);
    EXPECT_EQ(update->GetOutputSecurityHandler(), handler);
    // A signature dictionary cannot be written while a handler for saving is set.
    CPdfObject* sig = LoadValue("<< /Type /Sig /Contents <00> >>");
    EXPECT_EQ(update->WriteObject(3, 0, sig, true), PDF_ERR_ACCESS_DENIED);
    sig->Release();
    // Closes the state with the handler in it, so that the setting belongs to what a replay
    // restores.
    ASSERT_EQ(update->PushState(), PDF_OK);
    ASSERT_EQ(session.Reopen(), PDF_OK);
    update = session.Update();
    // The cache file can tell that a handler was set but does not bring the handler back. The null
    // alone would look like no request at all, so the loss is reported separately.
    EXPECT_EQ(update->GetOutputSecurityHandler(), nullptr);
    EXPECT_TRUE(update->IsOutputSecurityLost());
    // The state before had no handler, so nothing is missing there; Redo returns to the state that
    // needs one, and the loss shows again.
    ASSERT_EQ(update->Undo(), PDF_OK);
    EXPECT_FALSE(update->IsOutputSecurityLost());
    ASSERT_EQ(update->Redo(), PDF_OK);
    EXPECT_TRUE(update->IsOutputSecurityLost());
    // Given again (or cleared on purpose), nothing is lost any more.
    ASSERT_EQ(update->SetOutputSecurityHandler(nullptr), PDF_OK);
    EXPECT_FALSE(update->IsOutputSecurityLost());
    // The decision must also last: after another replay the cleared setting counts, not the older
    // one with the handler.
    ASSERT_EQ(update->PushState(), PDF_OK);
    ASSERT_EQ(session.Reopen(), PDF_OK);
    EXPECT_FALSE(session.Update()->IsOutputSecurityLost());
}

TEST(UpdateTest, SignedFieldsMakeTheSignatureStateAndRefuseAHandlerForSaving)
{
    // Field 3 lists itself among its Kids, so the search for signatures must not run round in a
    // circle. Field 4 has no type of its own and takes Sig from its parent, and its V refers to
    // the signature.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /T (parent) /FT /Sig /Kids [4 0 R 3 0 R] >>",
        "<< /T (signed) /Parent 3 0 R /V 5 0 R >>",
        "<< /Type /Sig /Contents <00> >>",
    };
    CTestEditSession session(BuildPdf(objects), "update-signed");
    ASSERT_EQ(session.Open(), PDF_OK);
    // In these tests 2 is the state with a signature and 1 the state without.
    EXPECT_EQ(session.Document()->GetSignatureState(), 2);
    EXPECT_FALSE(session.Document()->IsCertifyAllowed());
    // A handler for saving leads to a full rewrite, which would move the bytes a signature covers,
    // so it is refused.
    EXPECT_EQ(session.Update()->SetOutputSecurityHandler(session.Document()->GetSecurityHandler()),
              PDF_ERR_ACCESS_DENIED);
    // An unsigned signature field is no signature.
    objects[3] = "<< /T (empty) /Parent 3 0 R >>";
    // Only the V of field 4 is gone. The signature dictionary is still in the file as object 5, so
    // its mere presence must not count.
    CTestEditSession unsigned_(BuildPdf(objects), "update-unsigned");
    ASSERT_EQ(unsigned_.Open(), PDF_OK);
    EXPECT_EQ(unsigned_.Document()->GetSignatureState(), 1);
    EXPECT_TRUE(unsigned_.Document()->IsCertifyAllowed());
}

// Objects of an encrypted document are stored encrypted with its own key, as an incremental
// section needs them, and read back in the clear; the password opens the edits again.
TEST(UpdateTest, EditsOfAnEncryptedDocumentAreStoredEncrypted)
{
    std::string plain = TempPath("update-encrypted-in.pdf"), encrypted = TempPath("update-encrypted.pdf");
    {
        // The inner block ends with the file closed, so all its bytes are on disk before qpdf
        // reads it.
        std::FILE* out = std::fopen(plain.c_str(), "wb");
        std::string bytes = BuildValuesPdf(1);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    int nExit = -1;
    RunCommand("qpdf --encrypt user owner 128 --use-aes=y -- " + plain + " " + encrypted + " 2>&1", &nExit);
    std::remove(plain.c_str());
    // The test depends on an outside program, so a failure there skips it and does not count
    // against the library.
    if (nExit != 0)
        GTEST_SKIP() << "qpdf cannot encrypt here";
    // The session works from these bytes, so the encrypted file can be removed before it opens.
    std::string bytes = RunCommand("cat " + encrypted);
    std::remove(encrypted.c_str());
    CTestEditSession session(bytes, "update-encrypted");
    ASSERT_EQ(session.Open(), PDF_OK);
    ASSERT_TRUE(session.Document()->RequiresPassword());
    // The password has to come before the edits, since the key that encrypts new objects depends
    // on it.
    ASSERT_EQ(session.Document()->SetPassword("user"), PDF_OK);
    CPdfUpdate* update = session.Update();
    ASSERT_TRUE(update->HasCacheFile());
    // The text is a string inside a dictionary, so the check also covers strings and not only
    // stream data.
    CPdfObject* value = LoadValue("<< /V 3 /Secret (attack at dawn) >>");
    uint32_t nNumber = 0, nGeneration = 0;
    ASSERT_EQ(update->AddObject(value, &nNumber, &nGeneration, false), PDF_OK);
    value->Release();
    ASSERT_EQ(update->PushState(), PDF_OK);
    // Searching the raw cache bytes shows that the text did not reach the disk in the clear.
    EXPECT_EQ(session.CacheBytes().find("attack at dawn"), std::string::npos);
    // Loads the object anew on each call, so it works both before and after the reopen.
    auto secret = [&] {
        CPdfIndirectObject object(session.Document());
        const char* data = nullptr;
        unsigned length = 0;
        // The order matters: the object is looked at only once loading has succeeded and it is
        // known to be there.
        if (session.Document()->LoadObject(static_cast<int>(nNumber), 0, &object) != PDF_OK || !object.GetObject() ||
            static_cast<CPdfDictionary*>(object.GetObject())->GetString("Secret", &data, &length) != PDF_OK)
            return std::string("unreadable");
        // The bytes are copied into a string while the object that holds them is still in scope.
        return std::string(data, length);
    };
    EXPECT_EQ(secret(), "attack at dawn");
    ASSERT_EQ(session.Reopen(), PDF_OK);
    // A reopened document starts locked again, and its stored edits need the password just as the
    // original objects do.
    ASSERT_EQ(session.Document()->SetPassword("user"), PDF_OK);
    EXPECT_EQ(secret(), "attack at dawn");
}
