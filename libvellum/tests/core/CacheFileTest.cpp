// The edit-state cache file: its layout, older and hand-made files, and damaged or hostile
// ones, which must reopen into an earlier consistent state or fail cleanly.

#include "TestBufferFile.h"
#include "TestEditSession.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"

#include <gtest/gtest.h>

#include <set>
#include <stdio.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Builds a cache file by hand: records are chained as the engine chains them.
class CCacheBuilder {
public:
    // The header is written as given, so the same builder makes files of any version; "2\r\n" puts
    // the first record at offset 3.
    explicit CCacheBuilder(const std::string& header) : m_bytes(header) {}
    // An object body; its offset.
    size_t Body(const std::string& text)
    {
        // The offset is taken before the text is added. A test passes it to Record as the object's
        // position, so the body has to be added before the record that names it.
        size_t nOffset = m_bytes.size();
        m_bytes += text;
        return nOffset;
    }
    // fields: every field but the link; before: bytes the reader must skip.
    void Record(const std::string& fields, const std::string& before = "")
    {
        // The start is noted before the skipped bytes are added, so the previous link lands on
        // them and not on the first digit of the record. An object body added in between is jumped
        // over by the link.
        size_t nStart = m_bytes.size();
        m_bytes += before + fields + " ";
        if (m_nLastLink != std::string::npos)
            Link(m_nLastLink, nStart);
        // Remembers where this record's link digits begin. They stay zero, which marks the end of
        // the chain, until the next Record call fills them in.
        m_nLastLink = m_bytes.size();
        m_bytes += "00000000000000000000\r\n";
    }
    // Overwrites exactly 20 digits in place, so the file keeps its length and offsets already
    // handed out stay right. Twenty digits hold any 64-bit value. The target isn't checked, which
    // lets tests point a link backwards.
    void Link(size_t nField, size_t nTarget)
    {
        char digits[32];
        snprintf(digits, sizeof digits, "%020zu", nTarget);
        m_bytes.replace(nField, 20, digits);
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    size_t m_nLastLink = std::string::npos;
};

// The leading line break, spacing and endobj line must match what the engine writes byte for byte,
// because the layout test compares a stored object with this string. The length recorded for an
// object includes the leading line break.
std::string Body(int nNumber, int nValue)
{
    return "\r\n" + std::to_string(nNumber) + " 0 obj << /V " + std::to_string(nValue) + ">>\r\nendobj\r\n";
}

// The numbers of the last record line.
std::vector<unsigned long long> LastRecordFields(const std::string& cache)
{
    // Works only when the file ends in a complete record: the last line break closes it and the
    // one before opens it. The link comes back as the last number, so a version 2 record gives ten
    // fields and a version 1 record nine.
    size_t nEnd = cache.rfind("\r\n");
    size_t nStart = cache.rfind("\r\n", nEnd - 1);
    std::string line = cache.substr(nStart + 2, nEnd - nStart - 2);
    std::vector<unsigned long long> fields;
    size_t p = 0;
    while (p < line.size()) {
        size_t q = line.find(' ', p);
        if (q == std::string::npos)
            q = line.size();
        fields.push_back(std::stoull(line.substr(p, q - p)));
        p = q + 1;
    }
    return fields;
}

// A disk that fills up: writes fail after a number of them, but cutting the file works.
class CFullDisk : public CPdfFile {
public:
    // Takes over pInner, which the destructor releases. nAllowed counts whole writes, not bytes.
    CFullDisk(CPdfFile* pInner, long nAllowed) : CPdfFile(*pInner), m_pInner(pInner), m_nAllowed(nAllowed) {}
    void Release() override { delete this; }
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override { return m_pInner->Read(pBuffer, nLength, pCount); }
    int Write(const void* pData, size_t nLength) override
    {
        // With nAllowed at 1 the first write passes and the second fails. The count only goes
        // down, so every later write fails too, each leaving half its data behind.
        if (m_nAllowed-- <= 0) {
            // Part of the data still gets there.
            m_pInner->Write(pData, nLength / 2);
            return PDF_ERR_NO_SPACE;
        }
        return m_pInner->Write(pData, nLength);
    }
    int Seek(uint64_t nPosition) override { return m_pInner->Seek(nPosition); }
    int SeekToEnd() override { return m_pInner->SeekToEnd(); }
    int Tell(uint64_t* pPosition) override { return m_pInner->Tell(pPosition); }
    int Flush() override { return m_pInner->Flush(); }
    int Truncate(uint64_t nSize) override { return m_pInner->Truncate(nSize); }
    // The clone comes from the inner file, so writes through it are not counted and do not fail
    // here.
    int Clone(CPdfFile** ppFile) override { return m_pInner->Clone(ppFile); }

private:
    ~CFullDisk() override { m_pInner->Release(); }
    CPdfFile* m_pInner;
    long m_nAllowed;
};

}  // namespace

