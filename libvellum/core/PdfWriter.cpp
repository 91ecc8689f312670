#include "core/PdfWriter.h"

#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfObject.h"
#include "core/PdfVector.h"
#include "filters/PdfFilter.h"
#include "filters/PdfSecurityHandler.h"

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

const char kUpperHex[] = "0123456789ABCDEF";
const char kLowerHex[] = "0123456789abcdef";

// The output of one operation gathered in a small buffer and written in runs, so a value of
// many tokens costs a few file writes instead of one per token. The first failure sticks:
// nothing is written after it and Finish returns it.
class CWriteBuffer {
public:
    explicit CWriteBuffer(CPdfFile* pFile) : m_pFile(pFile) {}
    CWriteBuffer(const CWriteBuffer&) = delete;
    CWriteBuffer& operator=(const CWriteBuffer&) = delete;

    bool Failed() const { return m_status != PDF_OK; }

    void Put(char c)
    {
        if (m_nUsed == sizeof(m_data))
            Drain();
        m_data[m_nUsed++] = c;
    }

    void Put(const void* pData, size_t nLength)
    {
        if (nLength > sizeof(m_data) - m_nUsed) {
            Drain();
            if (nLength >= sizeof(m_data)) {
                if (m_status == PDF_OK)
                    m_status = m_pFile->Write(pData, nLength);
                return;
            }
        }
        memcpy(m_data + m_nUsed, pData, nLength);
        m_nUsed += nLength;
    }

    void PutText(const char* pText) { Put(pText, strlen(pText)); }

    // A failure of the operation itself: what was gathered before it still goes out.
    void Fail(int status)
    {
        Drain();
        if (m_status == PDF_OK)
            m_status = status;
    }

    int Finish()
    {
        Drain();
        return m_status;
    }

private:
    void Drain()
    {
        if (m_status == PDF_OK && m_nUsed > 0)
            m_status = m_pFile->Write(m_data, m_nUsed);
        m_nUsed = 0;
    }

    CPdfFile* m_pFile;
    int m_status = PDF_OK;
    size_t m_nUsed = 0;
    char m_data[4096];
};

// The digits of v, at least nMinDigits of them with leading zeros, ending just before pEnd;
// returns the first digit.
char* FormatDigits(uint64_t v, char* pEnd, int nMinDigits = 1)
{
    char* p = pEnd;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
        --nMinDigits;
    } while (v != 0 || nMinDigits > 0);
    return p;
}

void PutUnsigned(CWriteBuffer& out, uint64_t v, int nMinDigits = 1)
{
    char digits[24];
    char* pEnd = digits + sizeof(digits);
    char* p = FormatDigits(v, pEnd, nMinDigits);
    out.Put(p, static_cast<size_t>(pEnd - p));
}

void PutInteger(CWriteBuffer& out, int v)
{
    if (v < 0)
        out.Put('-');
    PutUnsigned(out, v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v));
}

// What "%f" gives in the C locale, whatever the process locale says; non-finite values are
// written as 0, which every reader accepts. A whole number beyond the 32-bit range (an integer
// token of the file that was read as a real) is written as its digits, as it stood.
void PutReal(CWriteBuffer& out, double d)
{
    const double magnitude = fabs(d);
    if (magnitude > 2147483647.0 && magnitude <= FLT_MAX && magnitude == floor(magnitude)) {
        // "%.0f" of a whole number holds only digits in every locale.
        char digits[kPdfFixedSize];
        int n = snprintf(digits, sizeof(digits), "%.0f", d);
        out.Put(digits, static_cast<size_t>(n));
        return;
    }
    // Every other real of the object model is a float.
    char text[kPdfFixedSize];
    out.Put(text, PdfFormatFixed(static_cast<float>(d), 6, text));
}

bool IsNameDelimiter(unsigned char c)
{
    return c != 0 && strchr("#%()/<>[]{}", c) != nullptr;
}

// "/" and the name with every byte that cannot stand in a name as "#" and two digits.
void PutName(CWriteBuffer& out, const char* pName)
{
    out.Put('/');
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pName);
    while (*p) {
        const unsigned char* pRun = p;
        while (*p && *p >= 0x21 && *p <= 0x7E && !IsNameDelimiter(*p))
            ++p;
        out.Put(pRun, static_cast<size_t>(p - pRun));
        if (*p) {
            const char escape[3] = {'#', kLowerHex[*p >> 4], kLowerHex[*p & 0xF]};
            out.Put(escape, 3);
            ++p;
        }
    }
}

// The letter after the backslash for bytes a literal string escapes, else 0.
char LiteralEscape(unsigned char c)
{
    switch (c) {
    case '\\':
        return '\\';
    case '\r':
        return 'r';
    case '\n':
        return 'n';
    case '\t':
        return 't';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '(':
        return '(';
    case ')':
        return ')';
    default:
        return 0;
    }
}

