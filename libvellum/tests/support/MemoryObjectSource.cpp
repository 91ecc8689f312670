/*
 * Keeps objects as source texts in a map and parses the wanted one again at every load, straight
 * into the caller's target, which then also has to bear the number and generation asked for. For
 * strings it hands out a filter that XORs with a byte made from the object number, so object 3
 * gets key 0x59 and turns 0x41 into 0x18.
 */
#include "MemoryObjectSource.h"

#include "core/PdfIndirectObject.h"
#include "core/PdfParser.h"
#include "filters/PdfFilter.h"

#include <vector>

namespace {

class CXorFilter : public CPdfFilter {
public:
    explicit CXorFilter(unsigned char key) : m_key(key) {}
    int PutData(const unsigned char* data, size_t length, bool) override
    {
        for (size_t i = 0; i < length; ++i)
            m_out.push_back(data[i] ^ m_key);
        return PDF_OK;
    }
    int GetOutput(const unsigned char** data, size_t* length) override
    {
        *data = m_out.data();
        *length = m_out.size() - m_taken;
        *data += m_taken;
        // Bytes handed out stay in m_out and only the mark moves on, so a second call without new
        // input yields length 0.
        m_taken = m_out.size();
        return PDF_OK;
    }

private:
    unsigned char m_key;
    std::vector<unsigned char> m_out;
    size_t m_taken = 0;
};

}  // namespace

CMemoryObjectSource::~CMemoryObjectSource()
{
    if (m_pEncrypt)
        m_pEncrypt->Release();
}

void CMemoryObjectSource::SetEncrypted(bool bEncrypted)
{
    if (m_pEncrypt)
        m_pEncrypt->Release();
    m_pEncrypt = bEncrypted ? CPdfDictionary::Create() : nullptr;
}

int CMemoryObjectSource::LoadObject(int nNumber, int nGeneration, CPdfIndirectObject* pTarget)
{
    ++loads;
    // Clearing first keeps a failed lookup from leaving the previous object in the target.
    pTarget->Clear();
    auto it = m_objects.find({nNumber, nGeneration});
    if (it == m_objects.end())
        return PDF_ERR_NOT_FOUND;
    CPdfParser parser;
    parser.SetDataHandler(pTarget);
    parser.Parse(it->second.data(), it->second.size(), true);
    if (parser.GetStatus() != PDF_OK)
        return parser.GetStatus();
    // A text "7 0 obj ..." stored under 8 0 parses well but ends here.
    if (pTarget->GetObjectNumber() != nNumber || pTarget->GetGeneration() != nGeneration)
        return PDF_ERR_FORMAT;
    return PDF_OK;
}

int CMemoryObjectSource::CreateDecryptor(int nKind, int nNumber, int, CPdfFilter** ppFilter)
{
    if (nKind != 1)
        return PDF_ERR_INVALID;
    ++decryptors;
    *ppFilter = new CXorFilter(KeyByte(nNumber));
    return PDF_OK;
}
