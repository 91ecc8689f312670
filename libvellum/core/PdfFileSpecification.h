#ifndef VELLUM_CORE_PDFFILESPECIFICATION_H
#define VELLUM_CORE_PDFFILESPECIFICATION_H

#include "core/PdfString.h"
#include "core/PdfVector.h"

class CPdfDocument;
class CPdfObject;
class CPdfUpdate;

// A file specification: a plain string, or a /Filespec dictionary with /FS, /F, /UF and /EF.
class CPdfFileSpecification {
public:
    CPdfFileSpecification() = default;
    CPdfFileSpecification(const CPdfFileSpecification&) = delete;
    CPdfFileSpecification& operator=(const CPdfFileSpecification&) = delete;

    // Reads a value (a reference is followed); everything an earlier Load read is forgotten first.
    int Load(CPdfDocument* pDocument, CPdfObject* pValue);
    // The /FS name, zero-terminated; null when absent.
    const char* FileSystem() const;
    const unsigned char* GetFileName(unsigned* pLength) const;
    // Zero-terminated UTF-16; null when absent.
    const unsigned short* GetUnicodeFileName() const;
    // Sets the Unicode name and the byte name derived from it.
    int SetUnicodeFileName(const unsigned short* pText);
    // Object number of the embedded file stream (0: none) and its generation.
    int GetEmbeddedFileNumber() const { return m_nEmbeddedNumber; }
    int GetEmbeddedFileGeneration() const { return m_nEmbeddedGeneration; }
    // The file is the document's own then: a file system the specification named (a URL)
    // no longer applies.
    void SetEmbeddedFile(int nNumber, int nGeneration)
    {
        m_nEmbeddedNumber = nNumber;
        m_nEmbeddedGeneration = nGeneration;
        m_strFileSystem.Empty();
    }
    // A new /Filespec object in the update (never over an existing one): /FS, /F and /UF as
    // far as they are known, /EF /F and /UF the embedded file.
    int Serialize(CPdfUpdate* pUpdate, int* pNumber, int* pGeneration) const;

private:
    void Reset();
    int LoadDictionary(CPdfDocument* pDocument, class CPdfDictionary* pDict);
    int SetUnicodeFromString(const char* pData, unsigned nLength);

    CPdfAsciiStringBuffer m_strFileSystem;
    CPdfStringBuffer m_unicodeName;
    bool m_bHasUnicodeName = false;
    CPdfByteVector m_byteName;
    int m_nEmbeddedNumber = 0;
    int m_nEmbeddedGeneration = 0;
};

#endif
