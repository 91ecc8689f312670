// Real encrypted files made by qpdf, an independent writer: each opened with its user, owner,
// a wrong and the empty password, and every string and stream decrypted as qpdf decrypts it.
#include "SecurityTestSupport.h"

#include "FilterHarness.h"
#include "ObjectHelpers.h"
#include "TestCorpus.h"
#include "TestResourceManager.h"
#include "core/PdfIndirectObject.h"
#include "filters/PdfStandardSecurityHandler.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// A one-page document with text strings (one empty, one non-ASCII), a content stream and an
// XML metadata stream; the cross-reference offsets are computed as it is written.
std::string SourcePdf()
{
    // Both stream texts end up behind a /Length taken from size(), so either can be edited freely.
    // The closing newline here is part of the counted data, which is why "endstream" can follow it
    // directly.
    const std::string content = "BT /F1 12 Tf 72 712 Td (The secret text of this page) Tj ET\n";
    const std::string metadata = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'>secret metadata"
                                 "</x:xmpmeta><?xpacket end='w'?>";
    // An object's number is its place in this list counted from 1, so the order and the references
    // must change together: /Contents 4 0 R is the fourth entry and /Info 6 0 R the last. /Author
    // is UTF-16 with a byte order mark and holds zero bytes, so it survives only if decrypted
    // strings are handled by length. /Keywords puts strings inside a nested array, which
    // decryption has to walk into.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(metadata.size()) + " >>\nstream\n" + metadata +
            "endstream",
        "<< /Title (A secret title) /Subject () /Author <FEFF00470072006100DF0065> /Keywords [(one) (two)] >>",
    };
    return BuildPdf(objects, "/Info 6 0 R");
}

// One way of encrypting the source file: the passwords and qpdf options to use, then the values
// the handler must report after reading the result.
struct Config {
    // Serves as both the test's name and the PDF's file name, so it must be unique and keep to
    // letters, digits and underscores, as gtest requires of parameter names.
    const char* name;
    // An empty user password means that the file opens without asking, which changes what the
    // empty attempt in the test expects.
    const char* user;
    const char* owner;
    const char* options;  // after the key length's place in qpdf's --encrypt
    int r;
    int v;
    int method;
    bool encryptMetadata;
};

// The rows cover revisions 2 to 6. R4_RC4 needs --force-V4, since 128-bit RC4 otherwise gives V 2
// and R 3 as in the row above it. R5 and R6 share V 5 and AESV3 and differ in the revision. In
// R6_NonAscii the literals are split after some escapes because a following letter such as 'e' or
// 'c' would be read as one more hexadecimal digit.
const Config kConfigs[] = {
    {"R2_40bit", "user2", "owner2", "40 --print=n --modify=n", 2, 1, PDF_CRYPT_RC4, true},
    {"R3_RC4_128", "user3", "owner3", "128 --use-aes=n --print=none --modify=none", 3, 2, PDF_CRYPT_RC4, true},
    {"R4_RC4", "user4", "owner4", "128 --use-aes=n --force-V4 --print=none", 4, 4, PDF_CRYPT_RC4, true},
    {"R4_AES128", "user4a", "owner4a", "128 --use-aes=y --print=low --extract=n", 4, 4, PDF_CRYPT_AESV2, true},
    {"R4_AES128_ClearMetadata", "u", "o", "128 --use-aes=y --cleartext-metadata", 4, 4, PDF_CRYPT_AESV2, false},
    {"R4_EmptyUser", "", "owner", "128 --use-aes=y --modify=none", 4, 4, PDF_CRYPT_AESV2, true},
    {"R5", "user5", "owner5", "256 --force-R5 --print=none", 5, 5, PDF_CRYPT_AESV3, true},
    {"R6", "user6", "owner6", "256 --print=none --modify=none", 6, 5, PDF_CRYPT_AESV3, true},
    {"R6_ClearMetadata", "u6", "o6", "256 --cleartext-metadata", 6, 5, PDF_CRYPT_AESV3, false},
    {"R6_EmptyUser", "", "owner6", "256 --extract=n", 6, 5, PDF_CRYPT_AESV3, true},
    {"R6_NonAscii", "gr\xC3\xBC\xC3\x9F" "e\xE2\x82\xAC", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9", "256", 6, 5,
     PDF_CRYPT_AESV3, true},
};

