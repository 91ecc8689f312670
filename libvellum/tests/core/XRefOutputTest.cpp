/*
 * Checks the exact bytes written for object streams and for the cross-reference sections of saved
 * files. The builder tests flush a CPdfObjectStreamBuilder into a memory file behind some prefix,
 * cut the result at the reported offset and load it again through CReadBack. The save tests build
 * a small PDF, edit or rewrite it through a session, and then find the newest section from the
 * last startxref. Classic sections are compared as text, while ReadXRefStream undoes the
 * compression and row filter of stream sections itself, so the stored rows are tested and not just
 * the engine's reading of them.
 */
#include "AnyObjectReader.h"
#include "MemoryObjectSource.h"
#include "ObjectHelpers.h"
#include "SaveTestSupport.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfFileMem.h"
#include "core/PdfObject.h"
#include "core/PdfObjectStream.h"
#include "core/PdfObjectStreamBuilder.h"
#include "filters/PdfSecurityHandler.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr own a CPdfFile: the object is given up through Release() instead of delete.
struct FileReleaser {
    void operator()(CPdfFile* p) const { p->Release(); }
};

// Takes the size from the position at the end, then goes back to 0 to read. The file position is
// moved, so a caller that still wants to write has to seek again.
std::string FileBytes(CPdfFile* pFile)
{
    uint64_t nSize = 0;
    pFile->SeekToEnd();
    pFile->Tell(&nSize);
    std::string bytes(static_cast<size_t>(nSize), '\0');
    size_t nRead = 0;
    pFile->Seek(0);
    pFile->Read(&bytes[0], bytes.size(), &nRead);
    return bytes;
}

// The flushed stream after some bytes already in the file: its offset must name "N 0 obj".
struct SFlushed {
    int status = -1;
    uint64_t nOffset = 0;
    std::string file;
};

// The prefix goes in first so that a flush reporting an offset relative to its own output, not to
// the file, gives a wrong number. With the 10 bytes of "%PDF-1.7\r\n" the expected offset is 12,
// because two bytes come between the prefix and the object.
SFlushed FlushAfter(CPdfObjectStreamBuilder& builder, const std::string& prefix)
{
    std::unique_ptr<CPdfFileMem, FileReleaser> file(CPdfFileMem::Create());
    SFlushed flushed;
    file->Write(prefix.data(), prefix.size());
    flushed.status = builder.Flush(file.get(), nullptr, &flushed.nOffset);
    flushed.file = FileBytes(file.get());
    return flushed;
}

// Loads the object stream nNumber from the flushed bytes at its recorded offset.
class CReadBack {
public:
    // Sets up two readers on one source: m_stream parses the objects inside the stream, m_raw
    // keeps its dictionary and data for comparison byte by byte.
    CReadBack(const SFlushed& flushed, uint32_t nNumber) : m_stream(&m_source, 16u << 20), m_raw(&m_source, CAnyObjectReader::kKeep)
    {
        // Cutting at the recorded offset makes the object begin at byte 0 of the source. An offset
        // past the end makes substr throw.
        m_source.Add(static_cast<int>(nNumber), 0, flushed.file.substr(static_cast<size_t>(flushed.nOffset)));
        loadStatus = m_source.LoadObject(static_cast<int>(nNumber), 0, &m_stream);
        // The header is read only after a successful load, so loadStatus holds the first failure
        // of the two steps.
        if (loadStatus == PDF_OK)
            loadStatus = m_stream.ReadHeader();
        // The status of this load is not kept; a test that uses Raw() has to check what it gets
        // from it.
        m_source.LoadObject(static_cast<int>(nNumber), 0, &m_raw);
    }
    CPdfObjectStream& Stream() { return m_stream; }
    CAnyObjectReader& Raw() { return m_raw; }
    int loadStatus = -1;

private:
    // Must stay declared before the two readers: they are constructed with its address, and
    // members are built in this order and destroyed in reverse.
    CMemoryObjectSource m_source;
    CPdfObjectStream m_stream;
    CAnyObjectReader m_raw;
};

