// Full rewrites of files that read well but hold what a writer may trip on.

#include "SaveTestSupport.h"

#include "AnyObjectReader.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "filters/PdfSecurityHandler.h"
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>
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
    // The status runs through open, request and save, each step being taken only if the one before
    // succeeded, so the caller gets the first failure.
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
        // A failed save may leave a partial file, which is removed here; after a success the
        // caller has to unlink the path it gets.
        unlink(out.c_str());
        return "";
    }
    return out;
}

// Object n of a file as the engine reads it: its value and, for a stream, its decoded data.
std::string ObjectText(const std::string& path, int nNumber, const std::string& password = std::string())
{
    STestDocument doc = OpenPdfPath(path);
    // Failures come back as text, not as assertions, so a caller's comparison shows the reason
    // beside the expected value.
    if (doc.status != PDF_OK)
        return "open " + std::to_string(doc.status);
    // The password is tried only if the document asks for one, so callers can pass an empty one
    // for plain files.
    if (doc.document->RequiresPassword() && doc.document->SetPassword(password.c_str()) != PDF_OK)
        return "password";
    CAnyObjectReader object(doc.document.get(), CAnyObjectReader::kKeep);
    int status = doc.document->LoadObject(nNumber, 0, &object);
    if (status != PDF_OK)
        return "status " + std::to_string(status);
    std::string text = PdfSyntaxText(object.GetObject());
    // A stream gives its dictionary, the word "data" and the decoded bytes; any other object gives
    // its syntax text alone.
    return object.IsStream() ? text + " data " + object.Data() : text;
}

void ExpectQpdfClean(const std::string& path, const std::string& password = std::string())
{
    // Without qpdf the check is skipped silently, so the engine's own checks still run on a
    // machine that lacks the tool.
    if (!QpdfPresent())
        return;
    std::string report;
    EXPECT_EQ(QpdfCheck(path, password, &report), 0) << report;
}