// One folder for the run's files, removed when the tests end.
struct CTempDir {
    std::string path;
    CTempDir()
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/vellum-security-XXXXXX";
        path = mkdtemp(pattern);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before a qpdf command reads it.
        std::ofstream(path + "/source.pdf", std::ios::binary) << SourcePdf();
    }
    ~CTempDir() { RunCommand("rm -rf " + ShellQuote(path)); }
};

std::string TempDir()
{
    // Made on the first call and destroyed at program exit, so the parameterized tests share one
    // folder and one source.pdf.
    static CTempDir dir;
    return dir.path;
}

// What qpdf makes of one encrypted file: its P, every container object and raw stream data.
struct Expected {
    // Stays 0 when qpdf's output has no "P = " line.
    int p = 0;
    // Keyed by object number. A stream appears twice: its dictionary here as text, its data in the
    // map below.
    std::map<int, std::string> objects;
    std::map<int, Bytes> streams;
};

// Runs qpdf once for the encryption summary and once or twice for each object number, parsing the
// printed text. The caller passes the number of the /Encrypt dictionary so that it can be left
// out: its strings are stored unencrypted, so comparing them as decrypted data would be wrong.
Expected QpdfView(const std::string& path, const std::string& password, const std::vector<int>& numbers,
                  int nEncrypt)
{
    Expected e;
    const std::string base = "qpdf --password=" + ShellQuote(password) + " ";
    std::string info = RunCommand(base + "--show-encryption " + ShellQuote(path));
    // The number starts four characters on, after "P = ", and atoi stops at the line's end; a
    // negative value keeps its sign.
    size_t p = info.find("P = ");
    if (p != std::string::npos)
        e.p = atoi(info.c_str() + p + 4);
    for (int n : numbers) {
        if (n == nEncrypt)
            continue;
        std::string text = RunCommand(base + "--show-object=" + std::to_string(n) + " " + ShellQuote(path));
        // Must match qpdf's wording exactly, including the two spaces; otherwise a stream is not
        // recognised and its data is never fetched.
        const std::string streamPrefix = "Object is stream.  Dictionary:\n";
        if (text.compare(0, streamPrefix.size(), streamPrefix) == 0) {
            // --raw-stream-data removes the encryption but leaves filters such as FlateDecode in
            // place, which is the same stage at which the handler's decryptor delivers its output.
            std::string raw = RunCommand(base + "--show-object=" + std::to_string(n) + " --raw-stream-data " +
                                         ShellQuote(path));
            e.streams[n] = Bytes(raw.begin(), raw.end());
            text = text.substr(streamPrefix.size());
        }
        // Keeps dictionaries and arrays. A top-level number such as an indirect /Length, or empty
        // output, is dropped.
        if (!text.empty() && (text[0] == '<' || text[0] == '['))
            e.objects[n] = text;
    }
    return e;
}

// Every container and stream of the file as the handler decrypts it, against qpdf's view.
void ExpectDecryptsLikeQpdf(CTestPdfFile& file, const Expected& expected)
{
    for (const auto& entry : expected.objects) {
        SCOPED_TRACE("object " + std::to_string(entry.first));
        CPdfIndirectObject object(&file);
        ASSERT_EQ(file.LoadObject(entry.first, 0, &object), PDF_OK);
        CPdfObject* pQpdf = LoadValue(entry.second);
        ASSERT_NE(pQpdf, nullptr);
        EXPECT_TRUE(SameValue(object.GetObject(), pQpdf))
            << DumpText(object.GetObject()) << "\nqpdf: " << entry.second;
        pQpdf->Release();
    }
    // With an empty map the loops would pass without comparing anything, so both kinds must be
    // present.
    ASSERT_FALSE(expected.objects.empty());
    ASSERT_FALSE(expected.streams.empty());
    for (const auto& entry : expected.streams) {
        SCOPED_TRACE("stream " + std::to_string(entry.first));
        CPdfDictionary* pDict = nullptr;
        Bytes raw;
        ASSERT_TRUE(file.RawStream(entry.first, &pDict, &raw));
        // The same data is decrypted again for each chunk size, with a new filter every time
        // because a filter carries state. Sizes 1 and 7 split the 16-byte AES blocks, 16 matches
        // them, and 100 covers six blocks and 4 bytes of the next.
        for (size_t chunk : {size_t(0), size_t(1), size_t(7), size_t(16), size_t(100)}) {
            CPdfFilter* pFilter = nullptr;
            ASSERT_EQ(file.handler->CreateStreamDecryptor(pDict, PDF_CRYPT_DECRYPT, entry.first, 0, &pFilter), PDF_OK);
            FilterResult result = RunFilter(pFilter, raw, chunk);
            pFilter->Release();
            EXPECT_EQ(result.status, PDF_OK);
            EXPECT_EQ(result.output, entry.second) << "chunk " << chunk;
        }
        pDict->Release();
    }
}