// Each round lets one more write through, so the failure falls at a different point of the first
// Open. The second Open has no wrapper and must succeed on whatever the failed one left; a
// half-written record left in place would break the chain for the edits that follow.
TEST(CacheFileTest, AFirstRecordThatCouldNotBeWrittenIsCutAway)
{
    for (long nAllowed = 1; nAllowed < 6; ++nAllowed) {
        SCOPED_TRACE(nAllowed);
        CTestEditSession session(BuildValuesPdf(2), "cache-full-disk");
        session.Resources().SetUpdateFileWrapper([&](CPdfFile* file) { return new CFullDisk(file, nAllowed); });
        EXPECT_EQ(session.Open(), PDF_ERR_NO_SPACE);
        session.Close();
        session.Resources().SetUpdateFileWrapper(nullptr);
        ASSERT_EQ(session.Open(), PDF_OK);
        ASSERT_EQ(session.WriteValue(3, 2), PDF_OK);
        ASSERT_EQ(session.Update()->PushState(), PDF_OK);
        ASSERT_EQ(session.Reopen(), PDF_OK);
        EXPECT_EQ(session.ReadValue(3), 2);
    }
}

// The largest 64-bit value is accepted and the next one up is a format error, not a wrap to 0.
// Leading blanks are skipped, and a number may end at a non-digit or at the end of the file.
TEST(CacheFileTest, ReadingNumbers)
{
    struct {
        const char* text;
        int status;
        unsigned long long value;
    } cases[] = {
        {"  \r\n123x", PDF_OK, 123},
        {"42", PDF_OK, 42},
        {"18446744073709551615 ", PDF_OK, 18446744073709551615ull},
        {"18446744073709551616 ", PDF_ERR_FORMAT, 0},
        {"abc", PDF_ERR_FORMAT, 0},
        {"", PDF_ERR_FORMAT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTestBufferFile* file = CTestBufferFile::Create(std::string(c.text));
        // Starts at a value no case expects, so a read that reports success without storing
        // anything is caught.
        uint64_t value = 7;
        EXPECT_EQ(PdfReadUInt(file, &value), c.status);
        if (c.status == PDF_OK) {
            EXPECT_EQ(value, c.value);
        }
        file->Release();
    }
    // The byte after the number is consumed.
    CTestBufferFile* file = CTestBufferFile::Create(std::string("12 34"));
    uint64_t a = 0, b = 0, position = 0;
    ASSERT_EQ(PdfReadUInt(file, &a), PDF_OK);
    ASSERT_EQ(file->Tell(&position), PDF_OK);
    // The digits take offsets 0 and 1 and the blank offset 2, so the next read starts right on the
    // 3.
    EXPECT_EQ(position, 3u);
    ASSERT_EQ(PdfReadUInt(file, &b), PDF_OK);
    EXPECT_EQ(b, 34u);
    file->Release();
}

TEST(CacheFileTest, ANewCacheFileHasTheHeaderAndChainedRecords)
{
    CTestEditSession session(BuildValuesPdf(2), "cache-layout");
    ASSERT_EQ(session.Open(), PDF_OK);
    ASSERT_EQ(session.WriteValue(3, 12), PDF_OK);
    std::string cache = session.CacheBytes();
    ASSERT_EQ(cache.compare(0, 3, "2\r\n"), 0);
    // The opening checkpoint follows the header at once and links to the next record.
    std::string first = cache.substr(3, cache.find("\r\n", 3) - 3);
    // Nine one-digit fields with a blank after each make 18 characters, then come the 20 digits of
    // the link.
    ASSERT_EQ(first.size(), 18u + 20u);
    EXPECT_EQ(first.substr(0, 18), "0 0 0 0 1 0 0 0 0 ");
    size_t nNext = std::stoull(first.substr(18));
    EXPECT_EQ(cache.compare(nNext, 2, "0 "), 0);
    const SPdfChangeEntry& entry = session.Update()->GetChangeList().At(0);
    // The change list holds positions in the cache file itself, and the range covers the whole
    // object from its leading line break to the one after endobj.
    EXPECT_EQ(cache.substr(entry.nOffset, entry.nLength), Body(3, 12));
    std::vector<unsigned long long> fields = LastRecordFields(cache);
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[0], 3u);
    EXPECT_EQ(fields[1], 0u);
    EXPECT_EQ(fields[2], entry.nOffset);
    EXPECT_EQ(fields[3], entry.nLength);
    EXPECT_EQ(fields[4], 1u);
    EXPECT_NE(fields[6], 0u);  // where the private data is
    EXPECT_EQ(fields[7], 1u);  // modified
    // Zero here means a plain object change with no state operation. The link after it is zero
    // because no record follows yet.
    EXPECT_EQ(fields[8], 0u);
    EXPECT_EQ(fields[9], 0u);
    EXPECT_EQ(cache.compare(fields[6], 11, "\r\n1 0 obj <"), 0);
}

