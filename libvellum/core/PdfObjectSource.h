#ifndef VELLUM_CORE_PDFOBJECTSOURCE_H
#define VELLUM_CORE_PDFOBJECTSOURCE_H

#include <stdint.h>

class CPdfDictionary;
class CPdfFilter;
class CPdfIndirectObject;

// What values, loaders and resolvers need of the document they belong to: loading an object
// by number and generation, and the string decryption of an encrypted document. The document
// implements it; tests give their own.
class IPdfObjectSource {
public:
    // Clears the target and loads the object (number, generation) into it.
    virtual int LoadObject(int nNumber, int nGeneration, CPdfIndirectObject* pTarget) = 0;
    // The /Encrypt dictionary, or null when the document is not encrypted.
    virtual CPdfDictionary* GetEncryptDictionary() = 0;
    // A decrypting filter of kind 0 (stream), 1 (string) or 2 (embedded file), owned by the caller.
    virtual int CreateDecryptor(int nKind, int nNumber, int nGeneration, CPdfFilter** ppFilter) = 0;
    // The decryptor of a stream's data, chosen by its dictionary (some streams are stored in
    // the clear); by default the stream kind's decryptor.
    virtual int CreateStreamDecryptor(CPdfDictionary*, int nNumber, int nGeneration, CPdfFilter** ppFilter)
    {
        return CreateDecryptor(0, nNumber, nGeneration, ppFilter);
    }
    // The named crypt filter of a stream's /Crypt filter entry; -997 where there is none.
    virtual int CreateCryptFilter(const char*, int, int, CPdfFilter** ppFilter)
    {
        *ppFilter = nullptr;
        return -997;
    }
    // The document's memory budget in bytes; 0 when none was given.
    virtual uint32_t GetMemoryBudget() { return 0; }

protected:
    ~IPdfObjectSource() = default;
};

#endif
