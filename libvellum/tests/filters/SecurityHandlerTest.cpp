/*
 * Tests the standard PDF security handler with hand-written /Encrypt dictionaries, with its own
 * output read back, and with qpdf as reader. In the round trips a writer gets its keys from
 * SetEncryption, Crypt seals data for a given object number, and Written yields the dictionary
 * that a second handler takes through Load and then Authenticate. Until Authenticate succeeds, the
 * reader hands data back unchanged. Both sides are created with the same document id, because keys
 * up to revision 4 depend on it. Handlers and dictionaries are reference counted, and the tests
 * release the ones they obtain.
 */
#include "CipherTestSupport.h"
#include "FilterHarness.h"
#include "MemoryObjectSource.h"
#include "ObjectHelpers.h"
#include "SecurityTestSupport.h"
#include "TestResourceManager.h"
#include "core/PdfIndirectObject.h"
#include "filters/PdfStandardSecurityHandler.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace {

// An array of single characters has no closing zero, so sizeof gives exactly the 16 bytes of the
// id.
const unsigned char kId[16] = {'v', 'e', 'l', 'l', 'u', 'm', ' ', 't', 'e', 's', 't', ' ', 'i', 'd', '0', '1'};

// A document stand-in with an /Encrypt dictionary and objects for references out of it.
class CEncryptSource : public IPdfObjectSource {
public:
    // The source owns the dictionary assigned to pEncrypt, so a test that sets it must not release
    // it as well.
    ~CEncryptSource()
    {
        if (pEncrypt)
            pEncrypt->Release();
    }
    // Lets references inside the dictionary, such as /CF 9 0 R, be resolved from objects added by
    // the test.
    int LoadObject(int n, int g, CPdfIndirectObject* pTarget) override { return objects.LoadObject(n, g, pTarget); }
    CPdfDictionary* GetEncryptDictionary() override { return pEncrypt; }
    // Fails on purpose: data is decrypted through the handler under test, not through the source.
    int CreateDecryptor(int, int, int, CPdfFilter**) override { return PDF_ERR_INVALID; }

    // Null stands for a document without encryption, for which Create returns a plain handler.
    CPdfDictionary* pEncrypt = nullptr;
    CMemoryObjectSource objects;
};

// A PDF hexadecimal string of n zero bytes, two digits for each: Zeros(2) gives <0000>.
std::string Zeros(int n)
{
    return "<" + std::string(2 * n, '0') + ">";
}

// The new handler has no keys yet; the caller follows with SetEncryption to write or Load to read,
// and releases it at the end.
CPdfStandardSecurityHandler* NewStandard(IPdfResourceManager* pResources, IPdfObjectSource* pSource = nullptr)
{
    CPdfSecurityHandler* pHandler = nullptr;
    EXPECT_EQ(CPdfSecurityHandler::CreateNew(pSource, pResources, kId, sizeof kId, CPdfSecurityHandler::kStandard,
                                             &pHandler),
              PDF_OK);
    return static_cast<CPdfStandardSecurityHandler*>(pHandler);
}

// One object's data through a fresh filter of the handler.
Bytes Crypt(CPdfSecurityHandler* pHandler, int kind, int direction, int number, const Bytes& data, int* pStatus)
{
    // pStatus first takes the result of making the filter and, if that worked, the result of
    // running it, so a caller sees whichever step failed. The generation is fixed at 0; the object
    // number must be the same for sealing and opening, since RC4 and AESV2 mix it into the key.
    CPdfFilter* pFilter = nullptr;
    *pStatus = pHandler->CreateDecryptor(kind, direction, number, 0, &pFilter);
    if (*pStatus != PDF_OK)
        return Bytes();
    FilterResult result = RunFilter(pFilter, data, 0);
    pFilter->Release();
    *pStatus = result.status;
    return result.output;
}

// For calls that have to succeed: a failure is recorded and the test carries on with whatever
// output there was.
Bytes Crypt(CPdfSecurityHandler* pHandler, int kind, int direction, int number, const Bytes& data)
{
    int status = 0;
    Bytes out = Crypt(pHandler, kind, direction, number, data, &status);
    EXPECT_EQ(status, PDF_OK);
    return out;
}

// PDF syntax of a written /Encrypt dictionary (strings in hexadecimal).
std::string Serialize(const CPdfObject* pObject)
{
    // Recursive over dictionaries, so a /CF inside /Encrypt is written out in place: a dictionary
    // with /P -4 alone becomes "<< /P -4 >>". The result serves both for text searches and as a
    // real object in the PDF given to qpdf.
    switch (pObject->GetType()) {
    case PDF_TYPE_NAME: {
        const char* pName = nullptr;
        static_cast<const CPdfSimpleObject*>(pObject)->GetName(&pName);
        return std::string("/") + pName;
    }
    case PDF_TYPE_STRING: {
        const char* pData = nullptr;
        unsigned n = 0;
        static_cast<const CPdfSimpleObject*>(pObject)->GetString(&pData, &n);
        // Hexadecimal with an explicit length, because entries such as /O and /U are binary and
        // may contain zero bytes or parentheses.
        return "<" + ToHex(Bytes(pData, pData + n)) + ">";
    }
    case PDF_TYPE_INTEGER: {
        int v = 0;
        static_cast<const CPdfSimpleObject*>(pObject)->GetInteger(&v);
        return std::to_string(v);
    }
    case PDF_TYPE_BOOLEAN: {
        unsigned char b = 0;
        static_cast<const CPdfSimpleObject*>(pObject)->GetBoolean(&b);
        return b ? "true" : "false";
    }
    case PDF_TYPE_DICTIONARY: {
        auto* pDict = static_cast<const CPdfDictionary*>(pObject);
        std::string out = "<<";
        // Entries come out in the dictionary's own iteration order. The search for the whole /CF
        // text in WritesTheEncryptDictionary depends on that order.
        for (auto* e = pDict->First(); e; e = CPdfDictionary::Next(e))
            out += " /" + std::string(e->key) + " " + Serialize(e->value);
        return out + " >>";
    }
    // Arrays, references and other types fail the test instead of slipping silently into the
    // output as null.
    default:
        ADD_FAILURE() << "unexpected type " << pObject->GetType();
        return "null";
    }
}