// Creates the handler from the file's /Encrypt dictionary and first /ID string, which enters the
// file key up to revision 4. It also sets file.handler, which ExpectDecryptsLikeQpdf uses, so it
// must run before that. EXPECT is used since ASSERT cannot return from a function with a result;
// callers check for null and release the handler.
CPdfStandardSecurityHandler* OpenHandler(CTestPdfFile& file, IPdfResourceManager* pResources)
{
    CPdfSecurityHandler* pHandler = nullptr;
    const std::string& id = file.FirstId();
    EXPECT_EQ(CPdfSecurityHandler::Create(&file, pResources, reinterpret_cast<const unsigned char*>(id.data()),
                                          static_cast<unsigned>(id.size()), &pHandler),
              PDF_OK);
    if (!pHandler)
        return nullptr;
    EXPECT_EQ(pHandler->GetHandlerType(), CPdfSecurityHandler::kStandard);
    file.handler = pHandler;
    return static_cast<CPdfStandardSecurityHandler*>(pHandler);
}

class QpdfMatrixTest : public ::testing::TestWithParam<Config> {};

TEST_P(QpdfMatrixTest, OpensWithEachPasswordAndDecryptsAsQpdfDoes)
{
    const Config& c = GetParam();
    const std::string path = TempDir() + "/" + c.name + ".pdf";
    int exitCode = 0;
    // The options stay unquoted so that the shell splits them into separate arguments. Object
    // streams are disabled because strings inside them are not encrypted one by one, and the test
    // wants each object's own encryption. --allow-weak-crypto lets newer qpdf releases write RC4.
    RunCommand(std::string("qpdf --allow-weak-crypto --object-streams=disable --encrypt ") + ShellQuote(c.user) +
                   " " + ShellQuote(c.owner) + " " + c.options + " -- " + ShellQuote(TempDir() + "/source.pdf") +
                   " " + ShellQuote(path) + " 2>&1",
               &exitCode);
    ASSERT_EQ(exitCode, 0);

    CTestPdfFile file;
    ASSERT_TRUE(file.Open(path, c.owner));
    ASSERT_NE(file.GetEncryptDictionary(), nullptr);
    int nEncrypt = 0, nGeneration = 0;
    ASSERT_EQ(file.Trailer()->GetReference("Encrypt", &nEncrypt, &nGeneration), PDF_OK);
    // The owner password is used so that qpdf's view does not depend on the restrictions set in
    // the row.
    const Expected expected = QpdfView(path, c.owner, file.Numbers(), nEncrypt);

    CTestResourceManager resources;
    CPdfStandardSecurityHandler* pHandler = OpenHandler(file, &resources);
    ASSERT_NE(pHandler, nullptr);
    EXPECT_EQ(pHandler->GetR(), c.r);
    EXPECT_EQ(pHandler->GetV(), c.v);
    EXPECT_EQ(pHandler->GetCryptMethod(), c.method);
    EXPECT_EQ(pHandler->GetEncryptMetadata(), c.encryptMetadata);
    EXPECT_EQ(pHandler->GetP(), expected.p);
    const uint64_t userMask = CPdfStandardSecurityHandler::MakePermissionMask(expected.p, c.r);
    // Matches both "--print=n" and "--print=none", but not "--print=low", which still allows
    // printing. The bit tested is the one that P's 0x4 turns on.
    if (strstr(c.options, "--print=n")) {
        EXPECT_EQ(userMask & 0x00800000, 0u);
    }

    struct Attempt {
        std::string password;
        int status;
        int state;
    };
    const bool bEmptyUser = !*c.user;
    // For the rows with an empty user password the second and third attempts are the same, and
    // both must open the file as user.
    const std::vector<Attempt> attempts = {
        {"wrong password", PDF_ERR_ACCESS_DENIED, CPdfStandardSecurityHandler::kNotAuthenticated},
        {"", bEmptyUser ? PDF_OK : PDF_ERR_ACCESS_DENIED,
         bEmptyUser ? CPdfStandardSecurityHandler::kUser : CPdfStandardSecurityHandler::kNotAuthenticated},
        {c.user, PDF_OK, CPdfStandardSecurityHandler::kUser},
        {c.owner, PDF_OK, CPdfStandardSecurityHandler::kOwner},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE("password '" + a.password + "'");
        ASSERT_EQ(pHandler->Load(file.GetEncryptDictionary()), PDF_OK);
        EXPECT_EQ(pHandler->Authenticate(a.password.c_str()), a.status);
        EXPECT_EQ(pHandler->GetAuthenticationState(), a.state);
        // The owner gets all 64 bits whatever P says, the user what P allows, and a refused
        // password nothing.
        const uint64_t mask = a.state == CPdfStandardSecurityHandler::kOwner  ? ~uint64_t(0)
                              : a.state == CPdfStandardSecurityHandler::kUser ? userMask
                                                                              : 0;
        EXPECT_EQ(pHandler->GetPermissions(), mask);
        if (a.state == CPdfStandardSecurityHandler::kNotAuthenticated)
            continue;
        EXPECT_EQ(pHandler->UserPasswordExists(), !bEmptyUser);
        EXPECT_EQ(pHandler->OwnerPasswordExists(), true);
        // An empty password that was accepted is reported as null, not as an empty string.
        EXPECT_STREQ(pHandler->GetPassword(), a.password.empty() ? nullptr : a.password.c_str());
        ExpectDecryptsLikeQpdf(file, expected);
    }
    pHandler->Release();
}

