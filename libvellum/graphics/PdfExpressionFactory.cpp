#include "graphics/PdfExpressionFactory.h"

#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"

#include <algorithm>
#include <limits.h>
#include <math.h>
#include <new>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef CPdfExpressionFactory::COperator COperator;

namespace {

const double kPi = 3.14159265358979323846;

// Operands taken as integers: truncated toward zero within the 32-bit range, NaN as the minimum.
int64_t Integer(float v)
{
    return PdfTruncateToInt(static_cast<double>(v), INT_MIN, INT_MAX);
}

#define NEED(n)                                \
    if (*ppTop - pBase < (n))                  \
        return PDF_ERR_UNDERFLOW;
#define ROOM(n)                                \
    if (pLimit - *ppTop < (n))                 \
        return PDF_ERR_OVERFLOW;

// An operator of the table: the body works on top, the stack's end, with pBase and pLimit.
#define CALC_OPERATOR(name, body)                                         \
    class op_##name : public COperator {                                  \
    public:                                                               \
        int Execute(float** ppTop, float* pBase, float* pLimit) override  \
        {                                                                 \
            (void)pBase;                                                  \
            (void)pLimit;                                                 \
            float*& top = *ppTop;                                         \
            (void)top;                                                    \
            body return PDF_OK;                                           \
        }                                                                 \
    };
#define UNARY(name, expr) CALC_OPERATOR(name, NEED(1) float x = top[-1]; top[-1] = static_cast<float>(expr);)
#define BINARY(name, expr) \
    CALC_OPERATOR(name, NEED(2) float a = top[-2]; float b = top[-1]; top[-2] = static_cast<float>(expr); --top;)
#define INTEGERS(name, expr) \
    CALC_OPERATOR(name, NEED(2) int64_t a = Integer(top[-2]); int64_t b = Integer(top[-1]); \
                  top[-2] = static_cast<float>(expr); --top;)
#define DIVISION(name, expr)                                                  \
    CALC_OPERATOR(name, NEED(2) int64_t a = Integer(top[-2]); int64_t b = Integer(top[-1]); \
                  if (b == 0) return PDF_ERR_WRONG_TYPE; top[-2] = static_cast<float>(expr); --top;)

UNARY(abs, fabsf(x))
BINARY(add, a + b)
INTEGERS(and, a & b)
CALC_OPERATOR(atan, NEED(2) float num = top[-2]; float den = top[-1];
              if (num == 0 && den == 0) return PDF_ERR_WRONG_TYPE;
              double angle = atan2(static_cast<double>(num), static_cast<double>(den)) * 180.0 / kPi;
              top[-2] = static_cast<float>(angle < 0 ? angle + 360.0 : angle); --top;)
// Zeros come in from either side; a shift of 32 or more clears every bit.
INTEGERS(bitshift, b >= 32 || b <= -32 ? 0
                   : b >= 0        ? static_cast<int32_t>(static_cast<uint32_t>(a) << b)
                                   : static_cast<int32_t>(static_cast<uint32_t>(a) >> -b))
UNARY(ceiling, ceilf(x))
CALC_OPERATOR(copy, NEED(1) int64_t k = Integer(top[-1]); --top; if (k < 0) return PDF_ERR_WRONG_TYPE;
              if (top - pBase < k) return PDF_ERR_UNDERFLOW; ROOM(k);
              memcpy(top, top - k, static_cast<size_t>(k) * sizeof(float)); top += k;)
UNARY(cos, cos(static_cast<double>(x) * kPi / 180.0))
UNARY(cvi, Integer(x))
CALC_OPERATOR(cvr, )
CALC_OPERATOR(div, NEED(2) if (top[-1] == 0) return PDF_ERR_WRONG_TYPE; top[-2] /= top[-1]; --top;)
CALC_OPERATOR(dup, NEED(1) ROOM(1) top[0] = top[-1]; ++top;)
BINARY(eq, a == b ? 1 : 0)
CALC_OPERATOR(exch, NEED(2) std::swap(top[-2], top[-1]);)
BINARY(exp, powf(a, b))
UNARY(floor, floorf(x))
BINARY(ge, a >= b ? 1 : 0)
BINARY(gt, a > b ? 1 : 0)
DIVISION(idiv, a / b)
CALC_OPERATOR(index, NEED(1) int64_t k = Integer(top[-1]); if (k < 0) return PDF_ERR_WRONG_TYPE;
              if (top - 1 - pBase < k + 1) return PDF_ERR_UNDERFLOW; top[-1] = top[-2 - k];)
