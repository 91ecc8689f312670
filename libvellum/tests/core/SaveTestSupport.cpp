/*
 * Gives the save tests a fixed page edit, a way to read it back, temporary files and requests for
 * full rewrites. The edit goes into the session's update and reaches a file only when the test
 * saves; the reader then opens that file as a fresh document. Rewrites are requested by setting a
 * new output security handler, which has to happen before the save. The fixture records the paths
 * it hands out and deletes them when the test ends.
 */
#include "SaveTestSupport.h"

#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "filters/PdfSecurityHandler.h"
#include "filters/PdfStandardSecurityHandler.h"
#include "AnyObjectReader.h"
#include "ObjectHelpers.h"

#include <string.h>
#include <unistd.h>

// Read-back is compared with these exact bytes. The font name F1 must match the resource that
// EditFirstPage sets, and the position 72 700 lies inside its 612 by 792 box.
const char kEditText[] = "BT /F1 12 Tf 72 700 Td (V6 edit) Tj ET";

// Replaces the first page's content, resources and boxes, stopping at the first failing step and
// returning its status. Objects added before a failure are not taken back.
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
    // Checked before the cast below, which would not notice an object of another type.
    if (!page.GetObject() || page.GetObject()->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfDictionary* pPage = static_cast<CPdfDictionary*>(page.GetObject());
    ObjectPtr font(LoadValue("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    ObjectPtr streamDictionary(LoadValue("<< >>"));
    uint32_t nFont = 0, gFont = 0, nContent = 0, gContent = 0;
    // The font and the content stream are added first because the page refers to them by the
    // numbers handed out here. With nFont 12, the resources become "<< /Font << /F1 12 0 R >> >>".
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
    // The changes above were made to the loaded dictionary; this call hands it to the update under
    // the page's own number, so references to the page still hold.
    if (status == PDF_OK)
        status = pUpdate->WriteObject(static_cast<uint32_t>(nPage), static_cast<uint32_t>(gPage), pPage, false);
    return status;
}

// Any failure gives an empty string, which can't equal kEditText, so a comparison in a test fails
// without a separate status. The password is used only if the document asks for one. /Contents
// must be a single reference, as EditFirstPage writes it; an array gives an empty string.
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

void CSaveTestBase::SetUp()
{
    SKIP_WITHOUT_TOOLS("qpdf", "pdftotext");
}

// Results of unlink are ignored, so a path recorded twice or never created does no harm.
void CSaveTestBase::TearDown()
{
    for (const std::string& path : m_temp)
        unlink(path.c_str());
}

// The path is recorded before the file exists, so the file is removed even when an assertion ends
// the test early.
std::string CSaveTestBase::Temp(const std::string& name)
{
    return Keep(TempPath(name));
}

std::string CSaveTestBase::Keep(const std::string& path)
{
    m_temp.push_back(path);
    return path;
}

// An empty path means that no variant was made; it is passed on unrecorded, and callers must test
// for it.
std::string CSaveTestBase::Variant(const std::string& path, const std::string& options, const std::string& password)
{
    std::string out = QpdfVariant(path, options, password);
    return out.empty() ? out : Keep(out);
}

// Each call asks for the same name, so a test should not count on two built documents side by
// side.
std::string CSaveTestBase::Built(const std::vector<std::string>& objects, const std::string& trailer)
{
    std::string path = Temp("built.pdf");
    WriteWholeFile(path, BuildPdf(objects, trailer));
    return path;
}

// Returns 1 for an object inside an object stream, 0 for one stored on its own, and -1 if the file
// does not open or has no such entry. Only the cross-reference table is consulted.
int ObjectStreamPlace(const std::string& path, uint32_t nNumber, uint32_t nGeneration)
{
    CTestResourceManager resources;
    STestDocument saved = OpenPdfPath(path, &resources);
    const CPdfXRefTable::Node* pEntry =
        saved.status == PDF_OK ? saved.document->GetXRefTable().Find(nNumber, nGeneration) : nullptr;
    return pEntry ? (pEntry->value.bCompressed ? 1 : 0) : -1;
}

namespace {

// Sets a new handler of the kind for saving; a standard one encrypts with the passwords and
// the method.
int SetOutputHandler(CTestEditSession& session, int nKind, const char* pUser, const char* pOwner, int nMethod,
                     int nBits)
{
    CPdfSecurityHandler* pHandler = nullptr;
    const CPdfByteVector& id = session.Document()->GetFirstId();
    int status =
        CPdfSecurityHandler::CreateNew(session.Document(), &session.Resources(), id.Data(), id.Size(), nKind, &pHandler);
    // Only a handler of the standard kind may be cast this way. For the plain kind the passwords,
    // method and bits are never read, so null and 0 will do.
    if (status == PDF_OK && nKind == CPdfSecurityHandler::kStandard)
        status = static_cast<CPdfStandardSecurityHandler*>(pHandler)->SetEncryption(pUser, pOwner, -4, true, nMethod,
                                                                                   nBits);
    if (status == PDF_OK)
        status = session.Update()->SetOutputSecurityHandler(pHandler);
    // This reference is given up on success and failure alike; pHandler is still null if creation
    // produced nothing.
    if (pHandler)
        pHandler->Release();
    return status;
}

}  // namespace

// The plain handler takes no passwords or method; setting it is what makes the next save a full
// rewrite instead of an appended section.
int RequestFullRewrite(CTestEditSession& session)
{
    return SetOutputHandler(session, CPdfSecurityHandler::kPlain, nullptr, nullptr, 0, 0);
}

int RequestEncryptedRewrite(CTestEditSession& session, const char* pUser, const char* pOwner, int nMethod, int nBits)
{
    return SetOutputHandler(session, CPdfSecurityHandler::kStandard, pUser, pOwner, nMethod, nBits);
}