// Version 1 records have no private data field, so the modified flag and the state operation each
// sit one place earlier than in version 2.
TEST(CacheFileTest, AVersionOneFileIsReplayedAndExtendedInItsLayout)
{
    CCacheBuilder cache("1\r\n");
    cache.Record("0 0 0 0 1 0 0 0", "  ");
    std::string body = Body(3, 9);
    size_t nOffset = cache.Body(body);
    // Object 3, generation 0, then offset and length; the 1 in the seventh field marks the
    // document as modified. The next record, for object 0 with operation 1, commits the change as
    // a state.
    cache.Record("3 0 " + std::to_string(nOffset) + " " + std::to_string(body.size()) + " 1 0 1 0", "\r\n \r\n");
    cache.Record("0 0 0 0 1 0 1 1");
    CTestEditSession session(BuildValuesPdf(2), "cache-v1");
    session.SetCacheBytes(cache.Bytes());
    ASSERT_EQ(session.Open(), PDF_OK);
    EXPECT_EQ(session.ReadValue(3), 9);
    EXPECT_EQ(session.Update()->GetStateCount(), 1u);
    EXPECT_TRUE(session.Document()->IsModified());
    ASSERT_EQ(session.WriteValue(4, 5), PDF_OK);
    // Eight fields and the link: the header's version governs the whole file, so new records must
    // not switch to the ten-number layout.
    EXPECT_EQ(LastRecordFields(session.CacheBytes()).size(), 9u);
    ASSERT_EQ(session.Update()->PushState(), PDF_OK);
    ASSERT_EQ(session.Reopen(), PDF_OK);
    EXPECT_EQ(session.ReadValue(3), 9);
    EXPECT_EQ(session.ReadValue(4), 5);
    // Takes back only the state pushed in this test. Object 3 keeps the 9 that came from the
    // replayed file.
    ASSERT_EQ(session.Update()->Undo(), PDF_OK);
    EXPECT_EQ(session.ReadValue(4), 0);
}

TEST(CacheFileTest, AHeaderAloneIsAnEmptyHistory)
{
    CTestEditSession session(BuildValuesPdf(2), "cache-header");
    session.SetCacheBytes("2\r\n");
    ASSERT_EQ(session.Open(), PDF_OK);
    EXPECT_EQ(session.Update()->GetStateCount(), 1u);
    EXPECT_FALSE(session.Document()->IsModified());
    // The opening record is added after a line break here, whereas in a newly created file it
    // follows the header directly.
    EXPECT_EQ(session.CacheBytes().compare(0, 7, "2\r\n\r\n0 "), 0);
    ASSERT_EQ(session.WriteValue(3, 4), PDF_OK);
    ASSERT_EQ(session.Update()->PushState(), PDF_OK);
    ASSERT_EQ(session.Reopen(), PDF_OK);
    EXPECT_EQ(session.ReadValue(3), 4);
}

