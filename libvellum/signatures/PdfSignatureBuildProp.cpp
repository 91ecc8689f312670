/*
 * Holds the build information of a new signature and writes it out as nested PDF dictionaries. The
 * outer object owns up to three entries by pointer and gives each its own dictionary; an entry in
 * turn owns heap copies of its OS texts. A failure stops the writing but leaves in the target
 * dictionary what was already stored there.
 */
#include "signatures/PdfSignatureBuildProp.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"

#include <new>

CPdfSignatureBuildData::~CPdfSignatureBuildData()
{
    for (unsigned i = 0; i < m_os.Size(); ++i)
        delete m_os[i];
}

int CPdfSignatureBuildData::AddOS(const CPdfStringT<unsigned short>& os)
{
    CPdfStringBuffer* pCopy = new (std::nothrow) CPdfStringBuffer();
    // The tests run left to right, so the copy joins the list only once it is allocated and
    // filled. On failure the list does not hold it, and this delete, harmless on null, frees it.
    if (!pCopy || pCopy->Append(os) != PDF_OK || m_os.Append(pCopy) != PDF_OK) {
        delete pCopy;
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

int CPdfSignatureBuildData::Serialize(CPdfDictionary* pDictionary) const
{
    // Later steps run only while this is PDF_OK, so the first error skips the rest and reaches the
    // caller.
    int status = PDF_OK;
    if (m_name.Length() != 0) {
        CPdfStringBufferT<char> name;
        status = name.Append(m_name);
        if (status == PDF_OK)
            status = pDictionary->SetName("Name", name.Data());
    }
    if (status == PDF_OK && m_date.Length() != 0)
        status = pDictionary->SetText("Date", m_date);
    if (status == PDF_OK && m_nRevision > 0)
        status = pDictionary->SetInteger("R", m_nRevision);
    if (status == PDF_OK && m_bPreRelease)
        status = pDictionary->SetBoolean("PreRelease", true);
    if (status == PDF_OK && m_os.Size() != 0) {
        CPdfArray* pArray = CPdfArray::Create();
        if (!pArray)
            return PDF_ERR_NO_MEMORY;
        // The loop index is also the array position, so two texts land at 0 and 1.
        for (unsigned i = 0; i < m_os.Size() && status == PDF_OK; ++i)
            status = pArray->SetText(i, *m_os[i]);
        if (status == PDF_OK)
            status = pDictionary->SetValue("OS", pArray);
        pArray->Release();
    }
    if (status == PDF_OK && m_bNonEFontNoWarn)
        status = pDictionary->SetBoolean("NonEFontNoWarn", true);
    if (status == PDF_OK && m_bTrustedMode)
        status = pDictionary->SetBoolean("TrustedMode", true);
    if (status == PDF_OK && m_revisionText.Length() != 0)
        status = pDictionary->SetText("REx", m_revisionText);
    return status;
}

void CPdfSignatureBuildData::Dump(const char* title) const
{
    PdfTrace("%s:\n", title);
    m_name.Dump("Name");
    m_date.Dump("Date");
    PdfTrace("Revision: %d\n", m_nRevision);
    PdfTrace("PreRelease: %d\n", m_bPreRelease ? 1 : 0);
    for (unsigned i = 0; i < m_os.Size(); ++i)
        m_os[i]->Dump("  OS");
    PdfTrace("NonEFontNoWarn: %d\n", m_bNonEFontNoWarn ? 1 : 0);
    PdfTrace("TrustedMode: %d\n", m_bTrustedMode ? 1 : 0);
    m_revisionText.Dump("Revision Text");
}

CPdfSignatureBuildProp::~CPdfSignatureBuildProp()
{
    delete m_pFilter;
    delete m_pPubSec;
    delete m_pApp;
}

int CPdfSignatureBuildProp::Replace(CPdfSignatureBuildData** ppSlot, CPdfSignatureBuildData* pData)
{
    // Setting the entry already held must not delete it, or the slot would dangle. The destructor
    // deletes all three slots, so one object must never sit in two of them.
    if (*ppSlot != pData)
        delete *ppSlot;
    *ppSlot = pData;
    return PDF_OK;
}

int CPdfSignatureBuildProp::Serialize(CPdfDictionary* pDictionary) const
{
    const struct {
        const char* key;
        const CPdfSignatureBuildData* pData;
    } kEntries[] = {{"Filter", m_pFilter}, {"PubSec", m_pPubSec}, {"App", m_pApp}};
    for (const auto& entry : kEntries) {
        if (!entry.pData)
            continue;
        CPdfDictionary* pEntry = CPdfDictionary::Create();
        if (!pEntry)
            return PDF_ERR_NO_MEMORY;
        // An entry is attached once fully written: if PubSec fails here, Filter is already in the
        // target and App is never tried.
        int status = entry.pData->Serialize(pEntry);
        if (status == PDF_OK)
            status = pDictionary->SetValue(entry.key, pEntry);
        pEntry->Release();
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

void CPdfSignatureBuildProp::Dump(const char* title) const
{
    PdfTrace("%s:\n", title);
    if (m_pFilter)
        m_pFilter->Dump("Build Data Filter");
}
