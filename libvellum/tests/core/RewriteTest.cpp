// Full rewrites of files that read well but hold what a writer may trip on.

#include "SaveTestSupport.h"

#include "AnyObjectReader.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "filters/PdfSecurityHandler.h"
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool QpdfPresent()
{
    return MissingTools({"qpdf"}).empty();
}

// The bytes rewritten in full (encrypted with the user password when one is given) into a new
// file, whose path is handed out; "" when the save failed (the status in *pStatus).
std::string Rewrite(const std::string& bytes, const std::string& name, int* pStatus,
                    const char* userPassword = nullptr)
{
    CTestEditSession session(bytes, name);
    int status = session.Open();
    if (status == PDF_OK)
        status = userPassword ? RequestEncryptedRewrite(session, userPassword, "owner", PDF_CRYPT_AESV2, 128)
                              : RequestFullRewrite(session);
    std::string out = TempPath(name);
    if (status == PDF_OK)
        status = session.SaveTo(out);
    *pStatus = status;
    if (status != PDF_OK) {
        unlink(out.c_str());
        return "";
    }
    return out;
}

// Object n of a file as the engine reads it: its value and, for a stream, its decoded data.
std::string ObjectText(const std::string& path, int nNumber, const std::string& password = std::string())
{
    STestDocument doc = OpenPdfPath(path);
    if (doc.status != PDF_OK)
        return "open " + std::to_string(doc.status);
    if (doc.document->RequiresPassword() && doc.document->SetPassword(password.c_str()) != PDF_OK)
        return "password";
    CAnyObjectReader object(doc.document.get(), CAnyObjectReader::kKeep);
    int status = doc.document->LoadObject(nNumber, 0, &object);
    if (status != PDF_OK)
        return "status " + std::to_string(status);
    std::string text = PdfSyntaxText(object.GetObject());
    return object.IsStream() ? text + " data " + object.Data() : text;
}

void ExpectQpdfClean(const std::string& path, const std::string& password = std::string())
{
    if (!QpdfPresent())
        return;
    std::string report;
    EXPECT_EQ(QpdfCheck(path, password, &report), 0) << report;
}

TEST(RewriteTest, LongKeysAreKept)
{
    const std::string font(150, 'F'), key(65536, 'K');
    std::string bytes = BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /" +
                                      font + " 4 0 R >> >> /" + key + " 7 >>",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    int status = 0;
    std::string out = Rewrite(bytes, "long-keys.pdf", &status);
    ASSERT_EQ(status, PDF_OK);
    STestDocument doc = OpenPdfPath(out);
    ASSERT_EQ(doc.status, PDF_OK);
    CPdfIndirectObject page(doc.document.get());
    ASSERT_EQ(doc.document->LoadObject(3, 0, &page), PDF_OK);
    CPdfDictionary* pPage = static_cast<CPdfDictionary*>(page.GetObject());
    int value = 0;
    EXPECT_EQ(pPage->GetInteger(key.c_str(), &value), PDF_OK);
    EXPECT_EQ(value, 7);
    CPdfDictionary* pResources = nullptr;
    CPdfDictionary* pFonts = nullptr;
    ASSERT_EQ(pPage->GetDictionary("Resources", &pResources), PDF_OK);
    ASSERT_EQ(pResources->GetDictionary("Font", &pFonts), PDF_OK);
    EXPECT_NE(pFonts->Find(font.c_str()), nullptr);
    EXPECT_EQ(ObjectText(out, 4), "<< /BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
    ExpectQpdfClean(out);
    unlink(out.c_str());
}

}  // namespace
