/*
 * Reads a PDF for the filter tests on its own path: Open takes object offsets from qpdf's listing,
 * keeps the whole file in memory and parses the trailer and the encryption dictionary from it.
 * LoadObject and RawStream then work from those offsets and bytes, so a successful Open has to
 * come first. Encrypted strings are decrypted through the public handler pointer, which belongs to
 * whoever sets it and is not released here.
 */
#include "SecurityTestSupport.h"

#include "ObjectHelpers.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfParser.h"
#include "filters/PdfSecurityHandler.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

// Single quotes stop the shell from expanding anything, so only a quote in the text needs work: it
// closes the string, adds an escaped quote and reopens it. The text it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

CTestPdfFile::~CTestPdfFile()
{
    if (m_pTrailer)
        m_pTrailer->Release();
    if (m_pEncrypt)
        m_pEncrypt->Release();
}

bool CTestPdfFile::Open(const std::string& path, const std::string& password)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    m_data = content.str();
    int exitCode = 0;
    std::istringstream xref(RunCommand("qpdf --show-xref --password=" + ShellQuote(password) + " " +
                                       ShellQuote(path) + " 2>/dev/null", &exitCode));
    std::string line;
    while (std::getline(xref, line)) {
        int nNumber = 0, nGeneration = 0;
        unsigned long nOffset = 0;
        // A line such as "12/0: uncompressed; offset = 3456" stores 3456 for object 12. Lines that
        // do not fill all three fields, such as those for objects in object streams, are passed
        // over.
        if (sscanf(line.c_str(), "%d/%d: uncompressed; offset = %lu", &nNumber, &nGeneration, &nOffset) == 3) {
            m_offsets[nNumber] = nOffset;
            m_numbers.push_back(nNumber);
        }
    }
    // The last trailer is the newest one when a file has been updated by appending.
    size_t trailer = m_data.rfind("trailer");
    size_t startxref = m_data.rfind("startxref");
    if (exitCode != 0 || m_offsets.empty() || trailer == std::string::npos || startxref < trailer)
        return false;
    CPdfObject* pTrailer = LoadValue(m_data.substr(trailer + 7, startxref - trailer - 7));
    if (!pTrailer || pTrailer->GetType() != PDF_TYPE_DICTIONARY)
        return false;
    m_pTrailer = static_cast<CPdfDictionary*>(pTrailer);
    CPdfArray* pIds = nullptr;
    const char* pId = nullptr;
    unsigned nId = 0;
    if (m_pTrailer->GetArray("ID", &pIds) == PDF_OK && pIds->GetString(0, &pId, &nId) == PDF_OK)
        m_firstId.assign(pId, nId);
    int nEncrypt = 0, nGeneration = 0;
    if (m_pTrailer->GetReference("Encrypt", &nEncrypt, &nGeneration) == PDF_OK) {
        CPdfIndirectObject object(this);
        // The strings of the encryption dictionary are stored unencrypted, so they must be read as
        // they are.
        object.SetNoDecryption(true);
        if (LoadObject(nEncrypt, nGeneration, &object) != PDF_OK || !object.GetObject() ||
            object.GetObject()->GetType() != PDF_TYPE_DICTIONARY)
            return false;
        m_pEncrypt = static_cast<CPdfDictionary*>(object.GetObject());
        // This reference keeps the dictionary after the local holder is gone; the destructor gives
        // it back.
        m_pEncrypt->Retain();
    }
    return true;
}

int CTestPdfFile::LoadObject(int nNumber, int nGeneration, CPdfIndirectObject* pTarget)
{
    pTarget->Clear();
    auto it = m_offsets.find(nNumber);
    if (it == m_offsets.end() || it->second >= m_data.size())
        return PDF_ERR_NOT_FOUND;
    CPdfParser parser;
    parser.SetDataHandler(pTarget);
    parser.Parse(m_data.data() + it->second, m_data.size() - it->second, true);
    if (parser.GetStatus() != PDF_OK)
        return parser.GetStatus();
    // An offset can lead to some other object, so the header that was parsed must match the
    // request.
    return pTarget->GetObjectNumber() == nNumber && pTarget->GetGeneration() == nGeneration ? PDF_OK
                                                                                            : PDF_ERR_FORMAT;
}

int CTestPdfFile::CreateDecryptor(int nKind, int nNumber, int nGeneration, CPdfFilter** ppFilter)
{
    if (!handler)
        return PDF_ERR_INVALID;
    return handler->CreateDecryptor(nKind, PDF_CRYPT_DECRYPT, nNumber, nGeneration, ppFilter);
}

// Only generation 0 is looked up. The caller owns the cloned dictionary and has to release it.
bool CTestPdfFile::RawStream(int nNumber, CPdfDictionary** ppDict, std::vector<unsigned char>* pData)
{
    CPdfIndirectObject object(this);
    if (LoadObject(nNumber, 0, &object) != PDF_OK || !object.GetObject() ||
        object.GetObject()->GetType() != PDF_TYPE_DICTIONARY)
        return false;
    size_t start = m_offsets[nNumber];
    size_t endobj = m_data.find("endobj", start);
    size_t stream = m_data.find("stream", start);
    // A keyword found beyond endobj belongs to a later object.
    if (stream == std::string::npos || stream > endobj)
        return false;
    stream += 6;
    if (m_data[stream] == '\r')
        ++stream;
    if (m_data[stream] == '\n')
        ++stream;
    int nLength = 0;
    auto* pDict = static_cast<CPdfDictionary*>(object.GetObject());
    // /Length may be a reference. It needs a holder of its own, because LoadObject clears its
    // target and would drop the dictionary still in use.
    CPdfIndirectObject resolver(this);
    if (pDict->GetInteger("Length", &nLength, &resolver) != PDF_OK || stream + nLength > m_data.size())
        return false;
    pData->assign(m_data.begin() + stream, m_data.begin() + stream + nLength);
    CPdfObject* pCopy = nullptr;
    pDict->Clone(&pCopy);
    *ppDict = static_cast<CPdfDictionary*>(pCopy);
    return true;
}