TEST(ObjectStreamBuilderTest, ThreeObjectsParseBackWithTheirHeaderAndSpaces)
{
    ObjectPtr dict(LoadValue("<< /A 1 >>"));
    ObjectPtr array(CPdfArray::Create());
    static_cast<CPdfArray*>(array.get())->AddInteger(1);
    // The length is passed because the string holds a NUL byte, at which a plain C string would
    // end.
    static_cast<CPdfArray*>(array.get())->AddString("x\0y", 3);
    ObjectPtr integer(CPdfSimpleObject::CreateInteger(7));
    CPdfObjectStreamBuilder builder(12);
    ASSERT_EQ(builder.AddObject(3, dict.get()), PDF_OK);
    ASSERT_EQ(builder.AddObject(4, array.get()), PDF_OK);
    ASSERT_EQ(builder.AddObject(5, integer.get()), PDF_OK);
    EXPECT_EQ(builder.Count(), 3u);

    const std::string prefix = "%PDF-1.7\r\n";
    SFlushed flushed = FlushAfter(builder, prefix);
    ASSERT_EQ(flushed.status, PDF_OK);
    // The builder puts two bytes before the object, and the reported offset must skip them to name
    // the object number itself.
    EXPECT_EQ(flushed.nOffset, prefix.size() + 2);
    EXPECT_EQ(flushed.file.compare(static_cast<size_t>(flushed.nOffset), 9, "12 0 obj "), 0);

    CReadBack back(flushed, 12);
    ASSERT_EQ(back.loadStatus, PDF_OK);
    // Pairs of number and offset, each followed by a space; the objects each followed by one.
    const std::string header = "3 0 4 10 5 21 ";
    // The 18 counts the bytes up to and including the y, which keeps the NUL in the middle. The
    // dictionary takes 9 bytes and a space, so the array starts at 10; the array takes 10 and a
    // space, so the integer starts at 21, as the header says.
    const std::string data = std::string("<< /A 1>> [ 1 (x\0y", 18) + ")] 7 ";
    EXPECT_EQ(back.Raw().Data(), header + data);
    CPdfDictionary* pDict = static_cast<CPdfDictionary*>(back.Raw().GetObject());
    // Catches a failed second load in CReadBack, whose status is not recorded.
    ASSERT_NE(pDict, nullptr);
    const char* pType = nullptr;
    int nN = 0, nFirst = 0;
    EXPECT_EQ(pDict->GetName("Type", &pType), PDF_OK);
    EXPECT_STREQ(pType, "ObjStm");
    EXPECT_EQ(pDict->GetInteger("N", &nN), PDF_OK);
    EXPECT_EQ(nN, 3);
    EXPECT_EQ(pDict->GetInteger("First", &nFirst), PDF_OK);
    // /First is where the objects begin, right after the pairs: here 14, the length of the header
    // text.
    EXPECT_EQ(nFirst, static_cast<int>(header.size()));

    const CPdfObject* expected[] = {dict.get(), array.get(), integer.get()};
    ASSERT_EQ(back.Stream().Count(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Stream().ObjectNumber(i), 3 + i);
        CPdfIndirectObject object(nullptr);
        // Objects are loaded by their position in the stream, not by number: position 0 is object
        // 3.
        back.Stream().LoadObject(i, &object);
        EXPECT_TRUE(SameValue(object.GetObject(), expected[i])) << i;
    }
}

