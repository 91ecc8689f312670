// Which definition of an object number a file's cross-reference sections leave in force: free
// entries, entries at offset 0, hybrid sections.

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "AnyObjectReader.h"
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

// One entry of a section: type 0 free (f3 the generation), 1 in use (f2 the offset), 2 in an
// object stream (f2 the stream, f3 the index).
struct SEntry {
    uint32_t number;
    int type;
    uint32_t f2;
    uint32_t f3;
};

// A file written revision by revision, each ending in its own section.
class CSectionWriter {
public:
    CSectionWriter() : m_bytes("%PDF-1.5\n") {}

    // Appends "n g obj value endobj" and gives its offset.
    uint32_t Object(uint32_t nNumber, const std::string& value, uint32_t nGeneration = 0)
    {
        uint32_t nOffset = static_cast<uint32_t>(m_bytes.size());
        m_bytes += std::to_string(nNumber) + " " + std::to_string(nGeneration) + " obj\n" + value + "\nendobj\n";
        return nOffset;
    }

    // An object stream numbered nNumber holding the values as the objects of the numbers.
    uint32_t ObjectStream(uint32_t nNumber, const std::vector<std::pair<uint32_t, std::string>>& objects)
    {
        std::string header, body;
        for (const auto& o : objects) {
            header += std::to_string(o.first) + " " + std::to_string(body.size()) + " ";
            body += o.second + "\n";
        }
        return Object(nNumber, "<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                                   std::to_string(header.size()) + " /Length " +
                                   std::to_string(header.size() + body.size()) + " >>\nstream\n" + header + body +
                                   "\nendstream");
    }

    // A classic section (one subsection per entry) and its trailer.
    uint32_t Classic(const std::vector<SEntry>& entries, const std::string& trailer)
    {
        uint32_t nOffset = static_cast<uint32_t>(m_bytes.size());
        // An empty table still has a subsection header: "xref" and "trailer" alone is no table.
        m_bytes += entries.empty() ? "xref\n0 0\n" : "xref\n";
        for (const SEntry& e : entries) {
            char line[48];
            snprintf(line, sizeof(line), "%u 1\n%010u %05u %c \n", e.number, e.type == 1 ? e.f2 : 0,
                     e.f3, e.type == 0 ? 'f' : 'n');
            m_bytes += line;
        }
        m_bytes += "trailer\n<< " + trailer + " >>\n";
        return nOffset;
    }

    // An xref stream numbered nNumber, unfiltered, /W [1 4 2].
    uint32_t Stream(uint32_t nNumber, const std::vector<SEntry>& entries, const std::string& dict)
    {
        std::string data, index;
        for (const SEntry& e : entries) {
            data += static_cast<char>(e.type);
            for (int shift = 24; shift >= 0; shift -= 8)
                data += static_cast<char>((e.f2 >> shift) & 0xFF);
            data += static_cast<char>((e.f3 >> 8) & 0xFF);
            data += static_cast<char>(e.f3 & 0xFF);
            index += std::to_string(e.number) + " 1 ";
        }
        return Object(nNumber, "<< /Type /XRef /W [1 4 2] /Index [" + index + "] /Length " +
                                   std::to_string(data.size()) + " " + dict + " >>\nstream\n" + data + "\nendstream");
    }

    // Ends the revision whose section starts at nSection.
    void End(uint32_t nSection) { m_bytes += "startxref\n" + std::to_string(nSection) + "\n%%EOF\n"; }

