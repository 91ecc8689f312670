#include "SaveTestSupport.h"

#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "ObjectHelpers.h"
#include "TestCancellation.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestProgress.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// The bytes after the last "startxref" of a file: the offset it names.
long LastStartXRef(const std::string& bytes)
{
    size_t n = bytes.rfind("startxref");
    return n == std::string::npos ? -1 : atol(bytes.c_str() + n + 9);
}

// The number after "/Prev" in the bytes, or -1.
long PrevIn(const std::string& bytes)
{
    size_t n = bytes.find("/Prev ");
    return n == std::string::npos ? -1 : atol(bytes.c_str() + n + 6);
}

bool Checks(int nExit, int nOriginalExit)
{
    // Warnings the source already has (a reference to an object it lacks) survive a save.
    return nExit == 0 || (nExit == 3 && nOriginalExit == 3);
}

class SaveTest : public CSaveTestBase {};

// The sources of the save tests: each corpus file as it is and rewritten by qpdf with classic
// tables, with xref streams and object streams, and in its inspection form.
struct SSource {
    std::string label;
    std::string path;
};

const char* const kVariantOptions[][2] = {
    {"original", ""},
    {"classic", "--object-streams=disable"},
    {"objstm", "--object-streams=generate"},
    {"qdf", "--qdf"},
};

TEST_F(SaveTest, UnchangedSaveIsAByteCopy)
{
    SKIP_WITHOUT_CORPUS();
    for (const std::string& path : CorpusPdfPaths()) {
        if (path.find("password") != std::string::npos)
            continue;
        SCOPED_TRACE(path);
        CTestEditSession session(STestEditFile{path});
        ASSERT_EQ(session.Status(), PDF_OK);
        std::string out = Temp("copy.pdf");
        ASSERT_EQ(session.SaveTo(out), PDF_OK);
        // A document the engine had to repair is rewritten in full instead.
        if (session.Document()->IsRepaired()) {
            std::string report;
            EXPECT_TRUE(Checks(QpdfCheck(out, "", &report), QpdfCheck(path))) << report;
            EXPECT_EQ(PdfText(out), PdfText(path));
        } else {
            EXPECT_TRUE(ReadWholeFile(out) == ReadWholeFile(path));
        }
    }
}

// Every kind of source, edited and saved incrementally and in full: the file checks with qpdf,
// and the edit is what the engine and pdftotext read back.
TEST_F(SaveTest, EditedSavesOfEveryKindOfSourceCheckAndReadBack)
{
    SKIP_WITHOUT_CORPUS();
    std::vector<SSource> sources;
    for (const std::string& path : CorpusPdfPaths()) {
        if (path.find("password") != std::string::npos)
            continue;
        for (const auto& v : kVariantOptions) {
            std::string file = *v[1] ? Variant(path, v[1]) : path;
            if (!file.empty())
                sources.push_back({path + " " + v[0], file});
        }
    }
    ASSERT_FALSE(sources.empty());
    unsigned nUnreadable = 0;
    for (const SSource& source : sources) {
        int nOriginalExit = QpdfCheck(source.path);
        std::string original = ReadWholeFile(source.path);
        for (bool bFull : {false, true}) {
            SCOPED_TRACE(source.label + (bFull ? " full" : " incremental"));
            CTestEditSession session(STestEditFile{source.path});
            ASSERT_EQ(session.Status(), PDF_OK);
            // A page tree the engine cannot read (a damaged source) is not the save's matter.
            int nPage = 0, gPage = 0;
            if (session.Document()->InitPageCount() != PDF_OK || session.Document()->FindPage(0, &nPage, &gPage) != PDF_OK) {
                ++nUnreadable;
                continue;
            }
            ASSERT_EQ(EditFirstPage(*session.Document(), session.Update()), PDF_OK);
            if (bFull) {
                ASSERT_EQ(RequestFullRewrite(session), PDF_OK);
            }
            std::string out = Temp("edited.pdf");
            ASSERT_EQ(session.SaveTo(out), PDF_OK);
            std::string saved = ReadWholeFile(out);
            if (!bFull) {
                ASSERT_GT(saved.size(), original.size());
                EXPECT_TRUE(saved.compare(0, original.size(), original) == 0) << "original bytes changed";
                EXPECT_EQ(PrevIn(saved.substr(original.size())), LastStartXRef(original));
            } else {
                EXPECT_EQ(saved.find("/Prev"), std::string::npos);
            }
            std::string report;
            int nExit = QpdfCheck(out, "", &report);
            EXPECT_TRUE(Checks(nExit, nOriginalExit)) << report;
            EXPECT_EQ(FirstPageContent(out), kEditText);
            EXPECT_NE(PdfText(out).find("V6 edit"), std::string::npos);
        }
    }
    EXPECT_LT(nUnreadable, sources.size() / 10);
}