// Returns a new dictionary that the caller must release.
CPdfDictionary* Written(CPdfSecurityHandler* pHandler)
{
    CPdfDictionary* pDict = CPdfDictionary::Create();
    EXPECT_EQ(pHandler->Write(pDict), PDF_OK);
    return pDict;
}

// The method and key length are compared only when status is PDF_OK, so refused rows carry zeros
// there.
struct LoadCase {
    const char* name;
    std::string encrypt;
    int status;
    int method;
    int lengthBits;
};

TEST(SecurityHandlerTest, LoadsTheEncryptDictionary)
{
    // Revisions up to 4 use 32-byte /O and /U. The zeros are enough here because loading checks
    // the shape of the entries and no password is tried.
    const std::string ou = " /O " + Zeros(32) + " /U " + Zeros(32) + " /P -4";
    // Revision 6 has 48-byte /O and /U, a 32-byte hash followed by two 8-byte salts, and adds the
    // 32-byte wrapped keys /OE and /UE.
    const std::string r6 = " /R 6 /O " + Zeros(48) + " /U " + Zeros(48) + " /OE " + Zeros(32) + " /UE " + Zeros(32) +
                           " /P -4";
    const std::string aes = " /StmF /StdCF /StrF /StdCF /CF << /StdCF << /CFM /AESV2 >> >>";
    // The key length depends on the row's V. V 1 gives 40 bits even with /Length 128, and V 2
    // without a length also falls back to 40. Length 41 is refused as not being whole bytes, and
    // 256 because an RC4 key comes from one 16-byte digest. AESV2 means 128 bits with or without a
    // length. A crypt filter's length is accepted in either unit: 16 in object 9 is bytes and 128
    // is bits, and both give 128.
    const LoadCase cases[] = {
        {"other handler", "<< /Filter /Foo /V 1 /R 2" + ou + " >>", PDF_ERR_UNSUPPORTED_SECURITY, 0, 0},
        {"no handler", "<< /V 1 /R 2" + ou + " >>", PDF_ERR_NOT_FOUND, 0, 0},
        {"revision 7", "<< /Filter /Standard /V 1 /R 7" + ou + " >>", PDF_ERR_UNSUPPORTED_SECURITY, 0, 0},
        {"V 0", "<< /Filter /Standard /V 0 /R 2" + ou + " >>", PDF_ERR_INVALID, 0, 0},
        {"no V", "<< /Filter /Standard /R 2" + ou + " >>", PDF_ERR_INVALID, 0, 0},
        {"V 1", "<< /Filter /Standard /V 1 /R 2 /Length 128" + ou + " >>", PDF_OK, PDF_CRYPT_RC4, 40},
        {"length 41", "<< /Filter /Standard /V 2 /R 3 /Length 41" + ou + " >>", PDF_ERR_INVALID, 0, 0},
        {"no length", "<< /Filter /Standard /V 2 /R 3" + ou + " >>", PDF_OK, PDF_CRYPT_RC4, 40},
        {"RC4 past one digest", "<< /Filter /Standard /V 2 /R 3 /Length 256" + ou + " >>", PDF_ERR_INVALID, 0, 0},
        {"no O", "<< /Filter /Standard /V 2 /R 3 /U " + Zeros(32) + " /P -4 >>", PDF_ERR_NOT_FOUND, 0, 0},
        {"AESV2, length from the crypt filter", "<< /Filter /Standard /V 4 /R 4" + aes + ou + " >>", PDF_OK,
         PDF_CRYPT_AESV2, 128},
        {"V2 crypt filter without length",
         "<< /Filter /Standard /V 4 /R 4 /StmF /StdCF /CF << /StdCF << /CFM /V2 >> >>" + ou + " >>", PDF_OK,
         PDF_CRYPT_RC4, 40},
        {"crypt filter length in bits",
         "<< /Filter /Standard /V 4 /R 4 /StmF /StdCF /CF << /StdCF << /CFM /V2 /Length 128 >> >>" + ou + " >>",
         PDF_OK, PDF_CRYPT_RC4, 128},
        {"V 4 without CF", "<< /Filter /Standard /V 4 /R 4 /Length 128" + ou + " >>", PDF_ERR_INVALID, 0, 0},
        {"unknown CFM",
         "<< /Filter /Standard /V 4 /R 4 /StmF /X /StrF /X /CF << /X << /CFM /Foo >> >>" + ou + " >>",
         PDF_ERR_UNSUPPORTED, 0, 0},
        {"missing crypt filter", "<< /Filter /Standard /V 4 /R 4 /StmF /X /CF << >>" + ou + " >>", PDF_ERR_NOT_FOUND,
         0, 0},
        {"CF by reference", "<< /Filter /Standard /V 4 /R 4 /StmF /StdCF /CF 9 0 R" + ou + " >>", PDF_OK,
         PDF_CRYPT_AESV2, 128},
        {"CF reference to a number", "<< /Filter /Standard /V 4 /R 4 /StmF /StdCF /CF 10 0 R" + ou + " >>",
         PDF_ERR_INVALID, 0, 0},
        {"R6", "<< /Filter /Standard /V 5 /Length 256 /StmF /StdCF /StrF /StdCF /CF << /StdCF << /CFM /AESV3 >> >>" +
                   r6 + " /Perms " + Zeros(16) + " >>",
         PDF_OK, PDF_CRYPT_AESV3, 256},
        {"R6 /Perms of 15 bytes", "<< /Filter /Standard /V 5 /Length 256" + r6 + " /Perms " + Zeros(15) + " >>",
         PDF_ERR_INVALID, 0, 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        CEncryptSource source;
        // Targets for the two rows with an indirect /CF: object 9 holds a usable crypt filter
        // dictionary, object 10 a number where a dictionary is required.
        source.objects.Add(9, 0, "9 0 obj << /StdCF << /CFM /AESV2 /Length 16 >> >> endobj");
        source.objects.Add(10, 0, "10 0 obj 12 endobj");
        CPdfObject* pEncrypt = LoadValue(c.encrypt);
        ASSERT_NE(pEncrypt, nullptr);
        // Ownership passes to the source, whose destructor releases the dictionary at the end of
        // the round, after the handler is gone.
        source.pEncrypt = static_cast<CPdfDictionary*>(pEncrypt);
        CTestResourceManager resources;
        CPdfSecurityHandler* pHandler = nullptr;
        EXPECT_EQ(CPdfSecurityHandler::Create(&source, &resources, kId, sizeof kId, &pHandler), c.status);
        if (c.status != PDF_OK) {
            // A refused dictionary leaves the pointer null, so there is nothing to release.
            EXPECT_EQ(pHandler, nullptr);
            continue;
        }
        ASSERT_NE(pHandler, nullptr);
        EXPECT_TRUE(pHandler->IsEncrypted());
        EXPECT_EQ(pHandler->GetCryptMethod(), c.method);
        EXPECT_EQ(pHandler->GetKeyLength(), c.lengthBits);
        // Loading alone grants nothing; permissions come with a successful Authenticate.
        EXPECT_EQ(pHandler->GetPermissions(), 0u);
        pHandler->Release();
    }
}

TEST(SecurityHandlerTest, PlainHandlerAndUnsignedP)
{
    CEncryptSource source;
    CTestResourceManager resources;
    CPdfSecurityHandler* pHandler = nullptr;
    // The source has no dictionary yet, so no id is needed. The plain handler allows everything,
    // passes data through and rejects Authenticate, as there is no password to check.
    ASSERT_EQ(CPdfSecurityHandler::Create(&source, &resources, nullptr, 0, &pHandler), PDF_OK);
    EXPECT_FALSE(pHandler->IsEncrypted());
    EXPECT_EQ(pHandler->GetPermissions(), ~uint64_t(0));
    EXPECT_EQ(pHandler->Authenticate(""), PDF_ERR_INVALID);
    int status = 0;
    EXPECT_EQ(Crypt(pHandler, PDF_DATA_STRING, PDF_CRYPT_DECRYPT, 1, ToBytes("as is")), ToBytes("as is"));
    Crypt(pHandler, 3, PDF_CRYPT_DECRYPT, 1, Bytes(), &status);
    pHandler->Release();
    CPdfSecurityHandler* pOther = nullptr;
    EXPECT_EQ(CPdfSecurityHandler::CreateNew(&source, &resources, nullptr, 0, 3, &pOther), PDF_ERR_NOT_IMPLEMENTED);

    // /P as an unsigned 32-bit number: the same bits as -3904.
    source.pEncrypt = static_cast<CPdfDictionary*>(LoadValue(
        "<< /Filter /Standard /V 2 /R 3 /Length 128 /O " + Zeros(32) + " /U " + Zeros(32) + " /P 4294963392 >>"));
    ASSERT_EQ(CPdfSecurityHandler::Create(&source, &resources, kId, sizeof kId, &pHandler), PDF_OK);
    // 4294963392 - 4294967296 = -3904, so the number is too large for a signed 32-bit integer and
    // has to be reinterpreted by its bits instead of being refused or clamped.
    EXPECT_EQ(static_cast<CPdfStandardSecurityHandler*>(pHandler)->GetP(), -3904);
    pHandler->Release();
}

TEST(SecurityHandlerTest, PermissionMasks)
{
    // Each check turns a P value and a revision into the handler's own permission bits. One P bit
    // can set several mask bits, and the same P bit can mean more or less depending on the
    // revision.
    typedef CPdfStandardSecurityHandler H;
    EXPECT_EQ(H::MakePermissionMask(0x4, 4), 0x00800000u);
    // At revision 2 the print bit also brings 0x01000000, which at revision 4 has to come from one
    // of the higher bits, as the 0xF00 check below shows.
    EXPECT_EQ(H::MakePermissionMask(0x4, 2), 0x01800000u);
    // 0x28 is 0x8 and 0x20 together and gives 0x70000A0B in total. That is 0x60000200 more than
    // 0x20 alone gives in the next check.
    EXPECT_EQ(H::MakePermissionMask(0x28, 3), 0x20000001u | 0x50000A0Bu);
    EXPECT_EQ(H::MakePermissionMask(0x20, 3), 0x1000080Bu);
    // Bits 9 to 12 mean nothing to revision 2.
    EXPECT_EQ(H::MakePermissionMask(0xF00, 2), 0u);
    // The four contributions overlap in their lowest bit and combine to 0x1D000801. The same P
    // gives nothing at revision 2.
    EXPECT_EQ(H::MakePermissionMask(0xF00, 4), 0x10000801u | 0x04000000u | 0x08000001u | 0x01000000u);
    // P of -1 has every bit set, and widening it must not spill into the upper half. That also
    // keeps a user with full rights distinct from the owner, whose mask is all 64 bits.
    EXPECT_EQ(H::MakePermissionMask(-1, 4) >> 32, 0u);
}

TEST(SecurityHandlerTest, NewEncryptionMethodsAndLengths)
{
    // RC4 takes whole bytes from the 40 bits accepted here up to 128, so 44 and 136 are refused.
    // Each AES method has one length, 128 for AESV2 and 256 for AESV3, and 9 is no known method.
    const struct {
        int method;
        int bits;
        int status;
    } cases[] = {
        {PDF_CRYPT_NONE, 128, PDF_ERR_WRONG_TYPE}, {PDF_CRYPT_RC4, 44, PDF_ERR_WRONG_TYPE},
        {PDF_CRYPT_RC4, 40, PDF_OK},               {PDF_CRYPT_RC4, 136, PDF_ERR_WRONG_TYPE},
        {PDF_CRYPT_AESV2, 256, PDF_ERR_WRONG_TYPE}, {PDF_CRYPT_AESV2, 128, PDF_OK},
        {PDF_CRYPT_AESV3, 128, PDF_ERR_WRONG_TYPE}, {PDF_CRYPT_AESV3, 256, PDF_OK},
        {9, 128, PDF_ERR_WRONG_TYPE},
    };
    CTestResourceManager resources;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + "/" + std::to_string(c.bits));
        // A new handler for each row, so a refused call cannot look successful because of keys
        // from the row before.
        CPdfStandardSecurityHandler* pHandler = NewStandard(&resources);
        EXPECT_EQ(pHandler->SetEncryption("u", "o", -4, true, c.method, c.bits), c.status);
        // Whoever sets the encryption counts as owner and gets full permissions; after a refusal
        // the handler grants none.
        EXPECT_EQ(pHandler->GetPermissions(), c.status == PDF_OK ? ~uint64_t(0) : 0u);
        // A refused method writes no dictionary that would claim encryption.
        CPdfDictionary* pDict = Written(pHandler);
        // Write itself succeeds in both cases, so the missing /CF is what shows the refusal. Even
        // 40-bit RC4 is written with a crypt filter.
        EXPECT_EQ(pDict->Find("CF") != nullptr, c.status == PDF_OK);
        pDict->Release();
        pHandler->Release();
    }
}