INSTANTIATE_TEST_SUITE_P(Qpdf, QpdfMatrixTest, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<Config>& info) { return std::string(info.param.name); });

TEST(CorpusSecurityTest, LibreOfficeFileOpensWithBothPasswords)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("qpdf");
    const std::string path = CorpusPath("005-libreoffice-writer-password/libreoffice-writer-password.pdf");
    CTestPdfFile file;
    ASSERT_TRUE(file.Open(path, "permissionpassword"));
    int nEncrypt = 0, nGeneration = 0;
    ASSERT_EQ(file.Trailer()->GetReference("Encrypt", &nEncrypt, &nGeneration), PDF_OK);
    const Expected expected = QpdfView(path, "permissionpassword", file.Numbers(), nEncrypt);
    CTestResourceManager resources;
    CPdfStandardSecurityHandler* pHandler = OpenHandler(file, &resources);
    ASSERT_NE(pHandler, nullptr);
    // Unlike the matrix test, the attempts follow each other on one loaded dictionary: a refusal
    // must not spoil the next attempt, and the owner password must raise a handler already opened
    // as user.
    EXPECT_EQ(pHandler->Authenticate(""), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(pHandler->Authenticate("openpassword"), PDF_OK);
    EXPECT_EQ(pHandler->GetAuthenticationState(), CPdfStandardSecurityHandler::kUser);
    EXPECT_EQ(pHandler->GetPermissions(), CPdfStandardSecurityHandler::MakePermissionMask(expected.p, 3));
    ExpectDecryptsLikeQpdf(file, expected);
    EXPECT_EQ(pHandler->Authenticate("permissionpassword"), PDF_OK);
    EXPECT_EQ(pHandler->GetAuthenticationState(), CPdfStandardSecurityHandler::kOwner);
    EXPECT_EQ(pHandler->GetPermissions(), ~uint64_t(0));
    ExpectDecryptsLikeQpdf(file, expected);
    pHandler->Release();
}

}  // namespace