void PutLiteralBytes(CWriteBuffer& out, const unsigned char* p, size_t n)
{
    const unsigned char* pEnd = p + n;
    while (p < pEnd) {
        const unsigned char* pRun = p;
        while (p < pEnd && !LiteralEscape(*p))
            ++p;
        out.Put(pRun, static_cast<size_t>(p - pRun));
        if (p < pEnd) {
            const char escape[2] = {'\\', LiteralEscape(*p)};
            out.Put(escape, 2);
            ++p;
        }
    }
}

void PutHexBytes(CWriteBuffer& out, const unsigned char* p, size_t n)
{
    char chunk[256];
    while (n > 0) {
        size_t nTake = n < sizeof(chunk) / 2 ? n : sizeof(chunk) / 2;
        for (size_t i = 0; i < nTake; ++i) {
            chunk[2 * i] = kUpperHex[p[i] >> 4];
            chunk[2 * i + 1] = kUpperHex[p[i] & 0xF];
        }
        out.Put(chunk, 2 * nTake);
        p += nTake;
        n -= nTake;
    }
}

// One string in literal or hexadecimal form, encrypted with the object's key first when the
// handler encrypts.
void PutString(CWriteBuffer& out, uint32_t nNumber, uint32_t nGeneration, const void* pData, size_t nLength,
               CPdfSecurityHandler* pSecurity, bool bHex)
{
    void (*putBytes)(CWriteBuffer&, const unsigned char*, size_t) = bHex ? PutHexBytes : PutLiteralBytes;
    out.Put(bHex ? '<' : '(');
    const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
    if (!pSecurity || !pSecurity->IsEncrypted()) {
        putBytes(out, pBytes, nLength);
    } else {
        CPdfFilter* pCrypt = nullptr;
        int status = pSecurity->CreateDecryptor(PDF_DATA_STRING, PDF_CRYPT_ENCRYPT, static_cast<int>(nNumber),
                                                static_cast<int>(nGeneration), &pCrypt);
        if (status == PDF_OK) {
            pCrypt->SetOutputLimit(SIZE_MAX);
            status = pCrypt->PutData(pBytes, nLength, true);
        }
        // Each piece belongs to the filter only until the next call, so it goes out at once.
        while (status == PDF_OK) {
            const unsigned char* pOut = nullptr;
            size_t nOut = 0;
            status = pCrypt->GetOutput(&pOut, &nOut);
            if (status != PDF_OK || nOut == 0)
                break;
            putBytes(out, pOut, nOut);
        }
        if (pCrypt)
            pCrypt->Release();
        if (status != PDF_OK) {
            out.Fail(status);
            return;
        }
    }
    out.Put(bHex ? '>' : ')');
}

struct SValueContext {
    uint32_t nNumber;
    uint32_t nGeneration;
    CPdfSecurityHandler* pSecurity;
    bool bHexStrings;
};

// A value that is no container; false for an unknown type.
bool PutSimple(CWriteBuffer& out, const SValueContext& context, const CPdfSimpleObject* pValue)
{
    switch (pValue->GetType()) {
    case PDF_TYPE_NAME: {
        const char* pName = nullptr;
        pValue->GetName(&pName);
        PutName(out, pName);
        return true;
    }
    case PDF_TYPE_STRING: {
        const char* pData = nullptr;
        unsigned nLength = 0;
        pValue->GetString(&pData, &nLength);
        PutString(out, context.nNumber, context.nGeneration, pData, nLength, context.pSecurity, context.bHexStrings);
        return true;
    }
    case PDF_TYPE_INTEGER: {
        int n = 0;
        pValue->GetInteger(&n);
        PutInteger(out, n);
        return true;
    }
    case PDF_TYPE_REAL: {
        double d = 0;
        pValue->GetReal(&d);
        PutReal(out, d);
        return true;
    }
    case PDF_TYPE_BOOLEAN: {
        unsigned char b = 0;
        pValue->GetBoolean(&b);
        out.PutText(b ? "true" : "false");
        return true;
    }
    case PDF_TYPE_REFERENCE: {
        int nNumber = 0, nGeneration = 0;
        pValue->GetReference(&nNumber, &nGeneration);
        PutUnsigned(out, static_cast<unsigned>(nNumber));
        out.Put(' ');
        PutUnsigned(out, static_cast<unsigned>(nGeneration));
        out.Put(" R", 2);
        return true;
    }
    default:
        return false;
    }
}

// One open array or dictionary of the walk and its next child.
struct SOpenContainer {
    const CPdfObject* pContainer;
    CPdfArray::Node* pElement;
    CPdfDictionary::Entry* pEntry;
};

typedef CPdfVector<SOpenContainer, 16> COpenStack;

