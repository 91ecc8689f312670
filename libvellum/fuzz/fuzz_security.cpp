// Random /Encrypt dictionaries and passwords through the security-handler factory and
// authentication, then every decryptor the handler hands out over the remaining bytes, and new
// encryption with the same password. Input: flags, password, "\n", dictionary, "\n", an
// indirect object any reference resolves to, "\n", data to decrypt.
#include "core/PdfByteStringList.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObjectSource.h"
#include "core/PdfResourceManager.h"
#include "filters/PdfStandardSecurityHandler.h"
#include "tests/support/LoaderHost.h"

#include "FuzzFeed.h"

#include <string.h>

#include <string>

namespace {

// Takes its own reference to the first dictionary that reaches OnObject, so the dictionary
// outlives the parser; the destructor gives it back. pDict stays null when no dictionary came.
class CDictionaryHost : public CLoaderHost {
public:
    ~CDictionaryHost()
    {
        if (pDict)
            pDict->Release();
    }
    CPdfDictionary* pDict = nullptr;

protected:
    void OnObject(CPdfObject* pObject) override
    {
        // Once pDict is set, later dictionaries are passed over. This keeps the single Retain here
        // matched by the single Release in the destructor.
        if (!pDict && pObject->GetType() == PDF_TYPE_DICTIONARY) {
            pObject->Retain();
            pDict = static_cast<CPdfDictionary*>(pObject);
        }
    }
};

// Ignores the object number and parses the same bytes afresh on each load, so a reference inside
// the object leads back to the object itself. pEncrypt is borrowed: the CDictionaryHost holds the
// reference and nothing here releases it.
class CFuzzSource : public IPdfObjectSource {
public:
    int LoadObject(int, int, CPdfIndirectObject* pTarget) override
    {
        pTarget->Clear();
        CPdfParser parser;
        parser.SetDataHandler(pTarget);
        parser.Parse(object.data(), object.size(), true);
        // Malformed object text reaches the caller as a failed load, with whatever the parser had
        // already put into the target.
        return parser.GetStatus();
    }
    CPdfDictionary* GetEncryptDictionary() override { return pEncrypt; }
    int CreateDecryptor(int, int, int, CPdfFilter**) override { return PDF_ERR_INVALID; }

