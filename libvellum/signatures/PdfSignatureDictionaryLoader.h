#ifndef VELLUM_SIGNATURES_PDFSIGNATUREDICTIONARYLOADER_H
#define VELLUM_SIGNATURES_PDFSIGNATUREDICTIONARYLOADER_H

#include "core/PdfObjectLoader.h"

// Loaders for signature dictionaries: their /Contents, and the /DigestValue of their reference
// dictionaries, are stored unencrypted even in an encrypted document and are kept as stored;
// every other string is decrypted as usual. The two flags travel to the loaders of nested values.
class CPdfSignatureDictionaryLoader : public CPdfDictionaryLoader {
public:
    CPdfSignatureDictionaryLoader(bool bSignature, bool bReference);
    CPdfSignatureDictionaryLoader(IPdfObjectSource* pDocument, int nNumber, int nGeneration, bool bNoDecryption,
                                  bool bSignature, bool bReference);

protected:
    CPdfObjectLoader* CreateNested(bool bArray) override;
    CPdfObject* CreateString(CPdfParser* pParser, const char* pData, unsigned nLength) override;

private:
    bool m_bSignature;
    bool m_bReference;
};

class CPdfSignatureArrayLoader : public CPdfArrayLoader {
public:
    CPdfSignatureArrayLoader(bool bSignature, bool bReference);
    CPdfSignatureArrayLoader(IPdfObjectSource* pDocument, int nNumber, int nGeneration, bool bNoDecryption,
                             bool bSignature, bool bReference);

protected:
    CPdfObjectLoader* CreateNested(bool bArray) override;

private:
    bool m_bSignature;
    bool m_bReference;
};

#endif