// Hundreds of objects of growing size: the data grows many times and every object keeps the
// offset recorded for it.
TEST(ObjectStreamBuilderTest, ManyObjectsKeepTheirOffsets)
{
    CPdfObjectStreamBuilder builder(900);
    std::vector<ObjectPtr> values;
    for (unsigned i = 0; i < 250; ++i) {
        // Lengths run from 0 to 249 * 37 = 9213 bytes, about 1.15 million in all, so the empty
        // string is covered too. Neighbours differ in both length and letter, which makes a
        // shifted offset show up as a wrong value.
        std::string bytes(i * 37, static_cast<char>('a' + i % 26));
        // The vector keeps each value alive for the comparison after the stream has been read
        // back.
        values.emplace_back(CPdfSimpleObject::CreateString(bytes.data(), static_cast<unsigned>(bytes.size())));
        ASSERT_EQ(builder.AddObject(100 + i, values.back().get()), PDF_OK);
    }
    SFlushed flushed = FlushAfter(builder, "");
    ASSERT_EQ(flushed.status, PDF_OK);
    EXPECT_EQ(flushed.nOffset, 2u);
    CReadBack back(flushed, 900);
    ASSERT_EQ(back.loadStatus, PDF_OK);
    ASSERT_EQ(back.Stream().Count(), 250u);
    for (unsigned i = 0; i < 250; ++i) {
        CPdfIndirectObject object(nullptr);
        back.Stream().LoadObject(i, &object);
        ASSERT_TRUE(SameValue(object.GetObject(), values[i].get())) << i;
    }
}

// ---- sections written by saves ----

uint64_t LastStartXRef(const std::string& bytes)
{
    // Searches from the end because an appended save leaves the older startxref in place. The 9
    // skips the keyword, and strtoull skips the line break before the digits. Without the keyword
    // the result is 0.
    size_t at = bytes.rfind("startxref");
    return at == std::string::npos ? 0 : strtoull(bytes.c_str() + at + 9, nullptr, 10);
}

// True when the bytes at the offset begin the object "N G obj".
bool ObjectStartsAt(const std::string& bytes, uint64_t nOffset, uint32_t nNumber, uint32_t nGeneration)
{
    std::string head = std::to_string(nNumber) + " " + std::to_string(nGeneration) + " obj";
    // The bounds test comes first because compare throws for a position past the end of the
    // string.
    return nOffset < bytes.size() && bytes.compare(static_cast<size_t>(nOffset), head.size(), head) == 0;
}