TEST(CacheFileTest, HostileFilesFailCleanlyOrOpenAnEarlierState)
{
    std::string body = Body(3, 9);
    auto chain = [&](const std::string& header, const std::vector<std::string>& records) {
        CCacheBuilder cache(header);
        for (const std::string& r : records)
            cache.Record(r);
        return cache.Bytes();
    };
    CCacheBuilder backward("2\r\n");
    backward.Record("0 0 0 0 1 0 0 0 1");
    backward.Record("0 0 0 0 1 0 0 0 1");
    // The second record's link starts 22 bytes before the end, 20 digits and a line break.
    // Pointing it at 3, the first record, makes a loop that the reader must not follow for ever.
    backward.Link(backward.Bytes().size() - 22, 3);
    // The files that open begin with a sound record that commits a state, and the damage comes
    // later, so there is something to fall back to. In the others the header or the first record
    // is already bad.
    struct {
        const char* name;
        std::string bytes;
        bool bOpens;
    } cases[] = {
        {"unknown version", chain("7\r\n", {"0 0 0 0 1 0 0 0 1"}), false},
        {"no version", "\r\n\r\n", false},
        {"overflowing number", chain("2\r\n", {"99999999999999999999999 0 0 0 1 0 0 0 1"}), false},
        {"generation beyond 32 bits", chain("2\r\n", {"3 4294967296 3 10 1 0 0 0 1"}), false},
        {"record cut short", "2\r\n0 0 0 0 1", false},
        {"pop without state", chain("2\r\n", {"0 0 0 0 1 0 0 0 3"}), false},
        {"link backwards", backward.Bytes(), true},
        {"object beyond the end", chain("2\r\n", {"0 0 0 0 1 0 0 0 1", "3 0 900000 10 1 0 0 1 0", "0 0 0 0 1 0 0 1 1"}),
         true},
        {"link beyond the end", chain("2\r\n", {"0 0 0 0 1 0 0 0 1", "0 0 0 0 1 0 0 0 1"}) + "junk", true},
        {"object number too large", chain("2\r\n", {"0 0 0 0 1 0 0 0 1", "99999999 0 3 10 1 0 0 1 1"}), true},
        {"private data that is no dictionary", chain("2\r\n", {"0 0 0 0 1 0 3 0 1"}), false},
    };
    // Index 8 is "link beyond the end". Its last link starts 26 bytes before the end: 4 for
    // "junk", 2 for the line break and 20 digits.
    cases[8].bytes.replace(cases[8].bytes.size() - 26, 20, "00000000000000099999");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestEditSession session(BuildValuesPdf(2), "cache-hostile");
        session.SetCacheBytes(c.bytes);
        int status = session.Open();
        EXPECT_EQ(status == PDF_OK, c.bOpens) << status;
        if (status != PDF_OK) {
            EXPECT_LT(status, 0);
            continue;
        }
        // Whatever was recovered, object 3 must still have its value from the PDF. The edit below
        // then shows that new records can be chained on after the damage.
        EXPECT_EQ(session.ReadValue(3), 0);
        ASSERT_EQ(session.WriteValue(3, 8), PDF_OK);
        ASSERT_EQ(session.Update()->PushState(), PDF_OK);
        ASSERT_EQ(session.Reopen(), PDF_OK);
        EXPECT_EQ(session.ReadValue(3), 8);
    }
}

// A short session's cache file cut at every length reopens in the state of one of its state
// operations, or fails with a status; either way new edits can follow and survive a reopen.
TEST(CacheFileTest, ACacheFileCutAnywhereReopensConsistently)
{
    CTestEditSession session(BuildValuesPdf(3), "cache-cut");
    ASSERT_EQ(session.Open(), PDF_OK);
    typedef std::tuple<int, int, int> Values;
    std::set<Values> consistent;
    auto values = [&] { return Values(session.ReadValue(3), session.ReadValue(4), session.ReadValue(5)); };
    consistent.insert(values());
    // Called right after each state operation, so the set gathers committed states only: (0,0,0)
    // from the start, then (1,0,0), (1,2,0), (1,0,0) again after the undo, (1,0,3), and (1,0,3)
    // again after the pop.
    auto step = [&](int status) {
        ASSERT_EQ(status, PDF_OK);
        consistent.insert(values());
    };
    CPdfUpdate* update = session.Update();
    ASSERT_EQ(session.WriteValue(3, 1), PDF_OK);
    step(update->PushState());
    ASSERT_EQ(session.WriteValue(4, 2), PDF_OK);
    ASSERT_EQ(update->GetPrivateData()->SetInteger("Page", 3), PDF_OK);
    step(update->PushState());
    step(update->Undo());
    ASSERT_EQ(session.WriteValue(5, 3), PDF_OK);
    step(update->PushState());
    ASSERT_EQ(session.WriteValue(3, 4), PDF_OK);
    step(update->PopState(true));
    // Deliberately left without a push, and not added to the set: (1,5,3) must never appear after
    // a reopen.
    ASSERT_EQ(session.WriteValue(4, 5), PDF_OK);
    std::string full = session.CacheBytes();
    session.Close();

    unsigned nOpened = 0;
    // Runs from the empty file up to and including the full one, so cuts fall inside the header,
    // object bodies, records and links alike.
    for (size_t nLength = 0; nLength <= full.size(); ++nLength) {
        SCOPED_TRACE(nLength);
        session.SetCacheBytes(full.substr(0, nLength));
        int status = session.Open();
        if (status != PDF_OK) {
            ASSERT_LT(status, 0);
            continue;
        }
        ++nOpened;
        ASSERT_EQ(consistent.count(values()), 1u);
        ASSERT_EQ(session.WriteValue(3, 7), PDF_OK);
        ASSERT_EQ(session.Update()->PushState(), PDF_OK);
        ASSERT_EQ(session.Reopen(), PDF_OK);
        ASSERT_EQ(session.ReadValue(3), 7);
        session.Close();
    }
    // The whole file and every cut after a complete record open.
    EXPECT_GT(nOpened, full.size() / 2);
    // The last round added its own edit to the file, so the full bytes are put back first. The
    // unpushed 5 in object 4 is dropped and the last committed state returns.
    session.SetCacheBytes(full);
    ASSERT_EQ(session.Open(), PDF_OK);
    EXPECT_EQ(values(), Values(1, 0, 3));
}