TEST(SecurityHandlerTest, WritesTheEncryptDictionary)
{
    CTestResourceManager resources;
    CPdfStandardSecurityHandler* pHandler = NewStandard(&resources);
    ASSERT_EQ(pHandler->SetEncryption("u", "o", -4, true, PDF_CRYPT_RC4, 128), PDF_OK);
    CPdfDictionary* pDict = Written(pHandler);
    const std::string text = Serialize(pDict);
    // The two lengths use different units: /Length 16 in the crypt filter is bytes, while /Length
    // 128 in the outer dictionary, checked below, is bits.
    EXPECT_NE(text.find("/CF << /StdCF << /AuthEvent /DocOpen /CFM /V2 /Length 16 /Type /CryptFilter >> >>"),
              std::string::npos)
        << text;
    for (const char* entry : {"/Filter /Standard", "/Length 128", "/P -4", "/R 4", "/StmF /StdCF", "/StrF /StdCF",
                              "/V 4"})
        EXPECT_NE(text.find(entry), std::string::npos) << entry << " in " << text;
    EXPECT_EQ(text.find("/EFF"), std::string::npos);
    // True is the default for /EncryptMetadata, so the entry is written only when it is false, as
    // the next dictionary shows.
    EXPECT_EQ(text.find("/EncryptMetadata"), std::string::npos);
    const char* pData = nullptr;
    unsigned n = 0;
    EXPECT_EQ(pDict->GetString("O", &pData, &n), PDF_OK);
    EXPECT_EQ(n, 32u);
    pDict->Release();

    // The same handler is set up again with another method, so entries of the earlier revision
    // must give way to the new ones.
    ASSERT_EQ(pHandler->SetEncryption("u", "o", -4, false, PDF_CRYPT_AESV3, 256), PDF_OK);
    pDict = Written(pHandler);
    const std::string r6 = Serialize(pDict);
    for (const char* entry : {"/V 5", "/R 6", "/CFM /AESV3 /Length 32", "/EncryptMetadata false", "/OE <", "/UE <",
                              "/Perms <"})
        EXPECT_NE(r6.find(entry), std::string::npos) << entry << " in " << r6;
    EXPECT_EQ(pDict->GetString("U", &pData, &n), PDF_OK);
    // Grows from 32 bytes to 48 because revision 6 stores its salts behind the hash.
    EXPECT_EQ(n, 48u);
    pDict->Release();

    ASSERT_EQ(pHandler->SetEncryption("u", "o", -4, true, PDF_CRYPT_RC4, 40), PDF_OK);
    pDict = Written(pHandler);
    // 40 bits / 8 = 5 bytes.
    EXPECT_NE(Serialize(pDict).find("/CFM /V2 /Length 5"), std::string::npos);
    pDict->Release();

    // Without an owner password the user password stands for both.
    ASSERT_EQ(pHandler->SetEncryption("only", nullptr, -4, true, PDF_CRYPT_AESV2, 128), PDF_OK);
    EXPECT_FALSE(pHandler->OwnerPasswordExists());
    EXPECT_TRUE(pHandler->UserPasswordExists());
    EXPECT_STREQ(pHandler->GetPassword(), "only");
    // A null user password with an empty owner password leaves nothing to protect the file with,
    // so it is refused.
    EXPECT_EQ(pHandler->SetEncryption(nullptr, "", -4, true, PDF_CRYPT_AESV2, 128), PDF_ERR_INVALID);
    pHandler->Release();
}