TEST(RewriteTest, LongKeysAreKept)
{
    // 150 bytes is beyond the 127 that PDF 1.7 lists as a limit for names, and 65536 is one more
    // than a 16-bit length can hold. A key that was cut or wrapped would no longer be found below.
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
    // The text has its keys in alphabetical order, although the source object gave /Type first.
    EXPECT_EQ(ObjectText(out, 4), "<< /BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
    ExpectQpdfClean(out);
    unlink(out.c_str());
}

std::string Deflated(const std::string& text)
{
    // compressBound() gives the worst-case size; compress() then replaces nSize with the size
    // really used, and the string is cut to that.
    uLongf nSize = compressBound(text.size());
    std::string out(nSize, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &nSize, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(nSize);
    return out;
}

std::string Hex(const std::string& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned because deflated data has bytes of 0x80 and above, which as signed chars
    // would give a negative index. 'B' (0x42) becomes "42".
    for (unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    // ">" is the end-of-data mark of ASCIIHexDecode.
    return out + ">";
}

// The decoded content qpdf finds in object n.
std::string QpdfStreamData(const std::string& path, int nNumber, const std::string& password = std::string())
{
    return RunCommand("qpdf --password='" + password + "' --show-object=" + std::to_string(nNumber) +
                      " --filtered-stream-data '" + path + "' 2>/dev/null");
}

const char kContent[] = "BT /F1 12 Tf 72 700 Td (indirect filters) Tj ET";

// A page whose content stream (object 4) has its /Filter, and /DecodeParms, in objects 5 and 6;
// objects 7 and 8 hold a filter name and parameters that those may refer to.
std::string IndirectFilterFile(const std::string& filter, const std::string& params, const std::string& data)
{
    // /Length counts the data as stored, after filtering, and /DecodeParms is left out when there
    // are no parameters.
    std::string dict = "<< /Length " + std::to_string(data.size()) + " /Filter 5 0 R" +
                       (params.empty() ? "" : " /DecodeParms 6 0 R") + " >>";
    // Object 6 is written as null when it has no parameters, because objects are numbered by
    // position: leaving it out would shift 7 and 8, which the last table row refers to.
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                     dict + "\nstream\n" + data + "\nendstream", filter, params.empty() ? "null" : params,
                     "/FlateDecode", "<< /Predictor 1 >>"});
}

// A /Filter held in an object of its own reads, so the file can be rewritten and encrypted.
TEST(RewriteTest, IndirectFiltersAreResolvedForRewritingAndEncrypting)
{
    struct {
        const char* name;
        std::string filter, params, data;
    } const table[] = {
        {"array of Flate", "[/FlateDecode]", "", Deflated(kContent)},
        {"name of Flate with parameters", "/FlateDecode", "<< /Predictor 1 >>", Deflated(kContent)},
        {"array of ASCIIHex", "[/ASCIIHexDecode]", "", Hex(kContent)},
        {"array of ASCIIHex and Flate", "[/ASCIIHexDecode /FlateDecode]", "[null null]", Hex(Deflated(kContent))},
        // The names and parameters inside the arrays held in objects too.
        {"array of references", "[7 0 R]", "[8 0 R]", Deflated(kContent)},
    };
    // The data is encoded in the reverse of the filter order: for [/ASCIIHexDecode /FlateDecode]
    // it is deflated first and then turned to hex. The last row takes two hops, from object 4 to
    // the array in 5 and from there to the name in 7.
    for (const auto& row : table) {
        // The cast gives both list elements the same type, const char*; a bare nullptr beside a
        // string literal would not compile.
        for (const char* password : {static_cast<const char*>(nullptr), "user"}) {
            SCOPED_TRACE(std::string(row.name) + (password ? ", encrypted" : ""));
            std::string bytes = IndirectFilterFile(row.filter, row.params, row.data);
            int status = 0;
            std::string out = Rewrite(bytes, "indirect-filter.pdf", &status, password);
            ASSERT_EQ(status, PDF_OK);
            // A std::string must not be built from a null pointer, so no password becomes an empty
            // one.
            std::string pw = password ? password : "";
            EXPECT_EQ(FirstPageContent(out, pw), kContent);
            ExpectQpdfClean(out, pw);
            if (QpdfPresent()) {
                // Asking for object 4 also relies on the rewrite keeping object numbers.
                EXPECT_EQ(QpdfStreamData(out, 4, pw), kContent);
            }
            unlink(out.c_str());
        }
    }
}

// A repaired file (object 7's offset is wrong) whose object 5 cannot be read: a save, unchanged
// or edited, writes it as null, says so in the trace, and keeps everything else.
TEST(RewriteTest, AnUnreadableObjectIsWrittenAsNull)
{
    struct {
        const char* name;
        std::string broken;
    } const table[] = {
        {"broken dictionary", "<< /Type /Thing /A [1 2 >>"},
        {"stream without its end", "<< /Length 5 >>\nstream\nabcde\n"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        std::string bytes = BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Broken 5 0 R /Kept 6 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                      "<< /Length " + std::to_string(strlen(kContent)) + " >>\nstream\n" + kContent +
                                          "\nendstream",
                                      row.broken, "[(kept) 6]", "(seven)"});
        // The entry of object 0 starts the table's entries, and each entry is 20 bytes long, so
        // object 7's begins 7 * 20 = 140 bytes further on. Only its 10 offset digits are replaced;
        // the length of the file and the other offsets stay as they were.
        size_t nTable = bytes.find("0000000000 65535 f \n");
        bytes.replace(nTable + 7 * 20, 10, "0000000009");
        for (bool bEdit : {false, true}) {
            SCOPED_TRACE(bEdit ? "edited" : "unchanged");
            CTestEditSession session(bytes, "unreadable.pdf");
            ASSERT_EQ(session.Open(), PDF_OK);
            // The case depends on the repair having happened, so this is checked before anything
            // is saved.
            ASSERT_TRUE(session.Document()->IsRepaired());
            if (bEdit) {
                // Object 6 is replaced, not the broken object 5, so the edited save still has to
                // deal with an unreadable object that nobody touched.
                ASSERT_EQ(session.WriteValue(6, 66), PDF_OK);
            }
            std::string out = TempPath("unreadable-saved.pdf");
            // Capturing starts after the open and the edit, because the warning looked for is the
            // one from the save.
            android_host::LogCapture capture;
            ASSERT_EQ(session.SaveTo(out), PDF_OK);
            bool bWarned = false;
            for (const std::string& text : capture.Texts("PdfTrace"))
                bWarned = bWarned || text.find("object 5 0 cannot be read") != std::string::npos;
            EXPECT_TRUE(bWarned);
            EXPECT_EQ(FirstPageContent(out), kContent);
            EXPECT_EQ(ObjectText(out, 5), "null");
            // Object 6 tells the two runs apart: the edit's dictionary in one, the original array
            // in the other.
            EXPECT_EQ(ObjectText(out, 6), bEdit ? "<< /V 66 >>" : "[ (kept) 6 ]");
            ExpectQpdfClean(out);
            unlink(out.c_str());
        }
    }
}

}  // namespace
