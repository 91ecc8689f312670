#ifndef VELLUM_CORE_PDFWRITER_H
#define VELLUM_CORE_PDFWRITER_H

#include <stddef.h>
#include <stdint.h>

class CPdfDictionary;
class CPdfFile;
class CPdfObject;
class CPdfSecurityHandler;

// Formats an unsigned value in decimal with a terminating zero; -999 when nSize is 1 or less
// or the digits and the terminator do not fit.
int PdfUIntToStr(uint32_t nValue, char* pBuffer, size_t nSize);

// Room for any float PdfFormatFixed writes, terminator included.
const unsigned kPdfFixedSize = 64;
// What "%.<nDecimals>f" gives in the C locale (nDecimals 0 to 6) whatever the process locale,
// non-finite values as 0; zero-terminated. Returns the length.
unsigned PdfFormatFixed(float fValue, unsigned nDecimals, char* pBuffer);

// Everything the engine writes in PDF syntax: values, object frames, cross-reference lines,
// trailer keyword, startxref and header. Every operation writes at the file's position and
// returns 0 or the first failure; what was written before a failure stays in the file. The
// class holds nothing; the writers of the engine derive from it.
class CPdfWriter {
public:
    // "%PDF-<version>\r\n".
    static int WriteHeader(CPdfFile* pFile, const char* pVersion);
    // "\r\nstartxref\r\n<offset>\r\n%%EOF\r\n".
    static int WriteStartXRef(CPdfFile* pFile, uint64_t nOffset);
    static int WriteNewLine(CPdfFile* pFile);
    // "xref\r\n0 1\r\n0000000000 65535 f\r\n".
    static int WriteXRefHeader(CPdfFile* pFile);
    static int WriteXRefSubsection(CPdfFile* pFile, uint32_t nFirst, uint32_t nCount);
    // Ten-digit offset, five-digit generation, "n".
    static int WriteXRefEntry(CPdfFile* pFile, uint64_t nOffset, uint32_t nGeneration);
    static int WriteTrailerKeyword(CPdfFile* pFile);
    // "\r\n<number> <generation> obj ".
    static int BeginObject(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration);
    // "\r\nendobj\r\n".
    static int EndObject(CPdfFile* pFile);

    // One value (null writes "null"), recursing into containers. Strings are encrypted with the
    // key of object nNumber nGeneration when the handler encrypts; bHexStrings writes every
    // string in hexadecimal form. Reals are written with six decimals in the C locale whatever
    // the process locale, non-finite ones as 0. -997 for an unknown type.
    static int WriteValue(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, const CPdfObject* pValue,
                          CPdfSecurityHandler* pSecurity, bool bHexStrings);
    // "/" and the escaped name bytes up to the terminating zero.
    static int WriteName(CPdfFile* pFile, const char* pName);
    // All nLength bytes, NUL bytes included.
    static int WriteLiteralString(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, const void* pData,
                                  size_t nLength, CPdfSecurityHandler* pSecurity);
    static int WriteHexString(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, const void* pData,
                              size_t nLength, CPdfSecurityHandler* pSecurity);
    // A signature dictionary: /Contents must be a string and is written in hexadecimal without
    // encryption (the signature code patches it in place); -999 otherwise, with nothing
    // written. Every other entry is written as WriteValue writes it, without hex strings and
    // with its strings encrypted, since readers decrypt every string but /Contents.
    static int WriteSignatureDictionary(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration,
                                        const CPdfDictionary* pDictionary, CPdfSecurityHandler* pSecurity);

protected:
    CPdfWriter() = default;
    ~CPdfWriter() = default;
};

#endif