// One method and key length for the write and read cycle. The metadata flag is varied too because
// at revision 4 a false value goes into the file key, so a reader that ignored it would compute a
// different key.
struct RoundTrip {
    int method;
    int bits;
    bool encryptMetadata;
};

class NewEncryptionTest : public ::testing::TestWithParam<RoundTrip> {};

// What the writer encrypts, a reader of the dictionary it wrote decrypts, with either password.
TEST_P(NewEncryptionTest, ReaderOfTheWrittenDictionaryDecrypts)
{
    const RoundTrip& c = GetParam();
    CTestResourceManager resources;
    CPdfStandardSecurityHandler* pWriter = NewStandard(&resources);
    ASSERT_EQ(pWriter->SetEncryption("the user", "the owner", -3904, c.encryptMetadata, c.method, c.bits), PDF_OK);
    const Bytes plain = ToBytes("A string that is kept secret, longer than one AES block.");
    // Strings and streams are sealed for objects 5 and 6, and the reader must ask with the same
    // numbers to get the same keys.
    const Bytes sealed = Crypt(pWriter, PDF_DATA_STRING, PDF_CRYPT_ENCRYPT, 5, plain);
    // 5000 = 312 * 16 + 8, so the last AES block is a partial one and the padding has to be added
    // and removed correctly.
    const Bytes stream = Crypt(pWriter, PDF_DATA_STREAM, PDF_CRYPT_ENCRYPT, 6, Bytes(5000, 'x'));
    EXPECT_NE(sealed, plain);
    CPdfDictionary* pDict = Written(pWriter);

    // The reader shares nothing with the writer but the dictionary and the id, so the keys must be
    // recoverable from these and a password.
    CPdfStandardSecurityHandler* pReader = NewStandard(&resources);
    ASSERT_EQ(pReader->Load(pDict), PDF_OK);
    EXPECT_EQ(pReader->GetEncryptMetadata(), c.encryptMetadata);
    EXPECT_EQ(pReader->Authenticate("wrong"), PDF_ERR_ACCESS_DENIED);
    // Before a password is accepted the filter is still created and reports PDF_OK, but it returns
    // the sealed bytes as they are.
    EXPECT_EQ(Crypt(pReader, PDF_DATA_STRING, PDF_CRYPT_DECRYPT, 5, sealed), sealed);
    for (const char* password : {"the user", "the owner"}) {
        ASSERT_EQ(pReader->Authenticate(password), PDF_OK);
        EXPECT_EQ(Crypt(pReader, PDF_DATA_STRING, PDF_CRYPT_DECRYPT, 5, sealed), plain);
        EXPECT_EQ(Crypt(pReader, PDF_DATA_STREAM, PDF_CRYPT_DECRYPT, 6, stream), Bytes(5000, 'x'));
    }
    // The owner password came last in the loop and replaces the user state.
    EXPECT_EQ(pReader->GetAuthenticationState(), CPdfStandardSecurityHandler::kOwner);
    pDict->Release();
    pReader->Release();
    pWriter->Release();
}

