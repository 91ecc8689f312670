#ifndef VELLUM_JBIG2_INTEGERREADER_H
#define VELLUM_JBIG2_INTEGERREADER_H

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/HuffmanDecoder.h"
#include "jbig2/StreamReader.h"

#include <stdint.h>

namespace jbig2 {

// The integers of symbol dictionaries and text regions: Huffman-coded with a table, or MQ-coded
// with an integer context set. Failures are sticky and end the caller's loops: no table (a
// custom table, which this decoder does not hold), data that ended (Huffman reads would
// otherwise go on decoding zeros) or a value beyond int32.
class CIntegerReader {
public:
    CIntegerReader(bool bHuffman, CHuffmanDecoder* huffman, CArithmeticDecoder* mq, CStreamReader* reader)
        : m_bHuffman(bHuffman), m_pHuffman(huffman), m_pMQ(mq), m_pReader(reader)
    {
    }

    // False for out-of-band. After a failure every read gives {0, true}.
    bool Read(const CHuffmanLine* table, CArithmeticDecoder::EIntegerContext cx, int32_t* pValue)
    {
        *pValue = 0;
        if (m_nError)
            return true;
        CDecodedValue v;
        if (m_bHuffman) {
            if (!table) {
                m_nError = kErrUnsupported;
                return true;
            }
            v = m_pHuffman->Decode(table);
            if (m_pHuffman->GetError())
                m_nError = m_pHuffman->GetError();
        } else {
            v = m_pMQ->DecodeInteger(m_pMQ->IntegerContexts(cx));
            if (m_pMQ->GetError())
                m_nError = m_pMQ->GetError();
        }
        TakeReaderError();
        if (m_nError)
            return true;
        *pValue = v.value;
        return v.valid != 0;
    }
    // n raw bits of a Huffman-coded segment.
    uint32_t ReadBits(int n)
    {
        if (m_nError)
            return 0;
        uint32_t v = m_pReader->ReadBits(n);
        TakeReaderError();
        return m_nError ? 0 : v;
    }
    uint32_t ReadIAID(uint32_t codeLength)
    {
        if (m_nError)
            return 0;
        return m_pMQ->DecodeIAID(codeLength, m_pMQ->IAIDContexts());
    }
    void TakeReaderError()
    {
        if (m_bHuffman && m_nError == 0 && m_pReader->GetError() != 0)
            m_nError = m_pReader->GetError();
    }

    bool IsHuffman() const { return m_bHuffman; }
    int GetError() const { return m_nError; }
    void SetError(int error)
    {
        if (m_nError == 0)
            m_nError = error;
    }

private:
    bool m_bHuffman;
    CHuffmanDecoder* m_pHuffman;
    CArithmeticDecoder* m_pMQ;
    CStreamReader* m_pReader;
    int m_nError = 0;
};

// The smallest n with 2^n >= count; 0 for counts below 2.
inline uint32_t CodeLengthFor(uint64_t count)
{
    uint32_t n = 0;
    while (n < 64 && ((uint64_t)1 << n) < count)
        ++n;
    return n;
}

// Huffman reads of a refinement's MQ data stay inside its BMSIZE bytes from the next whole
// byte; afterwards the reader stands at their end.
class CByteWindow {
public:
    CByteWindow(CStreamReader* reader, uint64_t size) : m_pReader(reader), m_nLimit(reader->GetLimit())
    {
        reader->AlignToByte();
        m_nStart = reader->GetPosition();
        m_nEnd = m_nStart + size;
        reader->SetLimit((size_t)(m_nEnd < m_nLimit ? m_nEnd : m_nLimit));
    }
    ~CByteWindow()
    {
        m_pReader->SetLimit(m_nLimit);
        if (m_nEnd > m_nLimit) {
            m_pReader->SetPosition(m_nLimit);
            m_pReader->SetError(kErrEndOfData);
        } else {
            m_pReader->SetPosition((size_t)m_nEnd);
        }
    }
    CByteWindow(const CByteWindow&) = delete;
    CByteWindow& operator=(const CByteWindow&) = delete;

private:
    CStreamReader* m_pReader;
    size_t m_nLimit;
    uint64_t m_nStart = 0;
    uint64_t m_nEnd = 0;
};

}  // namespace jbig2

#endif
