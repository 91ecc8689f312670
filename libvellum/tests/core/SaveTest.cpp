#include "SaveTestSupport.h"

#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfIndirectObject.h"
#include "filters/PdfSecurityHandler.h"
#include "filters/PdfStandardSecurityHandler.h"
#include "AnyObjectReader.h"
#include "ObjectHelpers.h"
#include "TestCancellation.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestProgress.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

// ---- helpers shared by the save tests ----

const char kEditText[] = "BT /F1 12 Tf 72 700 Td (V6 edit) Tj ET";

std::string NewTempPath(const std::string& name)
{
    static unsigned nNext = 0;
    return TempPath(std::to_string(++nNext) + "-" + name);
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

CEditSession::CEditSession(const std::string& path, const std::string& password, const std::string& cachePath,
                           const char* mode)
    : m_cachePath(cachePath.empty() ? NewTempPath("cache") : cachePath),
      m_bOwnCache(cachePath.empty()),
      m_resources(m_cachePath)
{
    m_nStatus = CTestDiskFile::Open(path.c_str(), mode, &m_pFile);
    if (m_nStatus != PDF_OK)
        return;
    m_document.reset(new CPdfDocument(&m_resources, &m_lock, 64u << 20));
    m_nStatus = m_document->Open(m_pFile, 0);
    if (m_nStatus == PDF_OK && m_document->RequiresPassword())
        m_nStatus = m_document->SetPassword(password.c_str());
    if (m_nStatus == PDF_OK)
        m_nStatus = m_document->GetUpdate(&m_pUpdate);
}

CEditSession::~CEditSession()
{
    m_document.reset();
    if (m_pFile)
        m_pFile->Release();
    if (m_bOwnCache)
        unlink(m_cachePath.c_str());
}

int CEditSession::SaveTo(const std::string& path, CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress)
{
    unlink(path.c_str());
    CTestDiskFile* pTarget = nullptr;
    int status = CTestDiskFile::Open(path.c_str(), "w+b", &pTarget);
    if (status != PDF_OK)
        return status;
    status = m_document->Save(pTarget, pCancel, pProgress);
    int nFlush = pTarget->Flush();
    pTarget->Release();
    return status != PDF_OK ? status : nFlush;
}

int EditFirstPage(CPdfDocument& document, CPdfUpdate* pUpdate)
{
    int status = document.InitPageCount();
    int nPage = 0, gPage = 0;
    if (status == PDF_OK)
        status = document.FindPage(0, &nPage, &gPage);
    CPdfIndirectObject page(&document);
    if (status == PDF_OK)
        status = document.LoadObject(nPage, gPage, &page);
    if (status != PDF_OK)
        return status;
    if (!page.GetObject() || page.GetObject()->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfDictionary* pPage = static_cast<CPdfDictionary*>(page.GetObject());
    ObjectPtr font(LoadValue("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    ObjectPtr streamDictionary(LoadValue("<< >>"));
    uint32_t nFont = 0, gFont = 0, nContent = 0, gContent = 0;
    status = pUpdate->AddObject(font.get(), &nFont, &gFont, false);
    if (status == PDF_OK)
        status = pUpdate->AddStream(static_cast<CPdfDictionary*>(streamDictionary.get()), kEditText,
                                    strlen(kEditText), &nContent, &gContent, true);
    if (status != PDF_OK)
        return status;
    ObjectPtr resources(LoadValue("<< /Font << /F1 " + std::to_string(nFont) + " 0 R >> >>"));
    // A page box of its own, so that the line is on the page whatever its size was.
    ObjectPtr box(LoadValue("[0 0 612 792]"));
    status = pPage->SetValue("Resources", resources.get());
    if (status == PDF_OK)
        status = pPage->SetValue("MediaBox", box.get());
    if (status == PDF_OK)
        status = pPage->SetValue("CropBox", box.get());
    if (status == PDF_OK)
        status = pPage->SetReference("Contents", static_cast<int>(nContent), static_cast<int>(gContent));
    if (status == PDF_OK)
        status = pUpdate->WriteObject(static_cast<uint32_t>(nPage), static_cast<uint32_t>(gPage), pPage, false);
    return status;
}

std::string FirstPageContent(const std::string& path, const std::string& password)
{
    CTestResourceManager resources;
    STestDocument d = OpenPdfPath(path, &resources);
    if (d.status != PDF_OK)
        return "";
    if (d.document->RequiresPassword() && d.document->SetPassword(password.c_str()) != PDF_OK)
        return "";
    int nPage = 0, gPage = 0;
    if (d.document->InitPageCount() != PDF_OK || d.document->FindPage(0, &nPage, &gPage) != PDF_OK)
        return "";
    CPdfIndirectObject page(d.document.get());
    int nContent = 0, gContent = 0;
    if (d.document->LoadObject(nPage, gPage, &page) != PDF_OK || !page.GetObject() ||
        page.GetObject()->GetType() != PDF_TYPE_DICTIONARY ||
        static_cast<CPdfDictionary*>(page.GetObject())->GetReference("Contents", &nContent, &gContent) != PDF_OK)
        return "";
    CAnyObjectReader content(d.document.get(), CAnyObjectReader::kKeep);
    if (d.document->LoadObject(nContent, gContent, &content) != PDF_OK)
        return "";
    return content.Data();
}

std::string QpdfVariant(const std::string& path, const std::string& options, const std::string& password)
{
    std::string out = NewTempPath("variant.pdf");
    int rc = system(("qpdf --password='" + password + "' " + options + " '" + path + "' '" + out + "' >/dev/null 2>&1")
                        .c_str());
    if (rc != 0 && WEXITSTATUS(rc) != 3) {
        unlink(out.c_str());
        return "";
    }
    return out;
}

int QpdfCheck(const std::string& path, const std::string& password, std::string* pOutput)
{
    int nExit = -1;
    std::string out = RunCommand("qpdf --password='" + password + "' --check '" + path + "' 2>&1", &nExit);
    if (pOutput)
        *pOutput = out;
    return nExit;
}

std::string PdfText(const std::string& path, const std::string& password)
{
    std::string upw = password.empty() ? "" : " -upw '" + password + "'";
    return RunCommand("pdftotext -q" + upw + " '" + path + "' - 2>/dev/null");
}

bool ToolsAvailable()
{
    return system("qpdf --version >/dev/null 2>&1") == 0 && system("pdftotext -v >/dev/null 2>&1") == 0;
}

void CSaveTestBase::SetUp()
{
    if (!ToolsAvailable() || CorpusPdfPaths().size() < 4)
        GTEST_SKIP() << "qpdf, pdftotext or corpus missing";
}

void CSaveTestBase::TearDown()
{
    for (const std::string& path : m_temp)
        unlink(path.c_str());
}

std::string CSaveTestBase::Temp(const std::string& name)
{
    return Keep(NewTempPath(name));
}

std::string CSaveTestBase::Keep(const std::string& path)
{
    m_temp.push_back(path);
    return path;
}

std::string CSaveTestBase::Variant(const std::string& path, const std::string& options, const std::string& password)
{
    std::string out = QpdfVariant(path, options, password);
    return out.empty() ? out : Keep(out);
}

std::string CSaveTestBase::Built(const std::vector<std::string>& objects, const std::string& trailer)
{
    std::string path = Temp("built.pdf");
    WriteWholeFile(path, BuildPdf(objects, trailer));
    return path;
}

int ObjectStreamPlace(const std::string& path, uint32_t nNumber, uint32_t nGeneration)
{
    CTestResourceManager resources;
    STestDocument saved = OpenPdfPath(path, &resources);
    const CPdfXRefTable::Node* pEntry =
        saved.status == PDF_OK ? saved.document->GetXRefTable().Find(nNumber, nGeneration) : nullptr;
    return pEntry ? (pEntry->value.bCompressed ? 1 : 0) : -1;
}

int RequestFullRewrite(CEditSession& session)
{
    CPdfSecurityHandler* pPlain = nullptr;
    const CPdfByteVector& id = session.Document().GetFirstId();
    int status = CPdfSecurityHandler::CreateNew(&session.Document(), &session.Resources(), id.Data(), id.Size(),
                                                CPdfSecurityHandler::kPlain, &pPlain);
    if (status == PDF_OK)
        status = session.Update()->SetOutputSecurityHandler(pPlain);
    if (pPlain)
        pPlain->Release();
    return status;
}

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
    for (const std::string& path : CorpusPdfPaths()) {
        if (path.find("password") != std::string::npos)
            continue;
        SCOPED_TRACE(path);
        CEditSession session(path);
        ASSERT_EQ(session.Status(), PDF_OK);
        std::string out = Temp("copy.pdf");
        ASSERT_EQ(session.SaveTo(out), PDF_OK);
        // A document the engine had to repair is rewritten in full instead.
        if (session.Document().IsRepaired()) {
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
            CEditSession session(source.path);
            ASSERT_EQ(session.Status(), PDF_OK);
            // A page tree the engine cannot read (a damaged source) is not the save's matter.
            int nPage = 0, gPage = 0;
            if (session.Document().InitPageCount() != PDF_OK || session.Document().FindPage(0, &nPage, &gPage) != PDF_OK) {
                ++nUnreadable;
                continue;
            }
            ASSERT_EQ(EditFirstPage(session.Document(), session.Update()), PDF_OK);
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
    std::string path = CorpusPdfPaths().at(3);
    for (const auto& v : kVariantOptions) {
        std::string source = *v[1] ? Variant(path, v[1]) : path;
        ASSERT_FALSE(source.empty());
        for (bool bFull : {false, true}) {
            SCOPED_TRACE(std::string(v[0]) + (bFull ? " full" : " incremental"));
            long nPolls = 0;
            {
                CEditSession session(source);
                ASSERT_EQ(session.Status(), PDF_OK);
                ASSERT_EQ(EditFirstPage(session.Document(), session.Update()), PDF_OK);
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
                CEditSession session(source);
                ASSERT_EQ(EditFirstPage(session.Document(), session.Update()), PDF_OK);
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
    CEditSession session(CorpusPdfPaths().at(0));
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
        CEditSession session(path);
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
    CEditSession session(path);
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
    std::string source = Variant(CorpusPdfPaths().at(3), "--object-streams=generate");
    ASSERT_FALSE(source.empty());
    for (bool bFull : {false, true}) {
        SCOPED_TRACE(bFull ? "full" : "incremental");
        CEditSession session(source);
        ASSERT_EQ(session.Status(), PDF_OK);
        uint32_t nRoot = 0, gRoot = 0;
        session.Update()->GetRoot(&nRoot, &gRoot);
        CPdfIndirectObject catalog(&session.Document());
        ASSERT_EQ(session.Document().LoadObject(static_cast<int>(nRoot), static_cast<int>(gRoot), &catalog), PDF_OK);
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
        CEditSession session(source, v[2]);
        ASSERT_EQ(session.Status(), PDF_OK);
        // qpdf renumbers: the signature is the value of the form's first field.
        uint32_t nRoot = 0, gRoot = 0;
        session.Update()->GetRoot(&nRoot, &gRoot);
        CPdfIndirectObject catalog(&session.Document()), field(&session.Document());
        ASSERT_EQ(session.Document().LoadObject(static_cast<int>(nRoot), static_cast<int>(gRoot), &catalog), PDF_OK);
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
