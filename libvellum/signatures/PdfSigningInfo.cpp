#include "signatures/PdfSigningInfo.h"

#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "signatures/PdfTimeStamp.h"

#include <new>

CPdfSigningInfo::~CPdfSigningInfo()
{
    for (unsigned i = 0; i < m_lockFields.Size(); ++i)
        delete m_lockFields[i];
    SetTimeStamp(nullptr);
}

int CPdfSigningInfo::AddLockField(const CPdfStringT<unsigned short>& name)
{
    CPdfStringBuffer* pCopy = new (std::nothrow) CPdfStringBuffer();
    if (!pCopy || pCopy->Append(name) != PDF_OK || m_lockFields.Append(pCopy) != PDF_OK) {
        delete pCopy;
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

void CPdfSigningInfo::SetTimeStamp(CPdfTimeStamp* pStamp)
{
    if (pStamp)
        pStamp->Retain();
    if (m_pTimeStamp)
        m_pTimeStamp->Release();
    m_pTimeStamp = pStamp;
}

void CPdfSigningInfo::Dump(const char* title) const
{
    PdfTrace("%s:\n", title);
    PdfTrace("SigType: 0x%4.4X\n", m_nType);
    PdfTrace("Filter: 0x%4.4X\n", m_nFilter);
    PdfTrace("SubFilter: 0x%4.4X\n", m_nSubFilter);
    PdfTrace("Digest Algorithm: 0x%4.4X\n", m_nDigest);
    PdfTrace("Encrypt Algorithm: 0x%4.4X\n", m_nEncrypt);
    m_reason.Dump("Reason");
    m_legalAttestation.Dump("Legal Attestation");
    m_signingTime.Dump("Time");
    m_signerName.Dump("Name");
    m_location.Dump("Location");
    m_contactInfo.Dump("Contact Info");
    PdfTrace("Create Timestamp Flag: %d\n", m_bCreateTimeStamp ? 1 : 0);
    m_timeStampUrl.Dump("TSS URL");
    PdfTrace("Add Rev Info Flag: %d\n", m_bAddRevInfo ? 1 : 0);
    PdfTrace("MDP Permissions: %d\n", m_nMdpPermissions);
    PdfTrace("Field Lock Action: %d\n", m_nFieldLockAction);
    for (unsigned i = 0; i < m_lockFields.Size(); ++i)
        m_lockFields[i]->Dump("  Field");
    m_buildProperties.Dump("Build Properties");
}