BINARY(le, a <= b ? 1 : 0)
UNARY(ln, logf(x))
UNARY(log, log10f(x))
BINARY(lt, a < b ? 1 : 0)
DIVISION(mod, a % b)
BINARY(mul, a * b)
BINARY(ne, a == b ? 0 : 1)
UNARY(neg, -x)
// Booleans are 1 and 0 here: those two are negated as booleans, other integers bit by bit.
UNARY(not, Integer(x) == 0 ? 1 : Integer(x) == 1 ? 0 : ~Integer(x))
INTEGERS(or, a | b)
CALC_OPERATOR(pop, NEED(1) --top;)
CALC_OPERATOR(roll, NEED(2) int64_t n = Integer(top[-2]); int64_t j = Integer(top[-1]); top -= 2;
              if (n < 0 || top - pBase < n) return PDF_ERR_UNDERFLOW;
              if (n > 0) {
                  int64_t shift = (j % n + n) % n;
                  std::rotate(top - n, top - shift, top);
              })
UNARY(round, roundf(x))
UNARY(sin, sin(static_cast<double>(x) * kPi / 180.0))
UNARY(sqrt, sqrtf(x))
BINARY(sub, a - b)
UNARY(truncate, truncf(x))
INTEGERS(xor, a ^ b)

// A procedure: its next link is the first operator of its body.
class op_func : public COperator {
public:
    int Execute(float** ppTop, float* pBase, float* pLimit) override
    {
        for (COperator* p = next; p; p = p->next) {
            int status = p->Execute(ppTop, pBase, pLimit);
            if (status != PDF_OK)
                return status;
        }
        return PDF_OK;
    }
};

class op_push : public COperator {
public:
    explicit op_push(float fValue) : m_fValue(fValue) {}
    int Execute(float** ppTop, float*, float* pLimit) override
    {
        ROOM(1)
        *(*ppTop)++ = m_fValue;
        return PDF_OK;
    }

private:
    float m_fValue;
};

class op_if : public COperator {
public:
    op_if(COperator* pTrue, COperator* pFalse) : m_pTrue(pTrue), m_pFalse(pFalse) {}
    ~op_if() override
    {
        delete m_pTrue;
        delete m_pFalse;
    }
    int Execute(float** ppTop, float* pBase, float* pLimit) override
    {
        NEED(1)
        float fCondition = *--*ppTop;
        COperator* p = fCondition != 0 ? m_pTrue : m_pFalse;
        return p ? p->Execute(ppTop, pBase, pLimit) : PDF_OK;
    }

private:
    COperator* m_pTrue;
    COperator* m_pFalse;
};

template <typename T>
COperator* Make()
{
    return new (std::nothrow) T();
}

struct SOperatorEntry {
    const char* name;
    COperator* (*make)();
};

// Sorted by name in strcmp order.
const SOperatorEntry kOperators[] = {
    {"abs", Make<op_abs>},       {"add", Make<op_add>},     {"and", Make<op_and>},
    {"atan", Make<op_atan>},     {"bitshift", Make<op_bitshift>}, {"ceiling", Make<op_ceiling>},
    {"copy", Make<op_copy>},     {"cos", Make<op_cos>},     {"cvi", Make<op_cvi>},
    {"cvr", Make<op_cvr>},       {"div", Make<op_div>},     {"dup", Make<op_dup>},
    {"eq", Make<op_eq>},         {"exch", Make<op_exch>},   {"exp", Make<op_exp>},
    {"floor", Make<op_floor>},   {"ge", Make<op_ge>},       {"gt", Make<op_gt>},
    {"idiv", Make<op_idiv>},     {"index", Make<op_index>}, {"le", Make<op_le>},
    {"ln", Make<op_ln>},         {"log", Make<op_log>},     {"lt", Make<op_lt>},
    {"mod", Make<op_mod>},       {"mul", Make<op_mul>},     {"ne", Make<op_ne>},
    {"neg", Make<op_neg>},       {"not", Make<op_not>},     {"or", Make<op_or>},
    {"pop", Make<op_pop>},       {"roll", Make<op_roll>},   {"round", Make<op_round>},
    {"sin", Make<op_sin>},       {"sqrt", Make<op_sqrt>},   {"sub", Make<op_sub>},
    {"truncate", Make<op_truncate>}, {"xor", Make<op_xor>},
};

