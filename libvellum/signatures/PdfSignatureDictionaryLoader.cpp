/*
 * Builds objects from parsed dictionaries and arrays and settles, string by string, whether the
 * bytes go through decryption or stay as stored. The choice rests on the key pending when the
 * string arrives and on two flags fixed at construction. CreateNested works out the flags for each
 * nested loader, so the decision travels down one level at a time.
 */
#include "signatures/PdfSignatureDictionaryLoader.h"

#include <new>
#include <string.h>

// CPdfSignatureDictionaryLoader

CPdfSignatureDictionaryLoader::CPdfSignatureDictionaryLoader(bool bSignature, bool bReference)
    : CPdfDictionaryLoader(false), m_bSignature(bSignature), m_bReference(bReference)
{
}

CPdfSignatureDictionaryLoader::CPdfSignatureDictionaryLoader(IPdfObjectSource* pDocument, int nNumber,
                                                             int nGeneration, bool bNoDecryption,
                                                             bool bSignature, bool bReference)
    : CPdfDictionaryLoader(pDocument, nNumber, nGeneration, bNoDecryption),
      m_bSignature(bSignature),
      m_bReference(bReference)
{
}

// A nested loader does not inherit this loader's flags; the pending key alone sets them. With "V"
// pending, a dictionary gets (true, false), and a "Reference" array inside it gets (false, true).
CPdfObjectLoader* CPdfSignatureDictionaryLoader::CreateNested(bool bArray)
{
    const CSource& source = GetSource();
    const char* key = GetPendingKey();
    if (bArray)
        return new (std::nothrow) CPdfSignatureArrayLoader(source.pDocument, source.nNumber, source.nGeneration,
                                                           source.bNoDecryption, false,
                                                           strcmp(key, "Reference") == 0);
    // A field's /V and the usage-rights entry hold signature dictionaries.
    bool bSignature = strcmp(key, "V") == 0 || strcmp(key, "UR3") == 0;
    return new (std::nothrow) CPdfSignatureDictionaryLoader(source.pDocument, source.nNumber, source.nGeneration,
                                                            source.bNoDecryption, bSignature, false);
}

CPdfObject* CPdfSignatureDictionaryLoader::CreateString(CPdfParser* pParser, const char* pData, unsigned nLength)
{
    const char* key = GetPendingKey();
    // Flag and key must both match: /Contents in a dictionary loaded without the signature flag is
    // handled like any other string.
    bool bStored = (m_bSignature && strcmp(key, "Contents") == 0) || (m_bReference && strcmp(key, "DigestValue") == 0);
    if (!bStored)
        return MakeString(GetSource(), pParser, pData, nLength);
    // The source is copied, so decryption is switched off for this one string and the loader's own
    // setting stays as it was.
    CSource asStored = GetSource();
    asStored.bNoDecryption = true;
    return MakeString(asStored, pParser, pData, nLength);
}

// CPdfSignatureArrayLoader

CPdfSignatureArrayLoader::CPdfSignatureArrayLoader(bool bSignature, bool bReference)
    : CPdfArrayLoader(false), m_bSignature(bSignature), m_bReference(bReference)
{
}

CPdfSignatureArrayLoader::CPdfSignatureArrayLoader(IPdfObjectSource* pDocument, int nNumber, int nGeneration,
                                                   bool bNoDecryption, bool bSignature, bool bReference)
    : CPdfArrayLoader(pDocument, nNumber, nGeneration, bNoDecryption),
      m_bSignature(bSignature),
      m_bReference(bReference)
{
}

CPdfObjectLoader* CPdfSignatureArrayLoader::CreateNested(bool bArray)
{
    const CSource& source = GetSource();
    // Arrays inside arrays hold nothing that is stored unencrypted.
    if (bArray)
        return CreatePlain(true, source);
    // Elements of an array have no key to judge by, so the array's own flags pass unchanged to
    // each dictionary in it.
    return new (std::nothrow) CPdfSignatureDictionaryLoader(source.pDocument, source.nNumber, source.nGeneration,
                                                            source.bNoDecryption, m_bSignature, m_bReference);
}