INSTANTIATE_TEST_SUITE_P(Methods, NewEncryptionTest,
                         ::testing::Values(RoundTrip{PDF_CRYPT_RC4, 40, true}, RoundTrip{PDF_CRYPT_RC4, 128, false},
                                           RoundTrip{PDF_CRYPT_AESV2, 128, true},
                                           RoundTrip{PDF_CRYPT_AESV2, 128, false},
                                           RoundTrip{PDF_CRYPT_AESV3, 256, true},
                                           RoundTrip{PDF_CRYPT_AESV3, 256, false}));

// A file encrypted by the handler, read by qpdf with either password.
TEST(SecurityHandlerTest, QpdfReadsWhatTheHandlerEncrypts)
{
    const struct {
        int method;
        int bits;
    } methods[] = {{PDF_CRYPT_RC4, 128}, {PDF_CRYPT_AESV2, 128}, {PDF_CRYPT_AESV3, 256}};
    const std::string content = "BT /F1 12 Tf 72 712 Td (Text only the password shows) Tj ET\n";
    for (const auto& m : methods) {
        SCOPED_TRACE(m.method);
        CTestResourceManager resources;
        CPdfStandardSecurityHandler* pHandler = NewStandard(&resources);
        ASSERT_EQ(pHandler->SetEncryption("reader", "writer", -4, true, m.method, m.bits), PDF_OK);
        // The numbers passed here must match the places in the object list below: the title
        // belongs to object 5 and the page content to object 4. With other numbers qpdf would
        // derive different keys for RC4 and AESV2.
        const Bytes title = Crypt(pHandler, PDF_DATA_STRING, PDF_CRYPT_ENCRYPT, 5, ToBytes("Our secret title"));
        const Bytes data = Crypt(pHandler, PDF_DATA_STREAM, PDF_CRYPT_ENCRYPT, 4, ToBytes(content));
        CPdfDictionary* pEncrypt = Written(pHandler);
        // The stream's /Length is that of the sealed data, which for AES is longer than the text
        // by the initialization vector and the padding. The /Encrypt dictionary goes in as object
        // 6 with its strings unsealed, since a reader needs them before it has a key.
        const std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
            "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data.begin(), data.end()) +
                "\nendstream",
            "<< /Title <" + ToHex(title) + "> >>",
            Serialize(pEncrypt),
        };
        pEncrypt->Release();
        pHandler->Release();
        const std::string id = "<" + ToHex(Bytes(kId, kId + sizeof kId)) + ">";
        // The first /ID string must be the id the handler was created with, because qpdf feeds it
        // into the key up to revision 4.
        const std::string pdf = BuildPdf(objects, "/Info 5 0 R /Encrypt 6 0 R /ID [" + id + id + "]");
        // mkstemp fills in the name in place, so the array must be writable and is created again
        // for each method.
        char path[] = "/tmp/vellum-written-XXXXXX";
        int fd = mkstemp(path);
        ASSERT_EQ(write(fd, pdf.data(), pdf.size()), (ssize_t)pdf.size());
        close(fd);
        for (const char* password : {"reader", "writer"}) {
            int exitCode = 0;
            const std::string base = std::string("qpdf --password=") + password + " ";
            EXPECT_NE(RunCommand(base + "--show-object=5 " + path + " 2>&1", &exitCode).find("(Our secret title)"),
                      std::string::npos);
            EXPECT_EQ(exitCode, 0);
            // Standard error is not merged in here, unlike in the title check, because the output
            // must equal the content byte for byte.
            EXPECT_EQ(RunCommand(base + "--show-object=4 --raw-stream-data " + path, &exitCode), content);
            EXPECT_EQ(exitCode, 0);
        }
        int exitCode = 0;
        // A nonzero exit for a wrong password shows that the file really is locked, which the
        // successful reads above cannot prove.
        RunCommand(std::string("qpdf --password=nope --check ") + path + " 2>&1", &exitCode);
        EXPECT_NE(exitCode, 0);
        unlink(path);
    }
}

