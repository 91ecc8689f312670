#ifndef VELLUM_TESTS_SUPPORT_MEMORYOBJECTSOURCE_H
#define VELLUM_TESTS_SUPPORT_MEMORYOBJECTSOURCE_H

#include "core/PdfObjectSource.h"

#include <map>
#include <string>
#include <utility>

class CPdfDictionary;

// A document stand-in for values, loaders and resolvers: objects by number and generation
// from "n g obj ... endobj" texts, and, once encrypted, string decryptors that XOR every byte
// with a key byte derived from the object number.
class CMemoryObjectSource : public IPdfObjectSource {
public:
    ~CMemoryObjectSource();

    void Add(int nNumber, int nGeneration, const std::string& text) { m_objects[{nNumber, nGeneration}] = text; }
    void SetEncrypted(bool bEncrypted);
    static unsigned char KeyByte(int nNumber) { return static_cast<unsigned char>(0x5A ^ nNumber); }
    // The budget that decoders and buffers are bounded by (0: none given).
    void SetMemoryBudget(uint32_t nBudget) { m_nBudget = nBudget; }
    uint32_t GetMemoryBudget() override { return m_nBudget; }

    int LoadObject(int nNumber, int nGeneration, CPdfIndirectObject* pTarget) override;
    CPdfDictionary* GetEncryptDictionary() override { return m_pEncrypt; }
    int CreateDecryptor(int nKind, int nNumber, int nGeneration, CPdfFilter** ppFilter) override;

    int loads = 0;
    int decryptors = 0;

private:
    std::map<std::pair<int, int>, std::string> m_objects;
    CPdfDictionary* m_pEncrypt = nullptr;
    uint32_t m_nBudget = 0;
};

#endif