// Opens a container: its opening bracket, and a level of the stack that doubles when full, so
// values nested hundreds of thousands deep cost linear time and no call stack.
int OpenContainer(CWriteBuffer& out, COpenStack& stack, const CPdfObject* pContainer)
{
    if (stack.Size() == stack.Capacity() && stack.Size() >= 16) {
        int status = stack.Size() < 0x40000000u ? stack.Reserve(stack.Size() * 2) : PDF_ERR_NO_MEMORY;
        if (status != PDF_OK)
            return status;
    }
    SOpenContainer level = {pContainer, nullptr, nullptr};
    if (pContainer->GetType() == PDF_TYPE_ARRAY) {
        level.pElement = static_cast<const CPdfArray*>(pContainer)->Head();
        out.Put('[');
    } else {
        level.pEntry = static_cast<const CPdfDictionary*>(pContainer)->First();
        out.Put("<<", 2);
    }
    return stack.Append(level);
}

// Writes one value; containers open a level of the stack instead of recursing.
int PutValue(CWriteBuffer& out, COpenStack& stack, const SValueContext& context, const CPdfObject* pValue)
{
    if (!pValue) {
        out.Put("null", 4);
        return PDF_OK;
    }
    if (pValue->IsContainer())
        return OpenContainer(out, stack, pValue);
    return PutSimple(out, context, static_cast<const CPdfSimpleObject*>(pValue)) ? PDF_OK : PDF_ERR_UNSUPPORTED;
}

void WriteValueTo(CWriteBuffer& out, const SValueContext& context, const CPdfObject* pValue)
{
    COpenStack stack;
    int status = PutValue(out, stack, context, pValue);
    while (status == PDF_OK && stack.Size() > 0 && !out.Failed()) {
        SOpenContainer& level = stack[stack.Size() - 1];
        const CPdfObject* pChild = nullptr;
        if (level.pContainer->GetType() == PDF_TYPE_ARRAY) {
            if (!level.pElement) {
                out.Put(']');
                stack.SetSize(stack.Size() - 1);
                continue;
            }
            pChild = level.pElement->value;
            level.pElement = level.pElement->next;
            out.Put(' ');
        } else {
            if (!level.pEntry) {
                out.Put(">>", 2);
                stack.SetSize(stack.Size() - 1);
                continue;
            }
            pChild = level.pEntry->value;
            out.Put(' ');
            PutName(out, level.pEntry->key);
            out.Put(' ');
            level.pEntry = CPdfDictionary::Next(level.pEntry);
        }
        // The level may move when the stack grows: nothing of it is used after this.
        status = PutValue(out, stack, context, pChild);
    }
    if (status != PDF_OK)
        out.Fail(status);
}

}  // namespace

unsigned PdfFormatFixed(float fValue, unsigned nDecimals, char* pBuffer)
{
    static const uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (nDecimals > 6)
        nDecimals = 6;
    double v = isfinite(fValue) ? static_cast<double>(fValue) : 0.0;
    char* p = pBuffer;
    if (signbit(v))
        *p++ = '-';
    // Exact: a float's 24-bit significand times at most 10^6 fits a double's 53 bits.
    double scaled = fabs(v) * static_cast<double>(kPowers[nDecimals]);
    char digits[24];
    char* pEnd = digits + sizeof(digits);
    if (scaled < 9.0e18) {
        // Ties go to even under the default rounding mode, as they do in printf.
        uint64_t u = static_cast<uint64_t>(nearbyint(scaled));
        char* q = FormatDigits(u / kPowers[nDecimals], pEnd);
        memcpy(p, q, static_cast<size_t>(pEnd - q));
        p += pEnd - q;
        if (nDecimals) {
            *p++ = '.';
            q = FormatDigits(u % kPowers[nDecimals], pEnd, static_cast<int>(nDecimals));
            memcpy(p, q, nDecimals);
            p += nDecimals;
        }
    } else {
        // Floats this large are integers; "%.0f" of an integer holds only digits in every locale.
        p += snprintf(p, kPdfFixedSize - 8, "%.0f", fabs(v));
        if (nDecimals) {
            *p++ = '.';
            memset(p, '0', nDecimals);
            p += nDecimals;
        }
    }
    *p = 0;
    return static_cast<unsigned>(p - pBuffer);
}

int PdfUIntToStr(uint32_t nValue, char* pBuffer, size_t nSize)
{
    if (!pBuffer || nSize <= 1)
        return PDF_ERR_INVALID;
    char digits[12];
    char* pEnd = digits + sizeof(digits);
    char* p = FormatDigits(nValue, pEnd);
    size_t n = static_cast<size_t>(pEnd - p);
    if (n + 1 > nSize)
        return PDF_ERR_INVALID;
    memcpy(pBuffer, p, n);
    pBuffer[n] = 0;
    return PDF_OK;
}

