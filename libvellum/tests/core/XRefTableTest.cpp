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
#include "TestSectionWriter.h"
#include "TestTool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

const char kCatalog[] = "<< /Type /Catalog /Pages 2 0 R >>";
const char kPages[] = "<< /Type /Pages /Kids [] /Count 0 >>";

bool QpdfPresent()
{
    return MissingTools({"qpdf"}).empty();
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
    CTestSectionWriter w;
    uint32_t o1 = w.Object(1, kCatalog), o2 = w.Object(2, kPages);
    uint32_t o5 = w.Object(5, "(deleted)");
    uint32_t o7 = w.Object(7, "(old seven)");
    std::vector<STestXRefEntry> first = {{0, 0, 0, 65535}, {1, 1, o1, 0}, {2, 1, o2, 0}, {5, 1, o5, 0}, {7, 1, o7, 0}};
    uint32_t nFirst = bStreams ? w.Stream(8, first, "/Size 9 /Root 1 0 R") : w.Classic(first, "/Size 8 /Root 1 0 R");
    w.End(nFirst);
    // The next revision deletes 5 (its generation goes up) and 7; the one after brings 7 back.
    std::vector<STestXRefEntry> second = {{5, 0, 0, 1}, {7, 0, 0, 1}};
    uint32_t nSecond = bStreams ? w.Stream(9, second, "/Size 10 /Root 1 0 R /Prev " + std::to_string(nFirst))
                                : w.Classic(second, "/Size 8 /Root 1 0 R /Prev " + std::to_string(nFirst));
    w.End(nSecond);
    uint32_t o7b = w.Object(7, "(new seven)", 1);
    std::vector<STestXRefEntry> third = {{7, 1, o7b, 1}};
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
        CTestSectionWriter w;
        uint32_t o1 = w.Object(1, kCatalog), o2 = w.Object(2, kPages);
        uint32_t o3 = w.ObjectStream(3, {{4, "<< /Hybrid 4 >>"}, {5, "[(five) 5]"}});
        std::vector<STestXRefEntry> table = {{0, 0, 0, 65535}, {1, 1, o1, 0}, {2, 1, o2, 0}, {3, 1, o3, 0},
                                     {4, 0, 0, 0},     {5, 0, 0, 0}};
        std::vector<STestXRefEntry> stream = {{4, 2, 3, 0}, {5, 2, 3, 1}};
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
    CTestSectionWriter w;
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
        CTestSectionWriter w;
        uint32_t o1 = w.Object(1, kCatalog), o2 = w.Object(2, kPages), o3 = w.Object(3, "(three)");
        std::vector<STestXRefEntry> first = {{0, 0, 0, 65535}, {1, 1, o1, 0}, {2, 1, o2, 0}, {3, 1, o3, 0}, {4, 1, 0, 0}};
        uint32_t nFirst = bStreams ? w.Stream(6, first, "/Size 7 /Root 1 0 R") : w.Classic(first, "/Size 5 /Root 1 0 R");
        w.End(nFirst);
        std::vector<STestXRefEntry> second = {{3, 1, 0, 0}};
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

// The only xref stream destroyed, and the catalog inside an object stream: the repair finds
// no trailer and no catalog at the top level, and makes the trailer from the object stream.
TEST(XRefTableTest, RepairFindsTheCatalogInsideAnObjectStream)
{
    CTestSectionWriter w;
    uint32_t o3 = w.ObjectStream(3, {{1, "<< /Type /Catalog /Pages 2 0 R /Old true >>"},
                                     {2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"},
                                     {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}});
    // A newer object stream holds the catalog of the revision that counts.
    uint32_t o6 = w.ObjectStream(6, {{1, kCatalog}, {7, "(seven)"}});
    uint32_t oX = static_cast<uint32_t>(w.Size());
    w.Stream(5, {{0, 0, 0, 65535}, {1, 2, 6, 0}, {2, 2, 3, 1}, {3, 1, o3, 0}, {4, 2, 3, 2}, {5, 1, oX, 0},
                 {6, 1, o6, 0}, {7, 2, 6, 1}},
             "/Size 8 /Root 1 0 R");
    w.End(oX);
    const std::string intact = w.Bytes();
    std::string damaged = intact;
    size_t nEnd = damaged.find("startxref", oX);
    damaged.replace(oX, nEnd - oX, std::string(nEnd - oX, '\0'));

    STestDocument good = OpenPdfBytes(intact);
    ASSERT_EQ(good.status, PDF_OK);
    EXPECT_FALSE(good.document->IsRepaired());
    STestDocument doc = OpenPdfBytes(damaged);
    ASSERT_EQ(doc.status, PDF_OK);
    EXPECT_TRUE(doc.document->IsRepaired());
    int n = 0, g = -1;
    ASSERT_EQ(doc.document->GetTrailer()->GetReference("Root", &n, &g), PDF_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(g, 0);
    ASSERT_EQ(doc.document->InitPageCount(), PDF_OK);
    ASSERT_EQ(good.document->InitPageCount(), PDF_OK);
    EXPECT_EQ(doc.document->GetPageCount(), good.document->GetPageCount());
    EXPECT_EQ(doc.document->GetPageCount(), 1);
    for (int i = 1; i <= 7; ++i) {
        if (i == 5)
            continue;  // the xref stream itself is gone
        SCOPED_TRACE(i);
        EXPECT_EQ(Loaded(*doc.document, i), Loaded(*good.document, i));
    }
    // mutool recovers the same pages from it.
    if (MissingTools({"mutool"}).empty()) {
        std::string path = WriteTempFile("objstm-catalog.pdf", damaged);
        std::string info = RunCommand("mutool info '" + path + "' 2>/dev/null");
        EXPECT_NE(info.find("Pages: 1\n"), std::string::npos) << info;
        unlink(path.c_str());
    }
    // Nothing to find at all: still no document.
    std::string empty = "%PDF-1.5\n" + std::string(200, '\0');
    EXPECT_EQ(OpenPdfBytes(empty).status, PDF_ERR_NOT_FOUND);
}

}  // namespace