// The copy of the opened file is read in chunks of 1,000 bytes and every copied object is a
// step, so the progress climbs to its maximum; cancelling at any poll stops the save.
TEST_F(SaveTest, ProgressRisesToItsMaximumAndEveryPollCancels)
{
    SKIP_WITHOUT_CORPUS();
    std::string path = CorpusPdfPaths().at(3);
    for (const auto& v : kVariantOptions) {
        std::string source = *v[1] ? Variant(path, v[1]) : path;
        ASSERT_FALSE(source.empty());
        for (bool bFull : {false, true}) {
            SCOPED_TRACE(std::string(v[0]) + (bFull ? " full" : " incremental"));
            long nPolls = 0;
            {
                CTestEditSession session(STestEditFile{source});
                ASSERT_EQ(session.Status(), PDF_OK);
                ASSERT_EQ(EditFirstPage(*session.Document(), session.Update()), PDF_OK);
                if (bFull) {
                    ASSERT_EQ(RequestFullRewrite(session), PDF_OK);
                }
                CTestProgress progress;
                CTestCancellation never;
                ASSERT_EQ(session.SaveTo(Temp("progress.pdf"), &never, &progress), PDF_OK);
                ASSERT_EQ(progress.Maximums().size(), 1u);
                EXPECT_TRUE(progress.IsMonotonic());
                ASSERT_FALSE(progress.Values().empty());
                EXPECT_EQ(progress.Values().back(), progress.Maximums()[0]);
                // More than the final step: the chunks or the objects moved it on the way.
                EXPECT_GT(progress.Values().size(), 2u);
                nPolls = never.Polls();
            }
            ASSERT_GT(nPolls, 1);
            for (long n = 0; n < nPolls; n += nPolls > 40 ? nPolls / 20 : 1) {
                CTestEditSession session(STestEditFile{source});
                ASSERT_EQ(EditFirstPage(*session.Document(), session.Update()), PDF_OK);
                if (bFull) {
                    ASSERT_EQ(RequestFullRewrite(session), PDF_OK);
                }
                CTestCancellation cancel(n);
                EXPECT_EQ(session.SaveTo(Temp("cancelled.pdf"), &cancel), PDF_ERR_CANCELLED) << "poll " << n;
            }
        }
    }
}

TEST_F(SaveTest, SaveIsRefusedWhileTheDocumentLockIsHeld)
{
    SKIP_WITHOUT_CORPUS();
    CTestEditSession session(STestEditFile{CorpusPdfPaths().at(0)});
    ASSERT_EQ(session.Status(), PDF_OK);
    ASSERT_EQ(session.Lock().Lock(0), PDF_OK);
    EXPECT_EQ(session.SaveTo(Temp("busy.pdf")), PDF_ERR_BUSY);
    ASSERT_EQ(session.Lock().Unlock(0), PDF_OK);
    EXPECT_EQ(session.SaveTo(Temp("free.pdf")), PDF_OK);
}

// A changed document below 1.7 says 1.7 in its catalog; an unchanged one, or one already at
// 1.7 or above, does not change its catalog for it.
TEST_F(SaveTest, CatalogVersionRisesOnlyOnAChangedSaveBelowTheOutputVersion)
{
    struct Case {
        const char* header;
        bool bChange;
        bool bExpectVersion;
    };
    const Case cases[] = {{"%PDF-1.4", true, true}, {"%PDF-1.4", false, false}, {"%PDF-1.7", true, false},
                          {"%PDF-2.0", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + (c.bChange ? " changed" : " unchanged"));
        std::string bytes = BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", "(unused)"});
        bytes.replace(0, 8, c.header);
        std::string path = Temp("version.pdf");
        WriteWholeFile(path, bytes);
        CTestEditSession session(STestEditFile{path});
        ASSERT_EQ(session.Status(), PDF_OK);
        if (c.bChange) {
            ObjectPtr value(LoadValue("[(changed)]"));
            ASSERT_EQ(session.Update()->WriteObject(4, 0, value.get(), false), PDF_OK);
        }
        std::string out = Temp("version-out.pdf");
        ASSERT_EQ(session.SaveTo(out), PDF_OK);
        CTestResourceManager resources;
        STestDocument saved = OpenPdfPath(out, &resources);
        ASSERT_EQ(saved.status, PDF_OK);
        CPdfIndirectObject catalog(saved.document.get());
        ASSERT_EQ(saved.document->LoadObject(1, 0, &catalog), PDF_OK);
        const char* version = nullptr;
        int nVersion = static_cast<CPdfDictionary*>(catalog.GetObject())->GetName("Version", &version);
        if (c.bExpectVersion) {
            ASSERT_EQ(nVersion, PDF_OK);
            EXPECT_STREQ(version, "1.7");
        } else {
            EXPECT_NE(nVersion, PDF_OK);
        }
        EXPECT_EQ(QpdfCheck(out), 0);
    }
}