    size_t Size() const { return m_bytes.size(); }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

const char kCatalog[] = "<< /Type /Catalog /Pages 2 0 R >>";
const char kPages[] = "<< /Type /Pages /Kids [] /Count 0 >>";

bool QpdfPresent()
{
    int nExit = -1;
    RunCommand("qpdf --version >/dev/null 2>&1", &nExit);
    return nExit == 0;
}

bool Lists(CPdfDocument& document, uint32_t nNumber)
{
    for (auto* node = document.GetXRefTable().First(); node; node = CPdfXRefTable::Next(node))
        if (CPdfXRefTable::Number(node) == nNumber)
            return true;
    return false;
}

// The object as PDF text, or the load's status as text.
std::string Loaded(CPdfDocument& document, int nNumber, int nGeneration = 0)
{
    CPdfIndirectObject object(&document);
    int status = document.LoadObject(nNumber, nGeneration, &object);
    return status == PDF_OK ? PdfSyntaxText(object.GetObject()) : "status " + std::to_string(status);
}

std::string QpdfShow(const std::string& bytes, int nNumber, int nGeneration = 0)
{
    std::string path = WriteTempFile("xref-show.pdf", bytes);
    std::string out = RunCommand("qpdf --show-object=" + std::to_string(nNumber) + "," + std::to_string(nGeneration) +
                                 " '" + path + "' 2>/dev/null");
    unlink(path.c_str());
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Object 5 is deleted by a newer section: classic tables and xref streams.
std::string DeletedInNewerSection(bool bStreams)
{
    CSectionWriter w;
    uint32_t o1 = w.Object(1, kCatalog), o2 = w.Object(2, kPages);
    uint32_t o5 = w.Object(5, "(deleted)");
    uint32_t o7 = w.Object(7, "(old seven)");
    std::vector<SEntry> first = {{0, 0, 0, 65535}, {1, 1, o1, 0}, {2, 1, o2, 0}, {5, 1, o5, 0}, {7, 1, o7, 0}};
    uint32_t nFirst = bStreams ? w.Stream(8, first, "/Size 9 /Root 1 0 R") : w.Classic(first, "/Size 8 /Root 1 0 R");
    w.End(nFirst);
    // The next revision deletes 5 (its generation goes up) and 7; the one after brings 7 back.
    std::vector<SEntry> second = {{5, 0, 0, 1}, {7, 0, 0, 1}};
    uint32_t nSecond = bStreams ? w.Stream(9, second, "/Size 10 /Root 1 0 R /Prev " + std::to_string(nFirst))
                                : w.Classic(second, "/Size 8 /Root 1 0 R /Prev " + std::to_string(nFirst));
    w.End(nSecond);
    uint32_t o7b = w.Object(7, "(new seven)", 1);
    std::vector<SEntry> third = {{7, 1, o7b, 1}};
    uint32_t nThird = bStreams ? w.Stream(10, third, "/Size 11 /Root 1 0 R /Prev " + std::to_string(nSecond))
                               : w.Classic(third, "/Size 8 /Root 1 0 R /Prev " + std::to_string(nSecond));
    w.End(nThird);
    return w.Bytes();
}

TEST(XRefTableTest, AFreeEntryHidesEveryOlderDefinitionOfItsNumber)
{
    for (bool bStreams : {false, true}) {
        SCOPED_TRACE(bStreams ? "xref streams" : "classic tables");
        std::string bytes = DeletedInNewerSection(bStreams);
        STestDocument doc = OpenPdfBytes(bytes);
        ASSERT_EQ(doc.status, PDF_OK);
        EXPECT_FALSE(doc.document->IsRepaired());
        EXPECT_FALSE(Lists(*doc.document, 5));
        EXPECT_EQ(Loaded(*doc.document, 5, 0), "status -998");
        EXPECT_EQ(Loaded(*doc.document, 5, 1), "status -998");
        // The newest section that names 7 gives it in use again, with its new generation.
        EXPECT_EQ(Loaded(*doc.document, 7, 1), "(new seven)");
        EXPECT_EQ(Loaded(*doc.document, 7, 0), "status -998");
        if (!QpdfPresent())
            continue;
        EXPECT_EQ(QpdfShow(bytes, 5), "null");
        EXPECT_EQ(QpdfShow(bytes, 7, 1), "(new seven)");
    }
}

// Hybrid files: a classic table lists the objects of object streams as free, and its /XRefStm
// gives where they are; in the same section, or in a newer one whose table is empty while the
// older table marks them free.
TEST(XRefTableTest, HybridObjectsListedFreeInATableLoadFromTheirObjectStream)
{
    for (bool bSameSection : {true, false}) {
        SCOPED_TRACE(bSameSection ? "same section" : "older section");
        CSectionWriter w;
        uint32_t o1 = w.Object(1, kCatalog), o2 = w.Object(2, kPages);
        uint32_t o3 = w.ObjectStream(3, {{4, "<< /Hybrid 4 >>"}, {5, "[(five) 5]"}});
        std::vector<SEntry> table = {{0, 0, 0, 65535}, {1, 1, o1, 0}, {2, 1, o2, 0}, {3, 1, o3, 0},
                                     {4, 0, 0, 0},     {5, 0, 0, 0}};
        std::vector<SEntry> stream = {{4, 2, 3, 0}, {5, 2, 3, 1}};
        if (bSameSection) {
            uint32_t oStm = w.Stream(6, stream, "/Size 7");
            w.End(w.Classic(table, "/Size 7 /Root 1 0 R /XRefStm " + std::to_string(oStm)));
        } else {
            uint32_t nOld = w.Classic(table, "/Size 6 /Root 1 0 R");
            w.End(nOld);
            uint32_t oStm = w.Stream(6, stream, "/Size 7");
            w.End(w.Classic({}, "/Size 7 /Root 1 0 R /Prev " + std::to_string(nOld) + " /XRefStm " +
                                    std::to_string(oStm)));
        }
        STestDocument doc = OpenPdfBytes(w.Bytes());
        ASSERT_EQ(doc.status, PDF_OK);
        EXPECT_FALSE(doc.document->IsRepaired());
        EXPECT_EQ(Loaded(*doc.document, 4), "<< /Hybrid 4 >>");
        EXPECT_EQ(Loaded(*doc.document, 5), "[ (five) 5 ]");
        if (!QpdfPresent())
            continue;
        EXPECT_EQ(QpdfShow(w.Bytes(), 4), "<< /Hybrid 4 >>");
        EXPECT_EQ(QpdfShow(w.Bytes(), 5), "[ (five) 5 ]");
    }
}

// A deleted object stays deleted when a repair adds the objects of the object streams, unless
// the scan finds a body of its own for it.
TEST(XRefTableTest, RepairKeepsFreedNumbersOfObjectStreamsFree)
{
    CSectionWriter w;
    uint32_t o1 = w.Object(1, kCatalog), o2 = w.Object(2, kPages);
    uint32_t o3 = w.ObjectStream(3, {{4, "(four)"}, {5, "(five)"}});
    uint32_t nOld = w.Classic({{0, 0, 0, 65535}, {1, 1, o1, 0}, {2, 1, o2, 0}, {3, 1, o3, 0}, {9, 1, 7, 0}},
                              "/Size 10 /Root 1 0 R");
    w.End(nOld);
    // The newer revision deletes 4 and 5 and gives 5 a body again; object 9's offset is wrong,
    // which makes the check of the entries start a repair.
    uint32_t o5 = w.Object(5, "(five again)", 1);
    w.End(w.Classic({{4, 0, 0, 1}, {5, 1, o5, 1}}, "/Size 10 /Root 1 0 R /Prev " + std::to_string(nOld)));
    STestDocument doc = OpenPdfBytes(w.Bytes());
    ASSERT_EQ(doc.status, PDF_OK);
    EXPECT_TRUE(doc.document->IsRepaired());
    EXPECT_EQ(Loaded(*doc.document, 4), "status -998");
    EXPECT_EQ(Loaded(*doc.document, 5, 1), "(five again)");
}

// Entries in use at offset 0 name nothing: no repair, and an older definition stays.
TEST(XRefTableTest, InUseEntriesAtOffsetZeroAreIgnored)
{
    for (bool bStreams : {false, true}) {
        SCOPED_TRACE(bStreams ? "xref streams" : "classic tables");
        CSectionWriter w;
        uint32_t o1 = w.Object(1, kCatalog), o2 = w.Object(2, kPages), o3 = w.Object(3, "(three)");
        std::vector<SEntry> first = {{0, 0, 0, 65535}, {1, 1, o1, 0}, {2, 1, o2, 0}, {3, 1, o3, 0}, {4, 1, 0, 0}};
        uint32_t nFirst = bStreams ? w.Stream(6, first, "/Size 7 /Root 1 0 R") : w.Classic(first, "/Size 5 /Root 1 0 R");
        w.End(nFirst);
        std::vector<SEntry> second = {{3, 1, 0, 0}};
        uint32_t nSecond = bStreams ? w.Stream(7, second, "/Size 8 /Root 1 0 R /Prev " + std::to_string(nFirst))
                                    : w.Classic(second, "/Size 5 /Root 1 0 R /Prev " + std::to_string(nFirst));
        w.End(nSecond);
        const std::string bytes = w.Bytes();
        {
            STestDocument doc = OpenPdfBytes(bytes);
            ASSERT_EQ(doc.status, PDF_OK);
            EXPECT_FALSE(doc.document->IsRepaired());
            EXPECT_FALSE(Lists(*doc.document, 4));
            EXPECT_EQ(Loaded(*doc.document, 3), "(three)");
            EXPECT_EQ(Loaded(*doc.document, 4), "status -998");
        }
        // An edit is appended: the file's bytes stay as they are.
        CTestEditSession session(bytes, bStreams ? "offset0-streams.pdf" : "offset0-classic.pdf");
        ASSERT_EQ(session.Open(), PDF_OK);
        ASSERT_EQ(session.WriteValue(3, 17), PDF_OK);
        std::string out = TempPath("offset0-saved.pdf");
        ASSERT_EQ(session.SaveTo(out), PDF_OK);
        std::string saved = ReadWholeFile(out);
        EXPECT_EQ(saved.compare(0, bytes.size(), bytes), 0);
        // qpdf warns of the entry at offset 0, which the file already has, and of nothing else.
        if (QpdfPresent()) {
            std::string report;
            QpdfCheck(out, "", &report);
            size_t nWarnings = 0;
            for (size_t at = report.find("WARNING"); at != std::string::npos; at = report.find("WARNING", at + 1))
                ++nWarnings;
            EXPECT_EQ(nWarnings, 1u) << report;
            EXPECT_NE(report.find("(object 4 0): object has offset 0"), std::string::npos) << report;
        }
        unlink(out.c_str());
    }
}

// A file without "startxref" is always scanned, even when its trailer's catalog is the first
// object; and every uncompressed entry is checked at open, not only those loaded then.
TEST(XRefTableTest, OpeningScansFilesWithoutStartXRefAndChecksEveryEntry)
{
    std::string intact = BuildPdf({kCatalog, kPages, "(three)", "(four)"});
    std::string noStartXRef = intact.substr(0, intact.find("startxref"));
    // Object 4's entry points at object 3: nothing loads 4 while opening.
    std::string wrongOffset = intact;
    size_t nTable = wrongOffset.find("0000000000 65535 f \n");
    wrongOffset.replace(nTable + 4 * 20, 10, wrongOffset.substr(nTable + 3 * 20, 10));
    for (const std::string& bytes : {noStartXRef, wrongOffset}) {
        STestDocument doc = OpenPdfBytes(bytes);
        ASSERT_EQ(doc.status, PDF_OK);
        EXPECT_TRUE(doc.document->IsRepaired());
        EXPECT_EQ(Loaded(*doc.document, 3), "(three)");
        EXPECT_EQ(Loaded(*doc.document, 4), "(four)");
    }
}

}  // namespace