    CPdfDictionary* pEncrypt = nullptr;
    std::string object;
};

// Only random bytes and password representations are served. The other requests fail with a fixed
// status, so a run depends on the input alone.
class CFuzzResources : public IPdfResourceManager {
public:
    int GetSystemFontPath(CPdfDocument*, const char*, const char*, int, int, int, FT_LibraryRec_*,
                          FT_FaceRec_**) override
    {
        return PDF_ERR_NOT_FOUND;
    }
    int OpenSystemFont(CPdfDocument*, const char*, int, int, CPdfEmbeddedFont*) override { return PDF_ERR_NOT_FOUND; }
    int LoadSystemCMap(CPdfDocument*, const char*, CPdfGenericCMap*) override { return PDF_ERR_NOT_FOUND; }
    int LoadSystemXObject(CPdfDocument*, const char*, CPdfDictionary*, CPdfIndirectObject*) override
    {
        return PDF_ERR_NOT_FOUND;
    }
    int LoadSystemCMYKProfile(void**) override { return PDF_ERR_NOT_FOUND; }
    int OpenUpdateFile(CPdfDocument*, CPdfFile**) override { return PDF_ERR_ACCESS_DENIED; }
    int GetDefaultFieldName(int, CPdfStringBuffer*) override { return PDF_ERR_NOT_FOUND; }
    int GenerateDocId(CPdfDocument*, CPdfByteVector*) override { return PDF_ERR_NOT_FOUND; }
    int GenerateRandomSequence(unsigned char* pBuffer, size_t nLength) override
    {
        // The counter runs on across calls, so successive requests get different bytes, yet each
        // input repeats exactly. A new object yields 151, 46, 197: the multiples of 151 cut to
        // eight bits.
        for (size_t i = 0; i < nLength; ++i)
            pBuffer[i] = static_cast<unsigned char>(++m_nCounter * 151);
        return PDF_OK;
    }
    int GetCharSetRepresentations(const char* password, CPdfByteStringList* pList) override
    {
        return pList->Append(reinterpret_cast<const unsigned char*>(password), static_cast<unsigned>(strlen(password)));
    }

private:
    unsigned m_nCounter = 0;
};

// The next field up to a newline.
std::string Field(const uint8_t*& data, size_t& size)
{
    // Without a newline the whole rest is the field and size becomes 0, so later calls give empty
    // strings. From "ab\ncd" the field is "ab", three bytes are used up and "cd" remains.
    const uint8_t* end = static_cast<const uint8_t*>(memchr(data, '\n', size));
    size_t n = end ? static_cast<size_t>(end - data) : size;
    std::string field(reinterpret_cast<const char*>(data), n);
    size_t used = end ? n + 1 : n;
    data += used;
    size -= used;
    return field;
}

void DecryptEverything(CPdfSecurityHandler* pHandler, const uint8_t* data, size_t size, size_t chunk)
{
    // Each decryptor is made, fed and released on its own over the same bytes, so no filter state
    // carries over to the next kind. A kind the handler refuses is skipped.
    for (int kind = 0; kind <= 3; ++kind) {
        CPdfFilter* pFilter = nullptr;
        if (pHandler->CreateDecryptor(kind, kind & 1, 7, 0, &pFilter) == PDF_OK) {
            FuzzFeed(*pFilter, data, size, chunk);
            pFilter->Release();
        }
    }
    CPdfFilter* pFilter = nullptr;
    // The filter is asked for by name here. The input's dictionary need not define that name, so a
    // refusal is no failure.
    if (pHandler->CreateCryptFilter("StdCF", PDF_CRYPT_DECRYPT, 3, 1, &pFilter) == PDF_OK) {
        FuzzFeed(*pFilter, data, size, chunk);
        pFilter->Release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool silenced = (FuzzSilenceLog(), true);
    (void)silenced;
    if (size < 1)
        return 0;
    // Bits 0 to 2 are the chunk size, 0x08 drops the owner password, 0x10 passes an empty document
    // id, 0x20 and 0x40 choose the method, and 0x80 turns on the new encryption.
    const unsigned flags = data[0];
    ++data;
    --size;
    // Passwords are zero-terminated: a zero byte ends one early.
    const std::string password = Field(data, size).substr(0, 300);
    const std::string dict = Field(data, size);
    CFuzzSource source;
    source.object = Field(data, size);

    CDictionaryHost host;
    CPdfParser parser;
    parser.SetDataHandler(&host);
    // The parse status is not looked at: a dictionary delivered before a syntax error is still
    // used, and without one the factory runs with a null pEncrypt.
    parser.Parse(dict.data(), dict.size(), true);
    source.pEncrypt = host.pDict;

    CFuzzResources resources;
    const unsigned char id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CPdfSecurityHandler* pHandler = nullptr;
    if (CPdfSecurityHandler::Create(&source, &resources, id, flags & 0x10 ? 0 : 16, &pHandler) == PDF_OK) {
        // The result is ignored on purpose of coverage: decryptors are requested after a wrong
        // password too.
        pHandler->Authenticate(password.c_str());
        pHandler->GetPermissions();
        DecryptEverything(pHandler, data, size, flags & 7);
        pHandler->Release();
    }
    if (flags & 0x80) {
        CPdfSecurityHandler* pNew = nullptr;
        if (CPdfSecurityHandler::CreateNew(&source, &resources, id, 16, CPdfSecurityHandler::kStandard, &pNew) ==
            PDF_OK) {
            auto* pStandard = static_cast<CPdfStandardSecurityHandler*>(pNew);
            // Bits 5 and 6 give 0 to 3, folded onto methods 2 to 4: flags 0xA0 give 3, 0xC0 give 4
            // with a 256-bit key, and 0xE0 wrap round to 2. Bit 6 is also passed to SetEncryption
            // by itself.
            const int method = 2 + (flags >> 5 & 3) % 3;
            if (pStandard->SetEncryption(password.c_str(), (flags & 8) ? nullptr : "owner", -4, flags & 0x40, method,
                                         method == 4 ? 256 : 128) == PDF_OK) {
                CPdfDictionary* pWritten = CPdfDictionary::Create();
                // Loading what was just written makes the next authentication work from the
                // dictionary, not only from what SetEncryption left in the handler. The decryptors
                // below run even if one of these steps fails.
                if (pWritten && pNew->Write(pWritten) == PDF_OK && pNew->Load(pWritten) == PDF_OK)
                    pNew->Authenticate(password.c_str());
                if (pWritten)
                    pWritten->Release();
                DecryptEverything(pNew, data, size, flags & 7);
            }
            pNew->Release();
        }
    }
    return 0;
}
