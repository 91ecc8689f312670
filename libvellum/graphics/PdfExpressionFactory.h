#ifndef VELLUM_GRAPHICS_PDFEXPRESSIONFACTORY_H
#define VELLUM_GRAPHICS_PDFEXPRESSIONFACTORY_H

#include "core/PdfParser.h"

// The compiler of PostScript calculator programs: parser events become a list of operator
// objects per procedure; each level of braces is read by a factory of its own, so nesting
// takes no recursion in the parser. The finished program is laid out as one array of steps,
// which evaluation runs over a stack of floats.
class CPdfExpressionFactory final : public CPdfParser::IDataHandler {
public:
    class COperator {
    public:
        explicit COperator(int nCode) : code(nCode) {}
        COperator(const COperator&) = delete;
        COperator& operator=(const COperator&) = delete;
        // Destroys the operators after it as well, one at a time.
        virtual ~COperator();

        // The following operator of its list, owned.
        COperator* next = nullptr;
        // Which operator this is: programs run in one loop over the codes, without a call
        // per operator.
        const int code;
    };

    // Programs longer than this are refused (-999).
    static const unsigned kMaxOperators = 65536;
    // Values on the operand stack.
    static const int kStackSize = 100;

    CPdfExpressionFactory() = default;
    CPdfExpressionFactory(const CPdfExpressionFactory&) = delete;
    CPdfExpressionFactory& operator=(const CPdfExpressionFactory&) = delete;
    ~CPdfExpressionFactory();

    // The program once its closing brace has been read, else null.
    COperator* GetProgram() const { return m_bClosed ? m_pRoot : nullptr; }
    // Operators compiled for the whole program so far.
    unsigned GetOperatorCount() const { return *m_pCount; }
    // Runs the program on the stack; -999 without one.
    int Run(float** ppTop, float* pBase, float* pLimit) const;

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
    void OnName(CPdfParser* pParser, const char*) override { Refuse(pParser); }
    void OnInteger(CPdfParser* pParser, int nValue) override;
    void OnReal(CPdfParser* pParser, float fValue) override;
    void OnBoolean(CPdfParser* pParser, int bValue) override;
    void OnNull(CPdfParser* pParser) override { Refuse(pParser); }
    void OnString(CPdfParser* pParser, const char*, unsigned) override { Refuse(pParser); }
    void OnArrayBegin(CPdfParser* pParser) override { Refuse(pParser); }
    void OnArrayEnd(CPdfParser* pParser) override { Refuse(pParser); }
    void OnDictionaryBegin(CPdfParser* pParser) override { Refuse(pParser); }
    void OnDictionaryEnd(CPdfParser* pParser) override { Refuse(pParser); }
    void OnData(CPdfParser* pParser, const unsigned char*, unsigned, int) override { Refuse(pParser); }
    void OnProcedureBegin(CPdfParser* pParser) override;
    void OnProcedureEnd(CPdfParser* pParser) override;

private:
    CPdfExpressionFactory(CPdfExpressionFactory* pParent, unsigned* pCount) : m_pParent(pParent), m_pCount(pCount) {}

    // Tokens after the program's closing brace are ignored.
    bool Ignored() const { return m_bClosed && !m_pParent; }
    void Refuse(CPdfParser* pParser);
    // Links the operator after the current one; false (after a Stop) when it is null or one
    // too many.
    bool Append(CPdfParser* pParser, COperator* pOperator);
    void AppendValue(CPdfParser* pParser, float fValue);
    void AppendIf(CPdfParser* pParser, bool bElse);
    // A finished child's procedure becomes pending here.
    void TakeProcedure(COperator* pProcedure);
    void DropPending();

    COperator* m_pRoot = nullptr;
    COperator* m_pCurrent = nullptr;
    COperator* m_pFirstPending = nullptr;
    COperator* m_pSecondPending = nullptr;
    CPdfExpressionFactory* m_pParent = nullptr;
    CPdfExpressionFactory* m_pChild = nullptr;
    // Operators compiled for the whole program, shared with the child factories.
    unsigned m_nCount = 0;
    unsigned* m_pCount = &m_nCount;
    bool m_bClosed = false;
};

#endif
