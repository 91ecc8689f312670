#include "core/PdfStreamWriter.h"

#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfObject.h"
#include "filters/PdfFilter.h"
#include "filters/PdfSecurityHandler.h"

#include <new>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

namespace {

// Adds " /name" when the filter only changes how bytes are spelled; *pAscii says whether it did.
int AddAsciiFilter(const char* pName, bool* pAscii, CPdfAsciiStringBuffer* pNames)
{
    *pAscii = strcmp(pName, "ASCIIHexDecode") == 0 || strcmp(pName, "ASCII85Decode") == 0;
    if (!*pAscii)
        return PDF_OK;
    int status = pNames->Append(" /", 2);
    return status == PDF_OK ? pNames->Append(pName, static_cast<unsigned>(strlen(pName))) : status;
}

// Whether the writer can deflate under a /Filter value: a name or array of ASCII filters only.
// *pNames gets the names as they follow /FlateDecode (empty for an empty array, which names no
// filter at all).
int CheckFilterForCompression(const CPdfObject* pFilter, bool* pAscii, CPdfAsciiStringBuffer* pNames)
{
    *pAscii = false;
    if (pFilter && pFilter->GetType() == PDF_TYPE_NAME) {
        const char* pName = nullptr;
        static_cast<const CPdfSimpleObject*>(pFilter)->GetName(&pName);
        return AddAsciiFilter(pName, pAscii, pNames);
    }
    if (!pFilter || pFilter->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_INVALID;
    CPdfArray* pArray = const_cast<CPdfArray*>(static_cast<const CPdfArray*>(pFilter));
    bool bAscii = true;
    // Every element must be a name, also after the first filter that is no ASCII one.
    for (CPdfArray::Node* node = pArray->Head(); node; node = node->next) {
        const char* pName = nullptr;
        int status = pArray->GetNodeName(node, &pName);
        if (status == PDF_OK && bAscii)
            status = AddAsciiFilter(pName, &bAscii, pNames);
        if (status != PDF_OK)
            return status;
    }
    *pAscii = bAscii;
    return PDF_OK;
}

// " %20zu": the /Length field, the same width as its placeholder.
int WriteLengthField(CPdfFile* pFile, uint64_t nLength)
{
    char field[21];
    memset(field, ' ', sizeof(field));
    char* p = field + sizeof(field);
    do {
        *--p = static_cast<char>('0' + nLength % 10);
        nLength /= 10;
    } while (nLength != 0 && p > field + 1);
    return pFile->Write(field, sizeof(field));
}

}  // namespace

CPdfStreamWriter::CPdfStreamWriter(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, bool bCompress,
                                   CPdfSecurityHandler* pSecurity, bool bXRefStream)
    : m_pFile(pFile), m_nNumber(nNumber), m_nGeneration(nGeneration), m_bCompress(bCompress),
      m_pSecurity(pSecurity), m_bXRefStream(bXRefStream)
{
    if (m_pSecurity)
        m_pSecurity->Retain();
}

CPdfStreamWriter::~CPdfStreamWriter()
{
    if (m_pDeflate) {
        deflateEnd(m_pDeflate);
        delete m_pDeflate;
    }
    if (m_pCrypt)
        m_pCrypt->Release();
    if (m_pSecurity)
        m_pSecurity->Release();
    delete m_pPredictor;
    free(m_pOutput);
}

int CPdfStreamWriter::Create(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, bool bCompress,
                             const SPdfPredictorParams* pPredictor, CPdfSecurityHandler* pSecurity, bool bXRefStream,
                             CPdfStreamWriter** ppWriter)
{
    *ppWriter = nullptr;
    CPdfStreamWriter* pWriter =
        new (std::nothrow) CPdfStreamWriter(pFile, nNumber, nGeneration, bCompress, pSecurity, bXRefStream);
    if (!pWriter)
        return PDF_ERR_NO_MEMORY;
    if (pPredictor) {
        pWriter->m_pPredictor = new (std::nothrow) SPdfPredictorParams(*pPredictor);
        if (!pWriter->m_pPredictor) {
            pWriter->Release();
            return PDF_ERR_NO_MEMORY;
        }
    }
    *ppWriter = pWriter;
    return PDF_OK;
}

void CPdfStreamWriter::Release()
{
    CPdfRefHandler::Release();
}

int CPdfStreamWriter::WriteEntry(const char* pKey, const CPdfObject* pValue)
{
    // A cross-reference stream's dictionary is the trailer: nothing in it is encrypted.
    CPdfSecurityHandler* pSecurity = m_bXRefStream ? nullptr : m_pSecurity;
    bool bHex = m_bXRefStream && strcmp(pKey, "ID") == 0;
    int status = m_pFile->Write(" ", 1);
    if (status == PDF_OK)
        status = WriteName(m_pFile, pKey);
    if (status == PDF_OK)
        status = m_pFile->Write(" ", 1);
    if (status == PDF_OK)
        status = WriteValue(m_pFile, m_nNumber, m_nGeneration, pValue, pSecurity, bHex);
    return status;
}

int CPdfStreamWriter::StartDeflate()
{
    m_pDeflate = new (std::nothrow) z_stream_s();
    if (!m_pDeflate)
        return PDF_ERR_NO_MEMORY;
    int z = deflateInit(m_pDeflate, Z_DEFAULT_COMPRESSION);
    if (z != Z_OK) {
        delete m_pDeflate;
        m_pDeflate = nullptr;
        return z == Z_MEM_ERROR ? PDF_ERR_NO_MEMORY : PDF_ERR_FORMAT;
    }
    m_pOutput = static_cast<unsigned char*>(malloc(kSliceSize));
    return m_pOutput ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfStreamWriter::WriteFlateEntries()
{
    int status = m_pFile->Printf(" /Filter /FlateDecode");
    if (status != PDF_OK || !m_pPredictor)
        return status;
    const SPdfPredictorParams& p = *m_pPredictor;
    status = m_pFile->Printf(" /DecodeParms << /Predictor %d", p.nPredictor);
    if (status == PDF_OK && p.nColors > 0)
        status = m_pFile->Printf(" /Colors %d", p.nColors);
    if (status == PDF_OK && p.nBitsPerComponent > 0)
        status = m_pFile->Printf(" /BitsPerComponent %d", p.nBitsPerComponent);
    if (status == PDF_OK && p.nColumns > 0)
        status = m_pFile->Printf(" /Columns %d", p.nColumns);
    if (status == PDF_OK)
        status = m_pFile->Write(">>", 2);
    return status;
}

int CPdfStreamWriter::Begin(const CPdfDictionary* pDictionary)
{
    int status = BeginObject(m_pFile, m_nNumber, m_nGeneration);
    if (status == PDF_OK)
        status = m_pFile->Write("<<", 2);
    const CPdfObject* pDecodeParms = nullptr;
    bool bDecodeParms = false;
    bool bFilterWritten = false;
    for (CPdfDictionary::Entry* e = pDictionary->First(); e && status == PDF_OK; e = CPdfDictionary::Next(e)) {
        if (strcmp(e->key, "Length") == 0)
            continue;
        if (strcmp(e->key, "DecodeParms") == 0) {
            pDecodeParms = e->value;
            bDecodeParms = true;
            continue;
        }
        if (m_bCompress && strcmp(e->key, "Filter") == 0) {
            bool bAscii = false;
            CPdfAsciiStringBuffer names;
            status = CheckFilterForCompression(e->value, &bAscii, &names);
            if (status != PDF_OK)
                break;
            if (bAscii) {
                // An empty array names no filter: the stream is written as if it had none.
                if (names.Length() > 0) {
                    status = m_pFile->Printf(" /Filter [/FlateDecode%s]", names.CStr());
                    bFilterWritten = true;
                }
                continue;
            }
            // Data already encoded otherwise goes out as it is.
            m_bCompress = false;
        }
        status = WriteEntry(e->key, e->value);
    }
    if (status == PDF_OK && !m_bCompress && bDecodeParms) {
        status = m_pFile->Write(" /DecodeParms ", 14);
        if (status == PDF_OK)
            status = WriteValue(m_pFile, m_nNumber, m_nGeneration, pDecodeParms, m_bXRefStream ? nullptr : m_pSecurity,
                                false);
    }
    if (status == PDF_OK && m_bCompress) {
        status = StartDeflate();
        if (status == PDF_OK && !bFilterWritten)
            status = WriteFlateEntries();
        else if (status == PDF_OK && m_pPredictor)
            status = PDF_ERR_INVALID;
    }
    if (status == PDF_OK && m_pSecurity && m_pSecurity->IsEncrypted() && !m_bXRefStream) {
        // The same choice the reader makes: metadata left in the clear when it is not
        // encrypted, embedded files with their own filter, /Crypt streams untouched.
        status = m_pSecurity->CreateStreamDecryptor(const_cast<CPdfDictionary*>(pDictionary), PDF_CRYPT_ENCRYPT,
                                                    static_cast<int>(m_nNumber), static_cast<int>(m_nGeneration),
                                                    &m_pCrypt);
        if (status == PDF_OK)
            m_pCrypt->SetOutputLimit(SIZE_MAX);
    }
    if (status == PDF_OK)
        status = m_pFile->Write(" /Length", 8);
    if (status == PDF_OK)
        status = m_pFile->Tell(&m_nLengthPosition);
    if (status == PDF_OK)
        status = WriteLengthField(m_pFile, 0);
    if (status == PDF_OK)
        status = m_pFile->Write(">>\r\nstream\r\n", 12);
    return status;
}

int CPdfStreamWriter::Emit(const unsigned char* pData, size_t nLength, bool bLast)
{
    if (!m_pCrypt) {
        m_nByteCount += nLength;
        return nLength > 0 ? m_pFile->Write(pData, nLength) : PDF_OK;
    }
    int status = m_pCrypt->PutData(pData, nLength, bLast);
    while (status == PDF_OK) {
        const unsigned char* pOut = nullptr;
        size_t nOut = 0;
        status = m_pCrypt->GetOutput(&pOut, &nOut);
        if (status != PDF_OK || nOut == 0)
            break;
        m_nByteCount += nOut;
        status = m_pFile->Write(pOut, nOut);
    }
    return status;
}

int CPdfStreamWriter::Deflate(const unsigned char* pData, size_t nLength, bool bFinish, size_t* pUsed)
{
    m_pDeflate->next_in = const_cast<unsigned char*>(pData);
    m_pDeflate->avail_in = static_cast<uInt>(nLength);
    for (;;) {
        if (*pUsed == kSliceSize) {
            // The output is full: it goes out now, so memory stays at one slice.
            int status = Emit(m_pOutput, kSliceSize, false);
            if (status != PDF_OK)
                return status;
            *pUsed = 0;
        }
        m_pDeflate->next_out = m_pOutput + *pUsed;
        m_pDeflate->avail_out = static_cast<uInt>(kSliceSize - *pUsed);
        int z = deflate(m_pDeflate, bFinish ? Z_FINISH : Z_NO_FLUSH);
        *pUsed = kSliceSize - m_pDeflate->avail_out;
        // Z_BUF_ERROR only says no progress was possible, as for an empty slice.
        if (z == Z_STREAM_ERROR)
            return PDF_ERR_FORMAT;
        if (m_pDeflate->avail_out == 0)
            continue;
        // Room left: the slice is consumed, and a finish has written the stream's end.
        if (!bFinish || z == Z_STREAM_END)
            return PDF_OK;
        // A finish that can make no progress would never end.
        if (z == Z_BUF_ERROR)
            return PDF_ERR_FORMAT;
    }
}

int CPdfStreamWriter::Write(const void* pData, size_t nLength, bool bLast)
{
    const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
    if (!m_bCompress)
        return Emit(pBytes, nLength, bLast);
    if (!m_pDeflate)
        return PDF_ERR_INVALID;
    // floor(length / slice) + 1 slices, the last holding the rest (perhaps nothing), which
    // carries the finish on the last chunk.
    size_t nUsed = 0;
    int status = PDF_OK;
    for (;;) {
        size_t nSlice = nLength < kSliceSize ? nLength : kSliceSize;
        bool bFinal = nLength < kSliceSize;
        status = Deflate(pBytes, nSlice, bFinal && bLast, &nUsed);
        if (status != PDF_OK || bFinal)
            break;
        pBytes += nSlice;
        nLength -= nSlice;
    }
    if (status == PDF_OK)
        status = Emit(m_pOutput, nUsed, bLast);
    return status;
}

int CPdfStreamWriter::End()
{
    int status = m_pFile->Seek(m_nLengthPosition);
    if (status == PDF_OK)
        status = WriteLengthField(m_pFile, m_nByteCount);
    if (status == PDF_OK)
        status = m_pFile->SeekToEnd();
    if (status == PDF_OK)
        status = m_pFile->Write("\r\nendstream\r\nendobj\r\n", 21);
    return status;
}