TEST(SecurityHandlerTest, StreamDecryptorByStreamType)
{
    CTestResourceManager resources;
    CPdfStandardSecurityHandler* pWriter = NewStandard(&resources);
    ASSERT_EQ(pWriter->SetEncryption("u", "o", -4, true, PDF_CRYPT_AESV2, 128), PDF_OK);
    const Bytes plain = ToBytes("stream data of some length");
    const Bytes sealed = Crypt(pWriter, PDF_DATA_STREAM, PDF_CRYPT_ENCRYPT, 8, plain);
    CPdfDictionary* pDict = Written(pWriter);
    // Embedded files left in the clear while streams are encrypted.
    pDict->SetName("EFF", "Identity");
    CPdfStandardSecurityHandler* pReader = NewStandard(&resources);
    ASSERT_EQ(pReader->Load(pDict), PDF_OK);
    ASSERT_EQ(pReader->Authenticate("u"), PDF_OK);
    // The same sealed bytes are offered under different stream dictionaries, and the dictionary
    // alone decides whether they are decrypted. Cross-reference streams are never encrypted,
    // embedded files follow /EFF, and a /Crypt filter without parameters means Identity. Metadata
    // is decrypted because the writer was told to encrypt it.
    const struct {
        const char* dict;
        bool decrypted;
    } cases[] = {
        {"<< /Length 42 >>", true},
        {"<< /Type /Metadata /Subtype /XML >>", true},
        {"<< /Type /XRef /W [1 2 1] >>", false},
        {"<< /Type /EmbeddedFile >>", false},
        {"<< /Filter [/Crypt /FlateDecode] >>", false},
        {"<< /Filter /FlateDecode >>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dict);
        CPdfObject* pStream = LoadValue(c.dict);
        ASSERT_NE(pStream, nullptr);
        CPdfFilter* pFilter = nullptr;
        ASSERT_EQ(pReader->CreateStreamDecryptor(static_cast<CPdfDictionary*>(pStream), PDF_CRYPT_DECRYPT, 8, 0,
                                                 &pFilter),
                  PDF_OK);
        // Chunks of 5 bytes never line up with the 16-byte blocks until 80 bytes, so the decryptor
        // has to hold partial blocks between calls.
        FilterResult result = RunFilter(pFilter, sealed, 5);
        pFilter->Release();
        // Where no decryption applies, a filter is still created and must pass the bytes through
        // unchanged.
        EXPECT_EQ(result.output, c.decrypted ? plain : sealed);
        pStream->Release();
    }
    pDict->Release();
    pReader->Release();
    pWriter->Release();
}

TEST(SecurityHandlerTest, PermsMismatchLeavesTheHandlerUnauthenticated)
{
    CTestResourceManager resources;
    CPdfStandardSecurityHandler* pWriter = NewStandard(&resources);
    ASSERT_EQ(pWriter->SetEncryption("u", "o", -4, true, PDF_CRYPT_AESV3, 256), PDF_OK);
    const Bytes sealed = Crypt(pWriter, PDF_DATA_STRING, PDF_CRYPT_ENCRYPT, 3, ToBytes("secret"));
    // Revision 6 keeps an encrypted copy of P and of the metadata flag in /Perms. Changing either
    // plain entry makes the two disagree. For P, going from -4 to -8 clears the bit 0x4.
    for (const char* change : {"P", "EncryptMetadata"}) {
        SCOPED_TRACE(change);
        CPdfDictionary* pDict = Written(pWriter);
        if (strcmp(change, "P") == 0)
            pDict->SetInteger("P", -8);
        else
            pDict->SetBoolean("EncryptMetadata", false);
        CPdfStandardSecurityHandler* pReader = NewStandard(&resources);
        // Loading succeeds because /Perms cannot be read until a password has yielded the file
        // key.
        ASSERT_EQ(pReader->Load(pDict), PDF_OK);
        for (const char* password : {"u", "o"}) {
            // The password is right but the dictionary contradicts itself, so the result is a
            // format error and not PDF_ERR_ACCESS_DENIED. No trace of the attempt may remain: no
            // state, permissions, password or usable key.
            EXPECT_EQ(pReader->Authenticate(password), PDF_ERR_FORMAT);
            EXPECT_EQ(pReader->GetAuthenticationState(), CPdfStandardSecurityHandler::kNotAuthenticated);
            EXPECT_EQ(pReader->GetPermissions(), 0u);
            EXPECT_EQ(pReader->GetPassword(), nullptr);
            EXPECT_EQ(Crypt(pReader, PDF_DATA_STRING, PDF_CRYPT_DECRYPT, 3, sealed), sealed);
        }
        pDict->Release();
        pReader->Release();
    }
    // Entries too short for revision 6 are a format error, not a wrong password.
    CPdfDictionary* pDict = Written(pWriter);
    // 5 bytes where 32 are needed. Load lets it pass and Authenticate reports it, whereas a /Perms
    // of the wrong size is already refused by Load.
    pDict->SetString("UE", "short", 5);
    CPdfStandardSecurityHandler* pReader = NewStandard(&resources);
    ASSERT_EQ(pReader->Load(pDict), PDF_OK);
    EXPECT_EQ(pReader->Authenticate("u"), PDF_ERR_FORMAT);
    pDict->Release();
    pReader->Release();
    pWriter->Release();
}

TEST(SecurityHandlerTest, LongPasswordsAreUsedAsTheirFirst127Bytes)
{
    CTestResourceManager resources;
    const std::string password(200, 'k');
    CPdfStandardSecurityHandler* pWriter = NewStandard(&resources);
    ASSERT_EQ(pWriter->SetEncryption(password.c_str(), "o", -4, true, PDF_CRYPT_AESV3, 256), PDF_OK);
    CPdfDictionary* pDict = Written(pWriter);
    CPdfStandardSecurityHandler* pReader = NewStandard(&resources);
    ASSERT_EQ(pReader->Load(pDict), PDF_OK);
    // 127 bytes of the 200 are enough and 126 are not, which fixes the limit exactly. The last
    // attempt has 204 bytes but the same first 127, so it is accepted too.
    EXPECT_EQ(pReader->Authenticate(password.substr(0, 127).c_str()), PDF_OK);
    EXPECT_EQ(pReader->Authenticate(password.substr(0, 126).c_str()), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(pReader->Authenticate((password + "more").c_str()), PDF_OK);
    pDict->Release();
    pReader->Release();
    pWriter->Release();
}

TEST(SecurityHandlerTest, SaslPrep)
{
    // Pure ASCII passes through even with a control character, but the same bell after a non-ASCII
    // character is refused. In the not UTF-8 row, C3 announces a second byte that '(' cannot be.
    // The last row starts with an Arabic letter, and such a string must also end with a
    // right-to-left character, which the digit 1 is not. Some literals are split so that the next
    // character is not taken into the hexadecimal escape.
    const struct {
        std::string in;
        int status;
        std::string out;
    } cases[] = {
        {"", PDF_OK, ""},
        {"plain ASCII", PDF_OK, "plain ASCII"},
        {"\x07" "bell", PDF_OK, "\x07" "bell"},  // ASCII is never mapped
        {std::string(200, 'a'), PDF_OK, std::string(127, 'a')},
        {"I\xC2\xADX", PDF_OK, "IX"},                  // soft hyphen maps to nothing
        {"\xC2\xAA", PDF_OK, "a"},                     // NFKC
        {"\xE2\x85\xA8", PDF_OK, "IX"},                // roman numeral nine
        {"a\xC2\xA0" "b", PDF_OK, "a b"},              // non-ASCII space
        {"\xC3\xA9\x07", PDF_ERR_INVALID, ""},         // prohibited control character
        {"\xC3(", PDF_ERR_INVALID, ""},                // not UTF-8
        {"\xD8\xA7" "1", PDF_ERR_INVALID, ""},         // RandALCat then L... bidi rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToHex(Bytes(c.in.begin(), c.in.end())));
        // Room for the 127 bytes a password can have and a closing zero.
        char out[128];
        // Starts at a value no row expects, so a call that forgot to set the length would be
        // noticed even for the empty password.
        unsigned n = 99;
        EXPECT_EQ(PdfSaslPrep(c.in.c_str(), out, &n), c.status);
        if (c.status == PDF_OK) {
            EXPECT_EQ(std::string(out, n), c.out);
            EXPECT_EQ(out[n], 0);
        }
    }
    // 100 two-byte characters are cut after the last whole one within 127 bytes.
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += "\xC3\xA9";
    char out[128];
    unsigned n = 0;
    ASSERT_EQ(PdfSaslPrep(accents.c_str(), out, &n), PDF_OK);
    // 63 * 2 = 126 bytes fit, and a 64th character would need byte 128. Cutting at 127 would leave
    // half a character behind.
    EXPECT_EQ(std::string(out, n), accents.substr(0, 126));
}

// The trace of whole authentication runs never shows a password or a key.
TEST(SecurityHandlerTest, TraceShowsNoPasswordOrKey)
{
    // Both passwords, and the wrong one used below, begin with "Hunter2", so one search covers
    // them all.
    const char* const user = "Hunter2-user-secret";
    const char* const owner = "Hunter2-owner-secret";
    const unsigned long long seed = 77;
    // The revision 6 file key is the first 32 random bytes.
    std::mt19937_64 random(seed);
    Bytes key(32);
    // Repeats the draw expected of the test's random source, the top byte of each 64-bit number,
    // to predict the key without asking the handler for it.
    for (unsigned char& b : key)
        b = (unsigned char)(random() >> 56);
    std::string upper = ToHex(key);
    for (char& ch : upper)
        ch = (char)toupper(ch);

    // Created before the first handler, so the records include the key setup as well as the
    // password attempts.
    android_host::LogCapture log;
    for (int method : {PDF_CRYPT_AESV2, PDF_CRYPT_AESV3}) {
        // Created anew for each method, so the random numbers start again from the seed and the
        // predicted key fits the AESV3 run.
        CTestResourceManager resources(std::string(), seed);
        CPdfStandardSecurityHandler* pWriter = NewStandard(&resources);
        ASSERT_EQ(pWriter->SetEncryption(user, owner, -4, true, method, method == PDF_CRYPT_AESV3 ? 256 : 128),
                  PDF_OK);
        CPdfDictionary* pDict = Written(pWriter);
        CPdfStandardSecurityHandler* pReader = NewStandard(&resources);
        ASSERT_EQ(pReader->Load(pDict), PDF_OK);
        EXPECT_EQ(pReader->Authenticate("Hunter2-wrong"), PDF_ERR_ACCESS_DENIED);
        EXPECT_EQ(pReader->Authenticate(user), PDF_OK);
        EXPECT_EQ(pReader->Authenticate(owner), PDF_OK);
        pDict->SetInteger("P", -8);
        ASSERT_EQ(pReader->Load(pDict), PDF_OK);
        // The result is left unchecked because it differs by revision: the changed P alters the
        // key at revision 4 but fails the /Perms check at revision 6. The counts at the end cover
        // both.
        pReader->Authenticate(user);
        pDict->Release();
        pReader->Release();
        pWriter->Release();
    }
    const std::string raw(key.begin(), key.end());
    int accepted = 0, refused = 0, perms = 0;
    for (const auto& record : log.Records()) {
        // The key is looked for as lower and upper case hexadecimal and as raw bytes, where the
        // first 8 are enough to recognise it.
        for (const std::string& secret : {std::string("Hunter2"), ToHex(key), upper, raw.substr(0, 8)})
            EXPECT_EQ(record.text.find(secret), std::string::npos) << record.text;
        accepted += record.text.find("accepted") != std::string::npos;
        refused += record.text.find("refused") != std::string::npos;
        perms += record.text.find("/Perms") != std::string::npos;
    }
    // A changed /P makes the revision 4 password wrong, and fails the revision 6 /Perms check.
    EXPECT_EQ(accepted, 4);
    // Two wrong passwords, one for each method, and the revision 4 attempt after P was changed
    // make 3. The 4 accepted ones are user and owner for both methods.
    EXPECT_EQ(refused, 3);
    // Comes from the AESV3 run alone, so the log tells a damaged dictionary apart from a wrong
    // password.
    EXPECT_EQ(perms, 1);
}

}  // namespace
