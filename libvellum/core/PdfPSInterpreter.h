#ifndef VELLUM_CORE_PDFPSINTERPRETER_H
#define VELLUM_CORE_PDFPSINTERPRETER_H

#include "core/PdfMap.h"
#include "core/PdfObjectLoader.h"
#include "core/PdfParser.h"

class CPdfPSInterpreter;

// An operator: gets the interpreter and the context it was registered with; non-zero stops.
typedef int (*PdfPSOperator)(CPdfPSInterpreter* pInterpreter, void* pContext);

// The PostScript subset of CMaps: literals go on the operand stack, names defined in the
// dictionary stack push their values, every other executable name is an operator (seven
// built in, the rest registered by the owner). Procedures are not supported.
class CPdfPSInterpreter : public CPdfParser::IDataHandler, public CPdfObjectLoader::IDelegate {
public:
    // Hostile-input bounds of the two stacks; a push beyond them gives -992.
    static constexpr unsigned kMaxOperands = 65536;
    static constexpr unsigned kMaxDictionaries = 256;
    // Bytes of strings and names that dup and defined names may copy in all; a few bytes of
    // program must not make gigabytes of copies.
    static constexpr unsigned long long kMaxCopiedBytes = 64ull << 20;

    CPdfPSInterpreter() = default;
    CPdfPSInterpreter(const CPdfPSInterpreter&) = delete;
    CPdfPSInterpreter& operator=(const CPdfPSInterpreter&) = delete;
    virtual ~CPdfPSInterpreter();

    // Creates the bottom dictionary and takes the parser's events; -999 when already done.
    int Init();
    // The parser the owner feeds the PostScript bytes to.
    CPdfParser* GetParser() { return &m_parser; }
    // A null function makes the name fall back to the built-in operator.
    int RegisterOperator(const char* pName, PdfPSOperator pFunction, void* pContext);

    int Push(CPdfObject* pObject);
    int Pop(CPdfObject** ppObject = nullptr);
    int Top(CPdfObject** ppObject) const;
    // Read the top operand without removing it.
    int PopName(const char** ppName) const;
    int PopString(const char** ppData, unsigned* pLength) const;
    int PopInteger(int* pValue) const;
    // Stores the object (retained) under the key in the top dictionary.
    int Define(const char* pKey, CPdfObject* pObject);

    // A copy of a simple value to push, within the copy budget (-992 beyond it).
    int CopyForPush(const CPdfObject* pValue, CPdfObject** ppCopy);

    // Built-in operators; the dictionary stack is theirs to change.
    int PushDictionary(CPdfDictionary* pDict);
    int PopDictionary();
    CPdfDictionary* CurrentDictionary() const;
    unsigned DictionaryCount() const { return m_nDictCount; }
    unsigned OperandCount() const { return m_nOperandCount; }

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
    void OnName(CPdfParser* pParser, const char* pName) override;
    void OnInteger(CPdfParser* pParser, int nValue) override;
    void OnReal(CPdfParser* pParser, float fValue) override;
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
    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) override;

private:
    struct COperator {
        PdfPSOperator pFunction;
        void* pContext;
    };
    typedef CPdfMap<const char*, COperator, CPdfStrOrder> OperatorTable;

    // Pushes a created value and drops the creator's reference; stops the parse on failure.
    void PushCreated(CPdfParser* pParser, CPdfObject* pCreated);
    void Execute(CPdfParser* pParser, const char* pName);

    CPdfObjectLoader* m_pNested = nullptr;
    CPdfObject** m_pOperands = nullptr;
    unsigned m_nOperandCapacity = 0;
    unsigned m_nOperandCount = 0;
    CPdfDictionary** m_pDicts = nullptr;
    unsigned m_nDictCapacity = 0;
    unsigned m_nDictCount = 0;
    OperatorTable m_operators;
    unsigned long long m_nCopiedBytes = 0;
    CPdfParser m_parser;
};

#endif
