#ifndef VELLUM_FILTERS_PDFSECURITYHANDLER_H
#define VELLUM_FILTERS_PDFSECURITYHANDLER_H

#include "core/PdfRefHandler.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"

#include <stdint.h>

class CPdfDictionary;
class CPdfFilter;
class IPdfObjectSource;
class IPdfResourceManager;

// Crypt methods, as /CFM names them.
enum : int {
    PDF_CRYPT_NONE = 1,
    PDF_CRYPT_RC4 = 2,
    PDF_CRYPT_AESV2 = 3,
    PDF_CRYPT_AESV3 = 4,
};

// Decryptor kinds and directions.
enum : int { PDF_DATA_STREAM = 0, PDF_DATA_STRING = 1, PDF_DATA_EMBEDDED_FILE = 2 };
enum : int { PDF_CRYPT_ENCRYPT = 0, PDF_CRYPT_DECRYPT = 1 };

// A document's encryption. This base is the handler of a document without encryption: it
// decrypts nothing, grants everything and hands out identity filters. It needs of its document
// only an object source (a /CF given by reference), the resource manager (password
// representations, random bytes) and the first /ID string as stored; neither is retained.
class CPdfSecurityHandler : public CPdfRefHandler {
public:
    enum { kPlain = 1, kStandard = 2 };

    // The handler for opening: plain without an /Encrypt dictionary, the standard handler for
    // /Filter /Standard (-990 for any other handler), loaded from the dictionary.
    static int Create(IPdfObjectSource* pDocument, IPdfResourceManager* pResources, const unsigned char* pFirstId,
                      unsigned nFirstIdLength, CPdfSecurityHandler** ppHandler);
    // A handler for saving with all defaults: type 1 plain, 2 standard, else -989.
    static int CreateNew(IPdfObjectSource* pDocument, IPdfResourceManager* pResources, const unsigned char* pFirstId,
                         unsigned nFirstIdLength, int nType, CPdfSecurityHandler** ppHandler);

    int GetHandlerType() const { return m_nHandlerType; }
    int GetV() const { return m_nV; }
    // The first /ID string, which the file key depends on (a save may give a new one).
    int SetDocumentId(const unsigned char* pId, unsigned nLength);

    virtual void Reset();
    // Reset, then the entries of the dictionary (null keeps the defaults).
    virtual int Load(CPdfDictionary* pEncrypt);
    virtual uint64_t GetPermissions() const;
    virtual uint64_t GetFullAccessMask() const;
    virtual bool IsEncrypted() const;
    virtual bool RequiresPassword() const;
    // 0 when the zero-terminated password opens the document, -993 when it does not.
    virtual int Authenticate(const char* password);
    virtual const char* GetPassword() const;
    virtual bool GetEncryptMetadata() const;
    virtual int GetCryptMethod() const;
    // In bits.
    virtual int GetKeyLength() const;
    // The filter for one object's data of a kind (PDF_DATA_...) and direction (PDF_CRYPT_...),
    // owned by the caller. Identity while there is no file key.
    virtual int CreateDecryptor(int nKind, int nDirection, int nNumber, int nGeneration, CPdfFilter** ppFilter);
    // The filter a named crypt filter gives (a stream's own /Crypt filter, for instance).
    virtual int CreateCryptFilter(const char* pName, int nDirection, int nNumber, int nGeneration,
                                  CPdfFilter** ppFilter);
    // Adds the handler's entries to an /Encrypt dictionary being written.
    virtual int Write(CPdfDictionary* pEncrypt);
    // Method and key length in bytes of the named crypt filter of /CF.
    virtual int LoadCryptFilter(const char* pName, int* pMethod, int* pKeyLength);

    // The decryptor of a stream by its dictionary: cross-reference streams and, unless
    // metadata is encrypted, metadata streams are stored in the clear; embedded files take
    // the /EFF filter; a stream whose first filter is /Crypt is decrypted by that filter in
    // its chain instead.
    int CreateStreamDecryptor(CPdfDictionary* pStream, int nDirection, int nNumber, int nGeneration,
                              CPdfFilter** ppFilter);

protected:
    CPdfSecurityHandler(IPdfObjectSource* pDocument, IPdfResourceManager* pResources);
    ~CPdfSecurityHandler() override;

    // Replaces the file key; the old one is wiped.
    void SetFileKey(const unsigned char* pKey, unsigned nLength);
    void WipeFileKey();

    IPdfObjectSource* m_pDocument;
    IPdfResourceManager* m_pResources;
    int m_nHandlerType = kPlain;
    unsigned char m_fileKey[32] = {};
    unsigned m_nFileKeyLength = 0;
    CPdfAsciiStringBuffer m_stmF;
    CPdfAsciiStringBuffer m_strF;
    CPdfAsciiStringBuffer m_eff;
    int m_nV = 0;
    int m_nLength = 0;
    CPdfDictionary* m_pCF = nullptr;
    bool m_bEncryptMetadata = false;
    int m_nCryptMethod = PDF_CRYPT_NONE;
    CPdfByteVector m_firstId;

private:
    int LoadCryptFilters(CPdfDictionary* pEncrypt, bool bLengthGiven);
};

#endif