// A full rewrite writes what the catalog reaches and the trailer's information dictionary,
// even when nothing under the catalog names it; other objects are gone.
TEST_F(SaveTest, FullRewriteDropsUnreachableObjectsAndKeepsTheInformationDictionary)
{
    std::string path = Built({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                              "<< /Title (Kept title) /Producer (V6 test) >>", "(unreachable marker)"},
                             "/Info 4 0 R");
    CTestEditSession session(STestEditFile{path});
    ASSERT_EQ(session.Status(), PDF_OK);
    ASSERT_EQ(RequestFullRewrite(session), PDF_OK);
    std::string out = Temp("rewritten.pdf");
    ASSERT_EQ(session.SaveTo(out), PDF_OK);
    EXPECT_EQ(QpdfCheck(out), 0);
    CTestResourceManager resources;
    STestDocument saved = OpenPdfPath(out, &resources);
    ASSERT_EQ(saved.status, PDF_OK);
    int nInfo = 0, gInfo = 0;
    ASSERT_EQ(saved.document->GetTrailer()->GetReference("Info", &nInfo, &gInfo), PDF_OK);
    CPdfIndirectObject info(saved.document.get());
    ASSERT_EQ(saved.document->LoadObject(nInfo, gInfo, &info), PDF_OK);
    const char* title = nullptr;
    unsigned nTitle = 0;
    ASSERT_EQ(static_cast<CPdfDictionary*>(info.GetObject())->GetString("Title", &title, &nTitle), PDF_OK);
    EXPECT_EQ(std::string(title, nTitle), "Kept title");
    CPdfIndirectObject unreachable(saved.document.get());
    EXPECT_EQ(saved.document->LoadObject(5, 0, &unreachable), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(ReadWholeFile(out).find("unreachable marker"), std::string::npos);
    EXPECT_NE(RunCommand("qpdf --show-object=trailer '" + out + "'").find("/Info"), std::string::npos);
}

// The catalog, written anew, is never packed into an object stream, in an incremental save
// over xref streams or in a full rewrite; other small objects are.
TEST_F(SaveTest, ChangedCatalogIsNeverInAnObjectStream)
{
    SKIP_WITHOUT_CORPUS();
    std::string source = Variant(CorpusPdfPaths().at(3), "--object-streams=generate");
    ASSERT_FALSE(source.empty());
    for (bool bFull : {false, true}) {
        SCOPED_TRACE(bFull ? "full" : "incremental");
        CTestEditSession session(STestEditFile{source});
        ASSERT_EQ(session.Status(), PDF_OK);
        uint32_t nRoot = 0, gRoot = 0;
        session.Update()->GetRoot(&nRoot, &gRoot);
        CPdfIndirectObject catalog(session.Document());
        ASSERT_EQ(session.Document()->LoadObject(static_cast<int>(nRoot), static_cast<int>(gRoot), &catalog), PDF_OK);
        CPdfDictionary* pCatalog = static_cast<CPdfDictionary*>(catalog.GetObject());
        ASSERT_EQ(pCatalog->SetName("PageMode", "UseOutlines"), PDF_OK);
        ASSERT_EQ(session.Update()->WriteObject(nRoot, gRoot, pCatalog, false), PDF_OK);
        ObjectPtr small(LoadValue("[(small object)]"));
        uint32_t nSmall = 0, gSmall = 0;
        ASSERT_EQ(session.Update()->AddObject(small.get(), &nSmall, &gSmall, false), PDF_OK);
        ObjectPtr ref(LoadValue("[" + std::to_string(nSmall) + " 0 R]"));
        ASSERT_EQ(pCatalog->SetValue("V6Small", ref.get()), PDF_OK);
        ASSERT_EQ(session.Update()->WriteObject(nRoot, gRoot, pCatalog, false), PDF_OK);
        if (bFull) {
            ASSERT_EQ(RequestFullRewrite(session), PDF_OK);
        }
        std::string out = Temp("catalog.pdf");
        ASSERT_EQ(session.SaveTo(out), PDF_OK);
        EXPECT_EQ(QpdfCheck(out), 0);
        EXPECT_EQ(ObjectStreamPlace(out, nRoot, gRoot), 0);
        EXPECT_EQ(ObjectStreamPlace(out, nSmall, 0), 1);
    }
}

// A signature dictionary copied into a new section keeps its /Contents bytes and stays out of
// object streams.
TEST_F(SaveTest, SignatureContentsBytesSurviveEverySave)
{
    std::string hex = "3082010A0282010100C0FFEE0000112233445566778899AABBCCDDEEFF00";
    std::string built = Built({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /SigFlags 3 >> >>",
                               "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
                               "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <" + hex +
                                   "> /Reason (Approved) >>",
                               "<< /FT /Sig /T (Signature1) /V 4 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] "
                               "/P 3 0 R >>"});
    // Encrypted too: /Contents stays in the clear there while the other strings do not.
    const char* const variants[][3] = {
        {"original", "", ""},
        {"classic", "--object-streams=disable", ""},
        {"objstm", "--object-streams=generate", ""},
        {"rc4 objstm", "--allow-weak-crypto --object-streams=generate --encrypt u o 128 --use-aes=n --", "o"},
        {"aes256 objstm", "--object-streams=generate --encrypt u o 256 --", "o"},
        {"aes128 classic", "--object-streams=disable --encrypt u o 128 --use-aes=y --", "o"},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v[0]);
        std::string source = *v[1] ? Variant(built, v[1]) : built;
        ASSERT_FALSE(source.empty());
        CTestEditSession session(STestEditFile{source, v[2]});
        ASSERT_EQ(session.Status(), PDF_OK);
        // qpdf renumbers: the signature is the value of the form's first field.
        uint32_t nRoot = 0, gRoot = 0;
        session.Update()->GetRoot(&nRoot, &gRoot);
        CPdfIndirectObject catalog(session.Document()), field(session.Document());
        ASSERT_EQ(session.Document()->LoadObject(static_cast<int>(nRoot), static_cast<int>(gRoot), &catalog), PDF_OK);
        CPdfDictionary* pForm = nullptr;
        CPdfArray* pFields = nullptr;
        CPdfDictionary* pField = nullptr;
        int nSig = 0, gSig = 0;
        ASSERT_EQ(static_cast<CPdfDictionary*>(catalog.GetObject())->GetDictionary("AcroForm", &pForm, &catalog), PDF_OK);
        ASSERT_EQ(pForm->GetArray("Fields", &pFields), PDF_OK);
        ASSERT_EQ(pFields->GetDictionary(0, &pField, &field), PDF_OK);
        ASSERT_EQ(pField->GetReference("V", &nSig, &gSig), PDF_OK);
        // A new version as the signing code writes it (the loader would decrypt /Contents).
        ObjectPtr signature(LoadValue("<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <" + hex +
                                      "> /Reason (Changed) >>"));
        ASSERT_EQ(session.Update()->WriteObject(static_cast<uint32_t>(nSig), static_cast<uint32_t>(gSig),
                                                signature.get(), true),
                  PDF_OK);
        std::string out = Temp("signed.pdf");
        ASSERT_EQ(session.SaveTo(out), PDF_OK);
        std::string original = ReadWholeFile(source);
        std::string section = ReadWholeFile(out).substr(original.size());
        EXPECT_NE(section.find("/Contents <" + hex + ">"), std::string::npos);
        EXPECT_EQ(QpdfCheck(out, v[2]), 0);
        // The other strings are encrypted as any string of the object.
        std::string shown = RunCommand("qpdf --password='" + std::string(v[2]) + "' --show-object=" +
                                       std::to_string(nSig) + " '" + out + "'");
        EXPECT_NE(shown.find("/Reason (Changed)"), std::string::npos) << shown;
        if (!*v[2]) {
            EXPECT_EQ(ObjectStreamPlace(out, static_cast<uint32_t>(nSig), static_cast<uint32_t>(gSig)), 0);
        }
    }
}

}  // namespace
