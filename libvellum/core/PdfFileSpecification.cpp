/*
 * Reads, edits and writes the name and embedded stream that identify a file in a PDF. Load empties
 * the object, follows a reference if there is one, and takes either a plain string as the byte
 * name or hands a dictionary to LoadDictionary. SetUnicodeFileName replaces both names, and
 * Serialize turns whatever is held into a new object of an update. The Unicode name has a presence
 * flag, while the other fields count as absent when empty or zero. A failed Load can leave the
 * fields partly filled.
 */
#include "core/PdfFileSpecification.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "core/PdfUpdate.h"
#include "fonts/PdfDocEncoding.h"

#include <string.h>

void CPdfFileSpecification::Reset()
{
    // A reused specification must not keep a name or file of the one it held before.
    m_strFileSystem.Empty();
    m_unicodeName.Empty();
    // The flag, not the length, tells an empty /UF from a missing one.
    m_bHasUnicodeName = false;
    m_byteName.Clear();
    m_nEmbeddedNumber = 0;
    m_nEmbeddedGeneration = 0;
}

const char* CPdfFileSpecification::FileSystem() const
{
    PdfTrace("CPdfFileSpecification::FileSystem()");
    PdfTrace("m_strFileSystem.Data(): %d", static_cast<int>(m_strFileSystem.Length()));
    // An empty buffer reads as absent, so a caller tests for null and not for an empty string.
    return m_strFileSystem.Length() ? m_strFileSystem.CStr() : nullptr;
}

const unsigned char* CPdfFileSpecification::GetFileName(unsigned* pLength) const
{
    *pLength = m_byteName.Size();
    return m_byteName.Data();
}

const unsigned short* CPdfFileSpecification::GetUnicodeFileName() const
{
    // A present but empty name comes back as an empty string, which is why the setters reserve
    // room for a terminator.
    return m_bHasUnicodeName ? m_unicodeName.CStr() : nullptr;
}

int CPdfFileSpecification::Load(CPdfDocument* pDocument, CPdfObject* pValue)
{
    Reset();
    if (!pValue || pValue->GetType() == PDF_TYPE_ARRAY)
        return PDF_ERR_WRONG_TYPE;
    // Owns the object a reference leads to, so it has to outlive every use of pValue below,
    // LoadDictionary included.
    CPdfIndirectObject resolver(pDocument);
    if (pValue->GetType() == PDF_TYPE_REFERENCE) {
        int n = 0, g = 0;
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&n, &g);
        int status = pDocument->LoadObject(n, g, &resolver);
        if (status != PDF_OK)
            return status;
        pValue = resolver.GetObject();
        // Only one step is followed: a reference that leads to another reference is refused, so a
        // cycle cannot trap the load.
        if (!pValue || pValue->GetType() == PDF_TYPE_ARRAY || pValue->GetType() == PDF_TYPE_REFERENCE)
            return PDF_ERR_WRONG_TYPE;
    }
    if (pValue->GetType() == PDF_TYPE_DICTIONARY)
        return LoadDictionary(pDocument, static_cast<CPdfDictionary*>(pValue));
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (static_cast<CPdfSimpleObject*>(pValue)->GetString(&pData, &nLength) != PDF_OK)
        return PDF_ERR_WRONG_TYPE;
    return m_byteName.Append(reinterpret_cast<const unsigned char*>(pData), nLength);
}

// The caller must have emptied m_unicodeName, since units are appended. The flag is set before the
// conversion and stays set if memory runs out.
int CPdfFileSpecification::SetUnicodeFromString(const char* pData, unsigned nLength)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
    m_bHasUnicodeName = true;
    int status = PDF_OK;
    // FE FF marks big-endian UTF-16: the bytes FE FF 00 41 give the single unit 0x0041. An odd
    // last byte is dropped by the i + 1 bound.
    if (nLength >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        for (unsigned i = 2; i + 1 < nLength && status == PDF_OK; i += 2)
            status = m_unicodeName.AppendChar(static_cast<unsigned short>(p[i] << 8 | p[i + 1]));
    } else {
        // Without the mark each byte is one PDFDocEncoding character and yields one unit.
        for (unsigned i = 0; i < nLength && status == PDF_OK; ++i)
            status = m_unicodeName.AppendChar(static_cast<unsigned short>(PdfDocEncodingToUnicode(nullptr, p[i])));
    }
    // An empty name still needs its terminator.
    return status == PDF_OK ? m_unicodeName.Reserve(1) : status;
}