// Expands zlib data in pieces of 4096 bytes. Data that is cut short or damaged gives an empty
// string, never a partial result.
std::string Inflate(const std::string& data)
{
    z_stream z = {};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[4096];
    int rc = Z_OK;
    // Z_OK means that more may follow. Input that runs out before the end of the stream gives
    // Z_BUF_ERROR, which ends the loop as well.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

// One decoded entry. For type 1, nSecond is the object's offset and nThird its generation, as
// ExpectRowsPointAtObjects uses them.
struct SXRefRow {
    uint32_t nNumber;
    unsigned nType;
    uint64_t nSecond;
    uint64_t nThird;
};

// The newest cross-reference stream of a saved file, its rows decoded from the stored bytes.
struct SXRefStream {
    uint32_t nNumber = 0;
    int widths[3] = {};
    bool bPrev = false;
    // Flat pairs of first object number and count: 3 2 10 1 stands for objects 3, 4 and 10.
    std::vector<int> index;
    std::vector<SXRefRow> rows;
    // Empty after a full decode. Callers check it before they use the other fields, which may be
    // only partly filled.
    std::string error;
};

// Goes from the last startxref to the stream object, loads it from the file at path, and decodes
// its rows. The bytes must be the contents of that same file, since the offset comes from them and
// the object from the file.
SXRefStream ReadXRefStream(const std::string& path, const std::string& bytes)
{
    SXRefStream xref;
    uint64_t nOffset = LastStartXRef(bytes);
    // The stream's own number is not known beforehand, so it is read from the digits at the
    // offset; the check below then requires the rest of "N 0 obj".
    xref.nNumber = static_cast<uint32_t>(strtoul(bytes.c_str() + nOffset, nullptr, 10));
    if (!ObjectStartsAt(bytes, nOffset, xref.nNumber, 0)) {
        xref.error = "startxref does not name the stream object";
        return xref;
    }
    STestDocument saved = OpenPdfPath(path);
    CAnyObjectReader raw(saved.document.get(), CAnyObjectReader::kKeep);
    // Asks for the data as stored, still compressed, since Inflate below expands it and the loop
    // needs the filter byte of each row.
    raw.SetRawData(true);
    if (saved.status != PDF_OK || saved.document->LoadObject(static_cast<int>(xref.nNumber), 0, &raw) != PDF_OK) {
        xref.error = "the stream does not load";
        return xref;
    }
    CPdfDictionary* pDict = static_cast<CPdfDictionary*>(raw.GetObject());
    CPdfArray* pW = nullptr;
    CPdfArray* pIndex = nullptr;
    if (pDict->GetArray("W", &pW) != PDF_OK || pW->Size() != 3 || pDict->GetArray("Index", &pIndex) != PDF_OK) {
        xref.error = "no W or Index";
        return xref;
    }
    for (unsigned i = 0; i < 3; ++i)
        pW->GetInteger(i, &xref.widths[i]);
    for (unsigned i = 0; i < pIndex->Size(); ++i) {
        int n = 0;
        pIndex->GetInteger(i, &n);
        xref.index.push_back(n);
    }
    xref.bPrev = pDict->Find("Prev") != nullptr;

    // Each stored row: the PNG filter byte 2 (Up), then the differences to the row before.
    std::string data = Inflate(raw.Data());
    // Bytes of a row without its filter byte: widths 1, 2 and 1 give 4 columns, and each row then
    // takes 5 bytes of data.
    const size_t nColumns = static_cast<size_t>(xref.widths[0] + xref.widths[1] + xref.widths[2]);
    // Starts as zeros, so the first row's differences are its values. It carries over from one run
    // of /Index to the next, because the rows form one continuous sequence.
    std::vector<unsigned char> previous(nColumns, 0);
    size_t at = 0;
    for (size_t run = 0; run + 1 < xref.index.size(); run += 2) {
        for (int k = 0; k < xref.index[run + 1]; ++k, at += nColumns + 1) {
            // Also the end for data that is too short, including the empty string that Inflate
            // returns on failure.
            if (at + nColumns + 1 > data.size() || data[at] != 2) {
                xref.error = "row without the Up filter byte";
                return xref;
            }
            uint64_t fields[3] = {};
            size_t column = 0;
            for (int f = 0; f < 3; ++f)
                for (int b = 0; b < xref.widths[f]; ++b, ++column) {
                    // The sum wraps at 256, as the Up filter requires: 0xFE before and a stored
                    // 0x05 give 0x03.
                    previous[column] = static_cast<unsigned char>(previous[column] + data[at + 1 + column]);
                    // Fields are stored high byte first: the bytes 01 2C become 300. A field of
                    // width 0 stays 0.
                    fields[f] = fields[f] << 8 | previous[column];
                }
            xref.rows.push_back(SXRefRow{static_cast<uint32_t>(xref.index[run] + k), static_cast<unsigned>(fields[0]),
                                         fields[1], fields[2]});
        }
    }
    // Too few rows were caught in the loop; this finds bytes left over after the last row that
    // /Index announces.
    if (at != data.size())
        xref.error = "rows and Index disagree";
    return xref;
}

// Every in-use entry of the stream names the first byte of its object.
void ExpectRowsPointAtObjects(const SXRefStream& xref, const std::string& bytes)
{
    // Rows of other types are passed over, because their second field is not a file offset.
    for (const SXRefRow& row : xref.rows)
        if (row.nType == 1) {
            EXPECT_TRUE(ObjectStartsAt(bytes, row.nSecond, row.nNumber, static_cast<uint32_t>(row.nThird)))
                << "object " << row.nNumber;
        }
}

std::string WithVersion17(std::string bytes)
{
    // Eight bytes replace eight, so the offsets already written in the file stay right.
    return bytes.replace(0, 8, "%PDF-1.7");
}

std::string Hex(const CPdfByteVector& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned i = 0; i < bytes.Size(); ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Fixture for the save tests: Source puts a built PDF on disk, and EditAndSave changes objects in
// a session opened on it and returns the new file's bytes.
class XRefSaveTest : public CSaveTestBase {
protected:
    std::string Source(const std::string& bytes)
    {
        std::string path = Temp("source.pdf");
        WriteWholeFile(path, bytes);
        return path;
    }
    // Changes the objects' /Changed entries and saves into *pPath; the saved bytes.
    std::string EditAndSave(CTestEditSession& session, const std::vector<std::pair<uint32_t, uint32_t>>& objects,
                            std::string* pPath)
    {
        // Each object is given its own number as value, so object 4 becomes << /Changed 4 >> and a
        // test that reopens the file can tell which edit it found.
        for (const auto& object : objects) {
            ObjectPtr value(LoadValue("<< /Changed " + std::to_string(object.first) + " >>"));
            // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and
            // cannot be used in a function that returns a string.
            EXPECT_EQ(session.Update()->WriteObject(object.first, object.second, value.get(), false), PDF_OK);
        }
        *pPath = Temp("saved.pdf");
        EXPECT_EQ(session.SaveTo(*pPath), PDF_OK);
        return ReadWholeFile(*pPath);
    }
};

// Objects 1 to nCount, each reachable from the catalog (qpdf drops the others).
std::vector<std::string> NumberedObjects(unsigned nCount)
{
    std::string all;
    for (unsigned n = 3; n <= nCount; ++n)
        all += std::to_string(n) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /All [" + all + "] >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>"};
    // Object n sits at index n - 1, so the next number is size() + 1. With fewer than 3 objects
    // asked for, the catalog and the page tree are still both returned.
    while (objects.size() < nCount)
        objects.push_back("<< /N " + std::to_string(objects.size() + 1) + " >>");
    return objects;
}

TEST_F(XRefSaveTest, ClassicSectionHasOneSubsectionPerRun)
{
    const std::string id = "<00112233445566778899AABBCCDDEEFF>";
    std::string source =
        Source(WithVersion17(BuildPdf(NumberedObjects(10), "/Info 9 0 R /ID [" + id + " " + id + "] ")));
    CTestEditSession session(STestEditFile{source});
    ASSERT_EQ(session.Status(), PDF_OK);
    std::string original = ReadWholeFile(source);
    std::string out;
    std::string saved = EditAndSave(session, {{3, 0}, {4, 0}, {10, 0}}, &out);
    // The save must append: the source's bytes come first, unchanged.
    ASSERT_EQ(saved.compare(0, original.size(), original), 0);

    uint64_t nXRef = LastStartXRef(saved);
    ASSERT_GT(nXRef, original.size());
    std::string section = saved.substr(static_cast<size_t>(nXRef));
    std::vector<uint64_t> offsets;
    // The changed numbers 3, 4 and 10 form two runs, "3 2" and "10 1". The leading line break
    // keeps a header from matching the tail of a longer number.
    const std::pair<std::string, int> subsections[] = {{"\r\n3 2\r\n", 2}, {"\r\n10 1\r\n", 1}};
    for (const auto& subsection : subsections) {
        size_t at = section.find(subsection.first);
        ASSERT_NE(at, std::string::npos) << subsection.first << section;
        at += subsection.first.size();
        // An entry is 20 bytes: 10 digits of offset, then the 10 bytes compared here.
        for (int k = 0; k < subsection.second; ++k, at += 20) {
            EXPECT_EQ(section.compare(at + 10, 10, " 00000 n\r\n"), 0);
            offsets.push_back(strtoull(section.c_str() + at, nullptr, 10));
        }
    }
    // The section opens with the free entry of object 0 in a run of its own: 6 bytes for the
    // keyword line, 5 for "0 1" and 20 for the entry make 31, where the run of object 3 has to
    // start.
    EXPECT_EQ(section.compare(0, 31, "xref\r\n0 1\r\n0000000000 65535 f\r\n"), 0);
    EXPECT_EQ(section.find("3 2\r\n"), 31u) << section;
    const uint32_t numbers[] = {3, 4, 10};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(ObjectStartsAt(saved, offsets[i], numbers[i], 0)) << numbers[i];

    // Keys in dictionary order, the first identifier kept, the previous section linked.
    size_t trailer = section.find("trailer\r\n<< /ID [ " + id + " <");
    ASSERT_NE(trailer, std::string::npos) << section;
    // Starts at the bracket that closes /ID, since the second identifier before it is new with
    // each save and cannot be predicted. /Size is 11, one more than the highest number, 10.
    std::string tail = "] /Info 9 0 R /Prev " + std::to_string(LastStartXRef(original)) + " /Root 1 0 R /Size 11>>";
    EXPECT_NE(section.find(tail, trailer), std::string::npos) << section;
    std::string check;
    EXPECT_EQ(QpdfCheck(out, "", &check), 0) << check;
}

// A classic entry has five digits for the generation: a larger one fails the save instead of
// writing an entry of the wrong length.
TEST_F(XRefSaveTest, GenerationsBeyondAClassicEntryFailTheSave)
{
    CTestEditSession session(STestEditFile{Source(BuildPdf(NumberedObjects(4)))});
    ASSERT_EQ(session.Status(), PDF_OK);
    ObjectPtr value(LoadValue("<< /Changed 1 >>"));
    // The edit itself is accepted; 70000 has six digits, and the error is expected only when the
    // section is written.
    ASSERT_EQ(session.Update()->WriteObject(7, 70000, value.get(), false), PDF_OK);
    EXPECT_EQ(session.SaveTo(Temp("saved.pdf")), PDF_ERR_INVALID);
}

// An edit together with the widths it must give to the second and third fields of the rows.
struct SWidthCase {
    const char* name;
    size_t nPadding;                  // bytes of a stream that pushes the section further out
    std::pair<uint32_t, uint32_t> changed;
    int nSecond;
    int nThird;
};

TEST_F(XRefSaveTest, StreamFieldsAreAsWideAsTheirLargestValue)
{
    // The second field must hold the largest offset and the third the largest generation. With
    // 100000 bytes of padding offsets pass 65,535 and need 3 bytes, with 17,000,000 they pass
    // 16,777,215 and need 4; generation 300 does not fit in one byte.
    const SWidthCase cases[] = {
        {"offsets below 65,536", 0, {4, 0}, 2, 1},
        {"offsets below 16,777,216", 100000, {4, 0}, 3, 1},
        {"offsets above 16,777,215", 17000000, {4, 0}, 4, 1},
        {"a generation above 255", 0, {5, 300}, 2, 2},
    };
    for (const SWidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = NumberedObjects(6);
        // Index 2 is object 3, which becomes the padding stream; the catalog's /All array still
        // refers to it.
        objects[2] = "<< /Length " + std::to_string(c.nPadding) + " >>\nstream\n" + std::string(c.nPadding, 'x') +
                     "\nendstream";
        std::string plain = Source(BuildPdf(objects));
        // qpdf's object streams bring a cross-reference stream with them, which is the kind of
        // section under test. Preserving stream data matters as well: the run of x would otherwise
        // be compressed and no longer push the offsets up.
        std::string source = Variant(plain, "--object-streams=generate --stream-data=preserve");
        ASSERT_FALSE(source.empty());
        CTestEditSession session(STestEditFile{source});
        ASSERT_EQ(session.Status(), PDF_OK);
        std::string out;
        std::string saved = EditAndSave(session, {c.changed}, &out);
        SXRefStream xref = ReadXRefStream(out, saved);
        ASSERT_EQ(xref.error, "");
        EXPECT_EQ(xref.widths[0], 1);
        EXPECT_EQ(xref.widths[1], c.nSecond);
        EXPECT_EQ(xref.widths[2], c.nThird);
        EXPECT_TRUE(xref.bPrev);
        ExpectRowsPointAtObjects(xref, saved);
        std::string check;
        EXPECT_EQ(QpdfCheck(out, "", &check), 0) << check;

        STestDocument reopened = OpenPdfPath(out);
        ASSERT_EQ(reopened.status, PDF_OK);
        CPdfIndirectObject object(reopened.document.get());
        // The object is asked for with its generation, so the case with 300 also tests that the
        // wider third field is read back.
        ASSERT_EQ(reopened.document->LoadObject(static_cast<int>(c.changed.first), static_cast<int>(c.changed.second),
                                                &object),
                  PDF_OK);
        int nChanged = 0;
        ASSERT_NE(object.GetObject(), nullptr);
        EXPECT_EQ(static_cast<CPdfDictionary*>(object.GetObject())->GetInteger("Changed", &nChanged), PDF_OK);
        EXPECT_EQ(nChanged, static_cast<int>(c.changed.first));
    }
}

// A complete file has a free entry for object 0 and no /Prev; a new /Encrypt object is listed
// at its own first byte like every other object.
TEST_F(XRefSaveTest, FullRewritesListObjectZeroFree)
{
    for (bool bEncrypt : {false, true}) {
        SCOPED_TRACE(bEncrypt ? "encrypted" : "plain");
        std::string source = Source(BuildPdf(NumberedObjects(6)));
        CTestEditSession session(STestEditFile{source});
        ASSERT_EQ(session.Status(), PDF_OK);
        // The rewrite is requested before SaveTo, with no edit in between, so the save has to
        // write the whole file just because of the request.
        ASSERT_EQ(bEncrypt ? RequestEncryptedRewrite(session, "u", "o", PDF_CRYPT_AESV2, 128) : RequestFullRewrite(session),
                  PDF_OK);
        std::string out = Temp("rewritten.pdf");
        ASSERT_EQ(session.SaveTo(out), PDF_OK);
        std::string saved = ReadWholeFile(out);
        std::string check;
        EXPECT_EQ(QpdfCheck(out, bEncrypt ? "u" : "", &check), 0) << check;
        if (bEncrypt)
            continue;  // the engine needs the password to read the stream; qpdf checked it
        SXRefStream xref = ReadXRefStream(out, saved);
        ASSERT_EQ(xref.error, "");
        EXPECT_FALSE(xref.bPrev);
        ASSERT_FALSE(xref.rows.empty());
        // Rows come in the order of /Index, so object 0 has to be the very first one.
        EXPECT_EQ(xref.rows[0].nNumber, 0u);
        EXPECT_EQ(xref.rows[0].nType, 0u);
        ExpectRowsPointAtObjects(xref, saved);
    }
}

TEST_F(XRefSaveTest, EverySaveMakesANewSecondIdentifier)
{
    std::string source = Source(BuildPdf(NumberedObjects(4)));
    CTestEditSession session(STestEditFile{source});
    ASSERT_EQ(session.Status(), PDF_OK);
    std::string first = Hex(session.Document()->GetFirstId());
    std::vector<std::string> seconds;
    // Both saves come from one session and make the same edit, so a differing second identifier
    // cannot be put down to different changes.
    for (int i = 0; i < 2; ++i) {
        std::string out;
        EditAndSave(session, {{3, 0}}, &out);
        STestDocument reopened = OpenPdfPath(out);
        ASSERT_EQ(reopened.status, PDF_OK);
        EXPECT_EQ(Hex(reopened.document->GetFirstId()), first);
        seconds.push_back(Hex(reopened.document->GetSecondId()));
    }
    // Both elements exist here, because a failed ASSERT in the loop would have left the test.
    EXPECT_NE(seconds[0], seconds[1]);
    EXPECT_NE(seconds[0], first);
}

}  // namespace
