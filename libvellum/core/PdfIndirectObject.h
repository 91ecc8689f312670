#ifndef VELLUM_CORE_PDFINDIRECTOBJECT_H
#define VELLUM_CORE_PDFINDIRECTOBJECT_H

#include "core/PdfObjectLoader.h"

class IPdfObjectSource;

// Reads one indirect object "n g obj value endobj" from parser events; a caller-owned
// instance is also the resolver of the typed getters. A stream ends the read at its "stream"
// keyword with the dictionary as the value.
class CPdfIndirectObject : public CPdfParser::IDataHandler, public CPdfObjectLoader::IDelegate {
public:
    explicit CPdfIndirectObject(IPdfObjectSource* pDocument);
    CPdfIndirectObject(const CPdfIndirectObject&) = delete;
    CPdfIndirectObject& operator=(const CPdfIndirectObject&) = delete;
    virtual ~CPdfIndirectObject();

    // Releases the value (and a container kept alive for the last resolution) and starts over;
    // the known length and the no-decryption flag stay.
    void Clear();
    IPdfObjectSource* GetDocument() const { return m_pDocument; }
    int GetObjectNumber() const { return m_nNumber; }
    int GetGeneration() const { return m_nGeneration; }
    // The loaded value, owned by this object; null for a PDF null or before loading.
    CPdfObject* GetObject() const { return m_pValue; }
    void SetFromObjectStream(bool bFrom) { m_bFromObjectStream = bFrom; }
    void SetKnownLength(int nLength) { m_nKnownLength = nLength; }
    void SetNoDecryption(bool bNoDecryption) { m_bNoDecryption = bNoDecryption; }
    bool GetNoDecryption() const { return m_bNoDecryption; }
    // Takes over one reference to the container a value was resolved from, until the next
    // Clear: the container may have been this object's own value.
    void KeepAlive(CPdfObject* pContainer);

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
    void OnName(CPdfParser* pParser, const char* pName) override;
    void OnInteger(CPdfParser* pParser, int nValue) override;
    void OnReal(CPdfParser* pParser, float fValue) override;
    void OnWideReal(CPdfParser* pParser, double dValue) override;
    void OnBoolean(CPdfParser* pParser, int bValue) override;
    void OnNull(CPdfParser* pParser) override;
    void OnString(CPdfParser* pParser, const char* pData, unsigned nLength) override;
    void OnArrayBegin(CPdfParser* pParser) override;
    void OnArrayEnd(CPdfParser* pParser) override;
    void OnDictionaryBegin(CPdfParser* pParser) override;
    void OnDictionaryEnd(CPdfParser* pParser) override;
    void OnData(CPdfParser* pParser, const unsigned char* pData, unsigned nLength, int bLast) override;
    void OnProcedureBegin(CPdfParser* pParser) override;
    void OnProcedureEnd(CPdfParser* pParser) override;

    virtual void OnStreamBegin(CPdfParser* pParser);
    virtual void OnEndObject(CPdfParser* pParser);
    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) override;

protected:
    enum State { kNumber, kGeneration, kObj, kValue, kAfterDictionary, kStreamData, kEndStream, kEndObj };

    // Called at the end of Clear, so that readers of stream data start over with the object.
    virtual void OnClear() {}
    // The loader of the value when it is an array or dictionary (null without memory).
    virtual CPdfObjectLoader* CreateLoader(bool bArray) { return CPdfObjectLoader::CreatePlain(bArray, Source()); }
    // Takes the value (null allowed) and expects "endobj".
    void SetValue(CPdfParser* pParser, CPdfObject* pCreated);
    CPdfObjectLoader::CSource Source() const;

    IPdfObjectSource* m_pDocument;
    int m_nNumber = 0;
    int m_nGeneration = 0;
    CPdfObject* m_pValue = nullptr;
    CPdfObjectLoader* m_pNested = nullptr;
    bool m_bFromObjectStream = false;
    int m_nKnownLength = 0;
    bool m_bNoDecryption = false;
    State m_nState = kNumber;
    CPdfObject* m_pKept = nullptr;

private:
    void ClearBase();
};

#endif