int CPdfFileSpecification::LoadDictionary(CPdfDocument* pDocument, CPdfDictionary* pDict)
{
    // The caller's resolver may own pDict, so lookups go through a separate one that leaves that
    // dictionary alone.
    CPdfIndirectObject resolver(pDocument);
    const char* pData = nullptr;
    unsigned nLength = 0;
    int status = PDF_OK;
    if (pDict->GetName("FS", &pData, &resolver) == PDF_OK)
        status = m_strFileSystem.Assign(pData, static_cast<unsigned>(strlen(pData)));
    if (status != PDF_OK)
        return status;
    // /UF wins: /F is read only when /UF cannot be had as a string, so after a load from a
    // dictionary at most one of the two names is filled.
    if (pDict->GetString("UF", &pData, &nLength, &resolver) == PDF_OK)
        status = SetUnicodeFromString(pData, nLength);
    else if (pDict->GetString("F", &pData, &nLength, &resolver) == PDF_OK)
        status = m_byteName.Append(reinterpret_cast<const unsigned char*>(pData), nLength);
    if (status != PDF_OK)
        return status;

    CPdfDictionary* pFiles = nullptr;
    status = pDict->GetDictionary("EF", &pFiles, &resolver);
    // A missing /EF is normal, since the specification then names an outside file.
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (status != PDF_OK)
        return status;
    // The stream is looked up under the key that matches the name; a /UF name whose /EF holds only
    // /F falls through to the next test.
    if (m_bHasUnicodeName && pFiles->Find("UF"))
        return pFiles->GetReference("UF", &m_nEmbeddedNumber, &m_nEmbeddedGeneration);
    // With neither name known, /EF is ignored and the embedded number stays 0.
    if (m_bHasUnicodeName || m_byteName.Size())
        return pFiles->GetReference("F", &m_nEmbeddedNumber, &m_nEmbeddedGeneration);
    return PDF_OK;
}

int CPdfFileSpecification::SetUnicodeFileName(const unsigned short* pText)
{
    unsigned nLength = 0;
    // pText must be non-null and zero-terminated; the length excludes the zero.
    while (pText[nLength])
        ++nLength;
    m_byteName.Clear();
    int status = m_unicodeName.Assign(pText, nLength);
    if (status == PDF_OK)
        status = m_unicodeName.Reserve(1);
    if (status != PDF_OK)
        return status;
    m_bHasUnicodeName = true;
    bool bDocEncoded = true;
    // One unit without a PDFDocEncoding code is enough to switch the whole name to two bytes per
    // unit, so the forms are not mixed.
    for (unsigned i = 0; i < nLength && bDocEncoded; ++i)
        bDocEncoded = UnicodeToPdfDocEncoding(nullptr, pText[i]) <= 0xFF;
    for (unsigned i = 0; i < nLength && status == PDF_OK; ++i) {
        if (bDocEncoded) {
            status = m_byteName.Append(pText[i] < 128 ? static_cast<unsigned char>(pText[i]) : '?');
        } else {
            unsigned char pair[2] = {static_cast<unsigned char>(pText[i] & 0xFF), static_cast<unsigned char>(pText[i] >> 8)};
            status = m_byteName.Append(pair, 2);
        }
    }
    return status;
}

namespace {

// Both keys refer to the same stream, so a reader that knows only /F finds it as well. The local
// reference to the new dictionary is dropped whatever the status.
int SetEmbeddedFiles(CPdfDictionary* pSpec, int nNumber, int nGeneration)
{
    CPdfDictionary* pFiles = CPdfDictionary::Create();
    if (!pFiles)
        return PDF_ERR_NO_MEMORY;
    int status = pFiles->SetReference("F", nNumber, nGeneration);
    if (status == PDF_OK)
        status = pFiles->SetReference("UF", nNumber, nGeneration);
    if (status == PDF_OK)
        status = pSpec->SetValue("EF", pFiles);
    pFiles->Release();
    return status;
}

}  // namespace

// Only the names that are known are written: an empty /F would name a file that does not
// exist, and a URL specification must stay a URL.
int CPdfFileSpecification::Serialize(CPdfUpdate* pUpdate, int* pNumber, int* pGeneration) const
{
    CPdfDictionary* pSpec = CPdfDictionary::Create();
    if (!pSpec)
        return PDF_ERR_NO_MEMORY;
    int status = pSpec->SetName("Type", "Filespec");
    if (status == PDF_OK && m_strFileSystem.Length())
        status = pSpec->SetName("FS", m_strFileSystem.CStr());
    if (status == PDF_OK && m_byteName.Size())
        status = pSpec->SetString("F", m_byteName.Data(), m_byteName.Size());
    if (status == PDF_OK && m_bHasUnicodeName)
        status = pSpec->SetText("UF", CPdfStringT<unsigned short>(m_unicodeName.CStr(), m_unicodeName.Length()));
    // Object number 0 stands for no embedded file, and /EF is then left out.
    if (status == PDF_OK && m_nEmbeddedNumber != 0)
        status = SetEmbeddedFiles(pSpec, m_nEmbeddedNumber, m_nEmbeddedGeneration);
    uint32_t nNumber = 0, nGeneration = 0;
    if (status == PDF_OK)
        status = pUpdate->AddObject(pSpec, &nNumber, &nGeneration, false);
    pSpec->Release();
    // The outputs are written only on success; after a failure the caller's variables keep their
    // values.
    if (status == PDF_OK) {
        *pNumber = static_cast<int>(nNumber);
        *pGeneration = static_cast<int>(nGeneration);
    }
    return status;
}