int CPdfWriter::WriteHeader(CPdfFile* pFile, const char* pVersion)
{
    CWriteBuffer out(pFile);
    out.Put("%PDF-", 5);
    out.PutText(pVersion);
    out.Put("\r\n", 2);
    return out.Finish();
}

int CPdfWriter::WriteStartXRef(CPdfFile* pFile, uint64_t nOffset)
{
    CWriteBuffer out(pFile);
    out.PutText("\r\nstartxref\r\n");
    PutUnsigned(out, nOffset);
    out.PutText("\r\n%%EOF\r\n");
    return out.Finish();
}

int CPdfWriter::WriteNewLine(CPdfFile* pFile)
{
    return pFile->Write("\r\n", 2);
}

int CPdfWriter::WriteXRefHeader(CPdfFile* pFile)
{
    static const char kHeader[] = "xref\r\n0 1\r\n0000000000 65535 f\r\n";
    return pFile->Write(kHeader, sizeof(kHeader) - 1);
}

int CPdfWriter::WriteXRefSubsection(CPdfFile* pFile, uint32_t nFirst, uint32_t nCount)
{
    CWriteBuffer out(pFile);
    PutUnsigned(out, nFirst);
    out.Put(' ');
    PutUnsigned(out, nCount);
    out.Put("\r\n", 2);
    return out.Finish();
}

int CPdfWriter::WriteXRefEntry(CPdfFile* pFile, uint64_t nOffset, uint32_t nGeneration)
{
    CWriteBuffer out(pFile);
    PutUnsigned(out, nOffset, 10);
    out.Put(' ');
    PutUnsigned(out, nGeneration, 5);
    out.Put(" n\r\n", 4);
    return out.Finish();
}

int CPdfWriter::WriteTrailerKeyword(CPdfFile* pFile)
{
    static const char kTrailer[] = "\r\ntrailer\r\n";
    return pFile->Write(kTrailer, sizeof(kTrailer) - 1);
}

int CPdfWriter::BeginObject(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration)
{
    CWriteBuffer out(pFile);
    out.Put("\r\n", 2);
    PutUnsigned(out, nNumber);
    out.Put(' ');
    PutUnsigned(out, nGeneration);
    out.Put(" obj ", 5);
    return out.Finish();
}

int CPdfWriter::EndObject(CPdfFile* pFile)
{
    static const char kEnd[] = "\r\nendobj\r\n";
    return pFile->Write(kEnd, sizeof(kEnd) - 1);
}

int CPdfWriter::WriteValue(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, const CPdfObject* pValue,
                           CPdfSecurityHandler* pSecurity, bool bHexStrings)
{
    CWriteBuffer out(pFile);
    WriteValueTo(out, {nNumber, nGeneration, pSecurity, bHexStrings}, pValue);
    return out.Finish();
}

int CPdfWriter::WriteName(CPdfFile* pFile, const char* pName)
{
    CWriteBuffer out(pFile);
    PutName(out, pName);
    return out.Finish();
}

int CPdfWriter::WriteLiteralString(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, const void* pData,
                                   size_t nLength, CPdfSecurityHandler* pSecurity)
{
    CWriteBuffer out(pFile);
    PutString(out, nNumber, nGeneration, pData, nLength, pSecurity, false);
    return out.Finish();
}

int CPdfWriter::WriteHexString(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, const void* pData,
                               size_t nLength, CPdfSecurityHandler* pSecurity)
{
    CWriteBuffer out(pFile);
    PutString(out, nNumber, nGeneration, pData, nLength, pSecurity, true);
    return out.Finish();
}

int CPdfWriter::WriteSignatureDictionary(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration,
                                         const CPdfDictionary* pDictionary, CPdfSecurityHandler* pSecurity)
{
    const CPdfObject* pContents = pDictionary->Find("Contents");
    if (!pContents || pContents->GetType() != PDF_TYPE_STRING)
        return PDF_ERR_INVALID;
    // Only /Contents stays in the clear (the signature is patched into it in place); every
    // other string is encrypted like any string of the object, as readers decrypt it.
    const SValueContext context = {nNumber, nGeneration, pSecurity, false};
    CWriteBuffer out(pFile);
    out.Put("<<", 2);
    for (CPdfDictionary::Entry* e = pDictionary->First(); e && !out.Failed(); e = CPdfDictionary::Next(e)) {
        out.Put(' ');
        PutName(out, e->key);
        out.Put(' ');
        if (strcmp(e->key, "Contents") == 0) {
            const char* pData = nullptr;
            unsigned nLength = 0;
            static_cast<const CPdfSimpleObject*>(pContents)->GetString(&pData, &nLength);
            PutString(out, nNumber, nGeneration, pData, nLength, nullptr, true);
        } else {
            WriteValueTo(out, context, e->value);
        }
    }
    out.Put(">>", 2);
    return out.Finish();
}