const SOperatorEntry* FindOperator(const char* name)
{
    size_t lo = 0, hi = sizeof(kOperators) / sizeof(kOperators[0]);
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = strcmp(name, kOperators[mid].name);
        if (c == 0)
            return &kOperators[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

}  // namespace

COperator::~COperator()
{
    COperator* p = next;
    while (p) {
        COperator* pNext = p->next;
        p->next = nullptr;
        delete p;
        p = pNext;
    }
}

CPdfExpressionFactory::~CPdfExpressionFactory()
{
    delete m_pRoot;
    DropPending();
    delete m_pChild;
}

int CPdfExpressionFactory::Run(float** ppTop, float* pBase, float* pLimit) const
{
    COperator* pProgram = GetProgram();
    return pProgram ? pProgram->Execute(ppTop, pBase, pLimit) : PDF_ERR_INVALID;
}

void CPdfExpressionFactory::Refuse(CPdfParser* pParser)
{
    if (!Ignored())
        pParser->Stop(PDF_ERR_INVALID);
}

void CPdfExpressionFactory::DropPending()
{
    delete m_pFirstPending;
    delete m_pSecondPending;
    m_pFirstPending = m_pSecondPending = nullptr;
}

bool CPdfExpressionFactory::Append(CPdfParser* pParser, COperator* pOperator)
{
    if (!pOperator) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return false;
    }
    if (++*m_pCount > kMaxOperators) {
        delete pOperator;
        pParser->Stop(PDF_ERR_INVALID);
        return false;
    }
    m_pCurrent->next = pOperator;
    m_pCurrent = pOperator;
    return true;
}

void CPdfExpressionFactory::AppendValue(CPdfParser* pParser, float fValue)
{
    if (Ignored())
        return;
    if (!m_pCurrent || m_pFirstPending) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    Append(pParser, new (std::nothrow) op_push(fValue));
}

void CPdfExpressionFactory::AppendIf(CPdfParser* pParser, bool bElse)
{
    if (!m_pFirstPending || (m_pSecondPending != nullptr) != bElse) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    op_if* pIf = new (std::nothrow) op_if(m_pFirstPending, m_pSecondPending);
    if (!pIf) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return;
    }
    m_pFirstPending = m_pSecondPending = nullptr;
    Append(pParser, pIf);
}

void CPdfExpressionFactory::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    if (Ignored())
        return;
    if (!m_pCurrent) {
        pParser->Stop(PDF_ERR_INVALID);
    } else if (strcmp(pKeyword, "if") == 0) {
        AppendIf(pParser, false);
    } else if (strcmp(pKeyword, "ifelse") == 0) {
        AppendIf(pParser, true);
    } else {
        const SOperatorEntry* pEntry = m_pFirstPending ? nullptr : FindOperator(pKeyword);
        if (pEntry)
            Append(pParser, pEntry->make());
        else
            pParser->Stop(PDF_ERR_INVALID);
    }
}

void CPdfExpressionFactory::OnInteger(CPdfParser* pParser, int nValue)
{
    AppendValue(pParser, static_cast<float>(nValue));
}

void CPdfExpressionFactory::OnReal(CPdfParser* pParser, float fValue)
{
    AppendValue(pParser, fValue);
}

void CPdfExpressionFactory::OnBoolean(CPdfParser* pParser, int bValue)
{
    AppendValue(pParser, bValue ? 1.0f : 0.0f);
}

void CPdfExpressionFactory::OnProcedureBegin(CPdfParser* pParser)
{
    if (Ignored())
        return;
    if (!m_pRoot) {
        m_pRoot = new (std::nothrow) op_func();
        if (!m_pRoot) {
            pParser->Stop(PDF_ERR_NO_MEMORY);
        } else if (++*m_pCount > kMaxOperators) {
            pParser->Stop(PDF_ERR_INVALID);
        } else {
            m_pCurrent = m_pRoot;
        }
        return;
    }
    if (m_pSecondPending) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    m_pChild = new (std::nothrow) CPdfExpressionFactory(this, m_pCount);
    if (!m_pChild) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return;
    }
    pParser->SetDataHandler(m_pChild);
    m_pChild->OnProcedureBegin(pParser);
}

void CPdfExpressionFactory::OnProcedureEnd(CPdfParser* pParser)
{
    if (Ignored())
        return;
    if (!m_pCurrent) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    m_pCurrent = nullptr;
    m_bClosed = true;
    // A procedure still pending when its enclosing one ends is dropped.
    DropPending();
    if (!m_pParent)
        return;
    CPdfExpressionFactory* pParent = m_pParent;
    pParent->m_pChild = nullptr;
    pParent->TakeProcedure(m_pRoot);
    m_pRoot = nullptr;
    pParser->SetDataHandler(pParent);
    delete this;
}

void CPdfExpressionFactory::TakeProcedure(COperator* pProcedure)
{
    if (!m_pFirstPending)
        m_pFirstPending = pProcedure;
    else
        m_pSecondPending = pProcedure;
}
