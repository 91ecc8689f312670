#ifndef VELLUM_CORE_PDFPARSER_H
#define VELLUM_CORE_PDFPARSER_H

#include <stddef.h>

// Push tokeniser of PDF and PostScript syntax: chunks of any size go in, every complete token
// becomes one event on the current receiver, partial tokens are kept across chunks.
class CPdfParser {
public:
    // Event receiver. The pointers passed are valid only during the call; a receiver reports a
    // failure by calling Stop on the parser.
    class IDataHandler {
    public:
        virtual void OnKeyword(CPdfParser* pParser, const char* pKeyword) = 0;
        virtual void OnName(CPdfParser* pParser, const char* pName) = 0;
        virtual void OnInteger(CPdfParser* pParser, int nValue) = 0;
        virtual void OnReal(CPdfParser* pParser, float fValue) = 0;
        virtual void OnBoolean(CPdfParser* pParser, int bValue) = 0;
        virtual void OnNull(CPdfParser* pParser) = 0;
        virtual void OnString(CPdfParser* pParser, const char* pData, unsigned nLength) = 0;
        virtual void OnArrayBegin(CPdfParser* pParser) = 0;
        virtual void OnArrayEnd(CPdfParser* pParser) = 0;
        virtual void OnDictionaryBegin(CPdfParser* pParser) = 0;
        virtual void OnDictionaryEnd(CPdfParser* pParser) = 0;
        // bLast is 1 on the call that completes the requested count.
        virtual void OnData(CPdfParser* pParser, const unsigned char* pData, unsigned nLength, int bLast) = 0;
        virtual void OnProcedureBegin(CPdfParser* pParser) = 0;
        virtual void OnProcedureEnd(CPdfParser* pParser) = 0;
        // A real that needs double precision: an integer token beyond the 32-bit range, read as
        // a real of its value (never wrapped). Receivers that keep objects take the whole value;
        // for the others it is an ordinary real.
        virtual void OnWideReal(CPdfParser* pParser, double dValue) { OnReal(pParser, static_cast<float>(dValue)); }

    protected:
        ~IDataHandler() = default;
    };

    // Hostile-input bounds: one token's bytes and the nesting of arrays, dictionaries and
    // procedures together; beyond them the parse stops with -999.
    static constexpr unsigned kMaxTokenLength = 4u << 20;
    static constexpr unsigned kMaxNesting = 256;

    CPdfParser();
    CPdfParser(const CPdfParser&) = delete;
    CPdfParser& operator=(const CPdfParser&) = delete;
    virtual ~CPdfParser();

    // Null drops the events (the bytes are still scanned).
    void SetDataHandler(IDataHandler* pHandler);
    // 1: chunk consumed, more wanted; 0: stopped, or the last chunk is done (see GetStatus).
    int Parse(const void* pData, size_t nLength, bool bLast);
    // From inside an event: no further byte is consumed. A non-zero status is kept.
    void Stop(int nStatus);
    int GetStatus() const { return m_nStatus; }
    // Bytes of the last Parse call's chunk that were consumed before it returned.
    size_t GetConsumed() const { return m_nConsumed; }
    // From inside an event: the next nCount bytes go to OnData untokenised.
    void SetRawDataMode(unsigned nCount) { m_nRawCount = nCount; }

private:
    enum TokenKind { kNone, kRegular, kLiteral, kName, kLess, kHex, kGreater };

    const unsigned char* Step(const unsigned char* p, const unsigned char* end);
    const unsigned char* StepNone(const unsigned char* p, const unsigned char* end);
    const unsigned char* StepRegular(const unsigned char* p, const unsigned char* end);
    const unsigned char* StepLiteral(const unsigned char* p, const unsigned char* end);
    const unsigned char* StepLiteralSpecial(const unsigned char* p);
    const unsigned char* StepName(const unsigned char* p, const unsigned char* end);
    const unsigned char* StepHex(const unsigned char* p, const unsigned char* end);
    const unsigned char* PassRawData(const unsigned char* p, const unsigned char* end);
    void Finish();
    bool Append(unsigned char c)
    {
        if (!Reserve())
            return false;
        m_pToken[m_nLength++] = static_cast<char>(c);
        return true;
    }
    // Room for a few more bytes and a terminator.
    bool Reserve() { return m_nLength + 16 <= m_nCapacity || Grow(); }
    bool Grow();
    bool Open(int* pDepth);
    void DeliverRegular();
    void DeliverName();

    IDataHandler* m_pHandler;
    int m_nStatus = 0;
    bool m_bStopped = false;
    unsigned m_nRawCount = 0;
    size_t m_nConsumed = 0;
    char* m_pToken = nullptr;
    unsigned m_nCapacity = 0;
    unsigned m_nLength = 0;
    TokenKind m_nKind = kNone;
    int m_nEscape = 0;
    int m_nEscapeValue = 0;
    int m_nParenDepth = 0;
    int m_nArrayDepth = 0;
    int m_nDictDepth = 0;
    int m_nProcDepth = 0;
    bool m_bComment = false;
};

// A receiver that ignores every event: the parser's own when it has none, and a base for
// receivers that want only a few.
class CPdfIgnoredEvents : public CPdfParser::IDataHandler {
public:
    void OnKeyword(CPdfParser*, const char*) override {}
    void OnName(CPdfParser*, const char*) override {}
    void OnInteger(CPdfParser*, int) override {}
    void OnReal(CPdfParser*, float) override {}
    void OnBoolean(CPdfParser*, int) override {}
    void OnNull(CPdfParser*) override {}
    void OnString(CPdfParser*, const char*, unsigned) override {}
    void OnArrayBegin(CPdfParser*) override {}
    void OnArrayEnd(CPdfParser*) override {}
    void OnDictionaryBegin(CPdfParser*) override {}
    void OnDictionaryEnd(CPdfParser*) override {}
    void OnData(CPdfParser*, const unsigned char*, unsigned, int) override {}
    void OnProcedureBegin(CPdfParser*) override {}
    void OnProcedureEnd(CPdfParser*) override {}
};

#endif
