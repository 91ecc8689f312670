/*
 * Turns parser events into one numbered object by means of a state machine: number, generation,
 * "obj", value, "endobj". A simple value is stored through SetValue, while an array or dictionary
 * is passed to a nested loader that reports back through OnObjectLoaded. An event that does not
 * fit the state stops the parser with PDF_ERR_INVALID. Reaching "endobj" or "stream" stops it with
 * PDF_OK, unless a derived class overrides those hooks. Clear has to come before an instance is
 * used for another read.
 */
#include "core/PdfIndirectObject.h"

#include <string.h>

CPdfIndirectObject::CPdfIndirectObject(IPdfObjectSource* pDocument) : m_pDocument(pDocument) {}

CPdfIndirectObject::~CPdfIndirectObject()
{
    // ClearBase and not Clear: during destruction the virtual OnClear would no longer reach a
    // derived class.
    ClearBase();
}

void CPdfIndirectObject::Clear()
{
    ClearBase();
    OnClear();
}

void CPdfIndirectObject::ClearBase()
{
    if (m_pValue)
        m_pValue->Release();
    m_pValue = nullptr;
    if (m_pKept)
        m_pKept->Release();
    m_pKept = nullptr;
    // A loader is still here when a read was stopped inside an array or dictionary.
    delete m_pNested;
    m_pNested = nullptr;
    // The object number and generation are not reset; they keep the last values until a new read
    // replaces them.
    m_nState = kNumber;
    m_bFromObjectStream = false;
}

// The caller's reference is handed over, not added to, so the caller must not release it
// afterwards. An earlier container is let go first.
void CPdfIndirectObject::KeepAlive(CPdfObject* pContainer)
{
    if (m_pKept)
        m_pKept->Release();
    m_pKept = pContainer;
}

CPdfObjectLoader::CSource CPdfIndirectObject::Source() const
{
    // Strings of objects from an object stream are not encrypted on their own.
    return {m_bFromObjectStream ? nullptr : m_pDocument, m_nNumber, m_nGeneration, m_bNoDecryption};
}

// Owns pCreated from the call on, even when it refuses it: in a wrong state the value is released
// here, so callers have nothing to clean up.
void CPdfIndirectObject::SetValue(CPdfParser* pParser, CPdfObject* pCreated)
{
    if (m_nState != kValue) {
        if (pCreated)
            pCreated->Release();
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    m_pValue = pCreated;
    m_nState = kEndObj;
}

void CPdfIndirectObject::OnInteger(CPdfParser* pParser, int nValue)
{
    // The state gives an integer its meaning: in "12 0 obj 7 endobj" 12 is the number, 0 the
    // generation and 7 the value. Object number 0 and negative generations are refused.
    if (m_nState == kNumber && nValue > 0) {
        m_nNumber = nValue;
        m_nState = kGeneration;
    } else if (m_nState == kGeneration && nValue >= 0) {
        m_nGeneration = nValue;
        m_nState = kObj;
    } else if (m_nState == kValue) {
        CPdfObject* p = CPdfSimpleObject::CreateInteger(nValue);
        // A failed allocation must be caught here, because SetValue would take null for a valid
        // PDF null.
        if (p)
            SetValue(pParser, p);
        else
            pParser->Stop(PDF_ERR_NO_MEMORY);
    } else {
        pParser->Stop(PDF_ERR_INVALID);
    }
}

void CPdfIndirectObject::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    if (m_nState == kObj && strcmp(pKeyword, "obj") == 0) {
        m_nState = kValue;
    } else if (m_nState == kAfterDictionary && strcmp(pKeyword, "stream") == 0) {
        // The state changes before the virtual call, so an override can move it on. A derived
        // class that reads the data has to set kEndStream before "endstream" is accepted.
        m_nState = kStreamData;
        OnStreamBegin(pParser);
    } else if ((m_nState == kAfterDictionary || m_nState == kEndObj) && strcmp(pKeyword, "endobj") == 0) {
        OnEndObject(pParser);
    } else if (m_nState == kEndStream && strcmp(pKeyword, "endstream") == 0) {
        m_nState = kEndObj;
    } else {
        pParser->Stop(PDF_ERR_INVALID);
    }
}

