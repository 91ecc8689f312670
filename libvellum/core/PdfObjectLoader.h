#ifndef VELLUM_CORE_PDFOBJECTLOADER_H
#define VELLUM_CORE_PDFOBJECTLOADER_H

#include "core/PdfObject.h"
#include "core/PdfParser.h"
#include "core/PdfVector.h"

class IPdfObjectSource;

// Builds one array or dictionary from parser events. A nested value gets a nested loader that
// takes the parser over and hands it back, so nesting needs no recursion in the parser.
class CPdfObjectLoader : public CPdfParser::IDataHandler {
public:
    class IDelegate {
    public:
        // Called from inside the event that completes the loader's object; the delegate may
        // delete the loader.
        virtual void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) = 0;

    protected:
        ~IDelegate() = default;
    };

    CPdfObjectLoader() = default;
    CPdfObjectLoader(const CPdfObjectLoader&) = delete;
    CPdfObjectLoader& operator=(const CPdfObjectLoader&) = delete;
    virtual ~CPdfObjectLoader() = default;

    // The built (or partial) object with the loader's reference; the loader then holds nothing.
    virtual CPdfObject* TakeObject() = 0;

    // Raw data and procedures have no place in an array or dictionary.
    void OnData(CPdfParser* pParser, const unsigned char* pData, unsigned nLength, int bLast) override;
    void OnProcedureBegin(CPdfParser* pParser) override;
    void OnProcedureEnd(CPdfParser* pParser) override;
    void SetDelegate(IDelegate* pDelegate) { m_pDelegate = pDelegate; }

    // Where the loader's strings come from: the document that may decrypt them, the enclosing
    // object's number and generation, and whether decryption is off.
    struct CSource {
        IPdfObjectSource* pDocument;
        int nNumber;
        int nGeneration;
        bool bNoDecryption;
    };

    // A string value, decrypted when the source requires it; null after a Stop.
    static CPdfObject* MakeString(const CSource& source, CPdfParser* pParser, const char* pData, unsigned nLength);
    // Creates a nested loader for an array or dictionary, hands it the parser and the begin event.
    static CPdfObjectLoader* StartNested(bool bArray, const CSource& source, IDelegate* pOwner, CPdfParser* pParser);
    // Hands a created nested loader (null: creating it failed, a stop with -1000) the parser and
    // the begin event.
    static CPdfObjectLoader* BeginNested(CPdfObjectLoader* pNested, bool bArray, IDelegate* pOwner,
                                         CPdfParser* pParser);
    // A plain loader for a nested array or dictionary of the source; null without memory.
    static CPdfObjectLoader* CreatePlain(bool bArray, const CSource& source);

protected:
    // Tells the delegate, or stops a top-level parse with 0. Must be the loader's last act.
    void Complete(CPdfParser* pParser);

    IDelegate* m_pDelegate = nullptr;
};

class CPdfArrayLoader : public CPdfObjectLoader, public CPdfObjectLoader::IDelegate {
public:
    explicit CPdfArrayLoader(bool bNoDecryption);
    CPdfArrayLoader(IPdfObjectSource* pDocument, int nNumber, int nGeneration, bool bNoDecryption);
    ~CPdfArrayLoader() override;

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
    CPdfObject* TakeObject() override;
    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) override;

protected:
    // The loader of a nested array or dictionary (null without memory); plain ones here.
    virtual CPdfObjectLoader* CreateNested(bool bArray) { return CreatePlain(bArray, m_source); }
    const CSource& GetSource() const { return m_source; }

private:
    enum State { kBefore, kCollecting, kOneHeld, kTwoHeld, kNested };

    bool Collecting() const { return m_nState >= kCollecting && m_nState <= kTwoHeld; }
    // Appends the held integers as integer elements; false after a Stop.
    bool Flush(CPdfParser* pParser);
    // Flushes, then appends the created value (null stays a PDF null when bNull).
    void FlushAndAdd(CPdfParser* pParser, CPdfObject* pCreated, bool bNull = false);
    void Nest(CPdfParser* pParser, bool bArray);

    CPdfArray* m_pArray = nullptr;
    CPdfObjectLoader* m_pNested = nullptr;
    int m_nHeld1 = 0;
    int m_nHeld2 = 0;
    CSource m_source;
    State m_nState = kBefore;
};

class CPdfDictionaryLoader : public CPdfObjectLoader, public CPdfObjectLoader::IDelegate {
public:
    explicit CPdfDictionaryLoader(bool bNoDecryption);
    CPdfDictionaryLoader(IPdfObjectSource* pDocument, int nNumber, int nGeneration, bool bNoDecryption);
    ~CPdfDictionaryLoader() override;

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
    CPdfObject* TakeObject() override;
    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) override;

protected:
    // The loader of a nested value under the pending key (null without memory); plain ones here.
    virtual CPdfObjectLoader* CreateNested(bool bArray) { return CreatePlain(bArray, m_source); }
    // A string value for the pending key; null after a Stop.
    virtual CPdfObject* CreateString(CPdfParser* pParser, const char* pData, unsigned nLength)
    {
        return MakeString(m_source, pParser, pData, nLength);
    }
    const CSource& GetSource() const { return m_source; }
    // The key whose value comes next (valid while ExpectsValue).
    const char* GetPendingKey() const { return m_key.Data(); }
    bool ExpectsValue() const { return m_nState == kValue; }

private:
    enum State { kBefore, kKey, kValue, kOneHeld, kTwoHeld, kNested };

    // Makes the name the pending key; false (after a Stop) when it cannot be held.
    bool SetPendingKey(CPdfParser* pParser, const char* pName);
    // Stores the created value under the pending key and expects the next key; false after a Stop.
    bool Store(CPdfParser* pParser, CPdfObject* pCreated);
    void Nest(CPdfParser* pParser, bool bArray);

    CPdfDictionary* m_pDict = nullptr;
    CPdfObjectLoader* m_pNested = nullptr;
    // Zero-terminated; as long as the parser lets a token be.
    CPdfVector<char, 128> m_key;
    int m_nHeld1 = 0;
    int m_nHeld2 = 0;
    CSource m_source;
    State m_nState = kBefore;
};

#endif