void CPdfIndirectObject::OnName(CPdfParser* pParser, const char* pName)
{
    CPdfObject* p = m_nState == kValue ? CPdfSimpleObject::CreateName(pName) : nullptr;
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else if (!p)
        pParser->Stop(PDF_ERR_NO_MEMORY);
    else
        SetValue(pParser, p);
}

void CPdfIndirectObject::OnReal(CPdfParser* pParser, float fValue)
{
    // The qualified call bypasses an override of OnWideReal, so a derived class sees a real once
    // and not twice.
    CPdfIndirectObject::OnWideReal(pParser, fValue);
}

void CPdfIndirectObject::OnWideReal(CPdfParser* pParser, double dValue)
{
    CPdfObject* p = m_nState == kValue ? CPdfSimpleObject::CreateReal(dValue) : nullptr;
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else if (!p)
        pParser->Stop(PDF_ERR_NO_MEMORY);
    else
        SetValue(pParser, p);
}

void CPdfIndirectObject::OnBoolean(CPdfParser* pParser, int bValue)
{
    CPdfObject* p = m_nState == kValue ? CPdfSimpleObject::CreateBoolean(bValue != 0) : nullptr;
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else if (!p)
        pParser->Stop(PDF_ERR_NO_MEMORY);
    else
        SetValue(pParser, p);
}

void CPdfIndirectObject::OnNull(CPdfParser* pParser)
{
    // Null is stored as the value itself; the state alone then shows that a value was read.
    SetValue(pParser, nullptr);
}

void CPdfIndirectObject::OnString(CPdfParser* pParser, const char* pData, unsigned nLength)
{
    if (m_nState != kValue) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    CPdfObject* p = CPdfObjectLoader::MakeString(Source(), pParser, pData, nLength);
    if (p)
        SetValue(pParser, p);
}

void CPdfIndirectObject::OnArrayBegin(CPdfParser* pParser)
{
    if (m_nState != kValue) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    // The state stays kValue while the nested loader works, since OnObjectLoaded insists on it.
    m_pNested = CPdfObjectLoader::BeginNested(CreateLoader(true), true, this, pParser);
}

void CPdfIndirectObject::OnDictionaryBegin(CPdfParser* pParser)
{
    if (m_nState != kValue) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    m_pNested = CPdfObjectLoader::BeginNested(CreateLoader(false), false, this, pParser);
}

void CPdfIndirectObject::OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser)
{
    // Accepts only the loader started last, and only while a value is still due.
    if (pLoader != m_pNested || m_nState != kValue) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    // The value is taken out before its loader is deleted, and this object then becomes the
    // parser's handler again to receive what follows.
    m_pValue = m_pNested->TakeObject();
    delete m_pNested;
    m_pNested = nullptr;
    pParser->SetDataHandler(this);
    // Only a dictionary may be followed by "stream"; after any other value just "endobj" fits.
    m_nState = m_pValue && m_pValue->GetType() == PDF_TYPE_DICTIONARY ? kAfterDictionary : kEndObj;
}

void CPdfIndirectObject::OnArrayEnd(CPdfParser* pParser)
{
    // The end of a proper array goes to its nested loader, so one arriving here has no matching
    // start.
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfIndirectObject::OnDictionaryEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfIndirectObject::OnData(CPdfParser* pParser, const unsigned char*, unsigned, int)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfIndirectObject::OnProcedureBegin(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfIndirectObject::OnProcedureEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfIndirectObject::OnStreamBegin(CPdfParser* pParser)
{
    // Ends the read successfully with the dictionary as the value; the stream data is left to
    // overrides.
    pParser->Stop(PDF_OK);
}

void CPdfIndirectObject::OnEndObject(CPdfParser* pParser)
{
    pParser->Stop(PDF_OK);
}
