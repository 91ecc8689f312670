/*
 * Compiles calculator programs from parser events and runs them on a float stack. The handlers
 * link operator objects into one list per procedure; a nested brace switches the parser to a child
 * factory, which hands its finished procedure back and deletes itself. That procedure waits as
 * pending until if or ifelse takes it. The outermost closing brace lays the lists out as one array
 * of steps with jumps for the branches, and Run walks that array, so it fails until that brace has
 * been read.
 */
#include "graphics/PdfExpressionFactory.h"

#include "core/PdfErrors.h"
#include "core/PdfVector.h"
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
    // The 64-bit return type leaves headroom for the callers: INT_MIN divided by -1 gives
    // 2147483648, which a 32-bit division could not hold.
    return PdfTruncateToInt(static_cast<double>(v), INT_MIN, INT_MAX);
}

// The operators, in table order, then the compiled forms.
#define CALC_OPERATORS(X)                                                                              \
    X(abs) X(add) X(and) X(atan) X(bitshift) X(ceiling) X(copy) X(cos) X(cvi) X(cvr) X(div) X(dup) X(eq) \
    X(exch) X(exp) X(floor) X(ge) X(gt) X(idiv) X(index) X(le) X(ln) X(log) X(lt) X(mod) X(mul) X(ne)     \
    X(neg) X(not) X(or) X(pop) X(roll) X(round) X(sin) X(sqrt) X(sub) X(truncate) X(xor)

// Table operators are numbered from 0 (abs 0, add 1), so -1 is free to mean "nothing applied".
// kOpIf and kOpFunc occur in the lists but not in the steps; the two jumps occur in the steps but
// not in the lists.
enum : int {
#define CALC_CODE(name) kOp_##name,
    CALC_OPERATORS(CALC_CODE)
#undef CALC_CODE
    kOpPush,
    kOpIf,
    kOpFunc,
    // Compiled forms of if and ifelse.
    kOpJumpUnless,
    kOpJump,
};

// A table operator: the code says which.
template <int nCode>
class op_table : public COperator {
public:
    op_table() : COperator(nCode) {}
};
#define CALC_CLASS(name) typedef op_table<kOp_##name> op_##name;
CALC_OPERATORS(CALC_CLASS)
#undef CALC_CLASS

// One step of the program as it runs: an operator's code, for a number its value and the
// operator applied with it, for a jump the step it goes to.
struct SStep {
    int code;
    // Set for kOpPush steps only; -1 means a plain push.
    int applied;
    float value;
    // An index into the steps. It may equal the step count, which ends the run.
    unsigned target;
};

// Pushes its value; a number followed by an arithmetic or comparison operator is compiled as
// one op_push that applies the operator to the value below it and the number at once.
class op_push : public COperator {
public:
    explicit op_push(float fValue) : COperator(kOpPush), m_fValue(fValue) {}
    float Value() const { return m_fValue; }
    int Applied() const { return m_nApplied; }
    void Apply(int nCode) { m_nApplied = nCode; }

private:
    float m_fValue;
    // -1 until an operator is merged in; a push takes no second one.
    int m_nApplied = -1;
};

class op_if : public COperator {
public:
    op_if(COperator* pTrue, COperator* pFalse) : COperator(kOpIf), m_pTrue(pTrue), m_pFalse(pFalse) {}
    ~op_if() override
    {
        // Deleting a head frees its whole body through the base destructor; a null false procedure
        // is harmless here.
        delete m_pTrue;
        delete m_pFalse;
    }
    // Procedure heads (op_func), the false one null for if.
    COperator* TrueProcedure() const { return m_pTrue; }
    COperator* FalseProcedure() const { return m_pFalse; }

private:
    COperator* m_pTrue;
    COperator* m_pFalse;
};

// A procedure: its next link is the first operator of its body. The program's procedure, once
// complete, is laid out as one array of steps with the bodies of if and ifelse in line, which
// evaluation runs without following links or nesting calls.
class op_func : public COperator {
public:
    op_func() : COperator(kOpFunc) {}

    int Compile()
    {
        // Laying starts after the head, since the op_func itself has nothing to run.
        m_steps.Clear();
        return Lay(next);
    }
    const SStep* Steps() const { return m_steps.Data(); }
    unsigned StepCount() const { return m_steps.Size(); }

private:
    // Nesting is bounded by the parser's, so the recursion is too.
    int Lay(const COperator* p)
    {
        for (; p; p = p->next) {
            int status = PDF_OK;
            if (p->code == kOpIf)
                status = LayIf(static_cast<const op_if*>(p));
            else if (p->code == kOpPush)
                status = m_steps.Append({kOpPush, static_cast<const op_push*>(p)->Applied(),
                                         static_cast<const op_push*>(p)->Value(), 0});
            else
                status = m_steps.Append({p->code, -1, 0.0f, 0});
            if (status != PDF_OK)
                return status;
        }
        return PDF_OK;
    }
    // Jump targets are known only after the body is laid, so they are filled in afterwards. For
    // "{1} {2} ifelse" starting at step t: the conditional jump at t goes to t+3, push 1 is t+1,
    // the jump at t+2 goes to t+4, and push 2 is t+3.
    int LayIf(const op_if* pIf)
    {
        unsigned nTest = m_steps.Size();
        int status = m_steps.Append({kOpJumpUnless, -1, 0.0f, 0});
        if (status == PDF_OK)
            status = Lay(pIf->TrueProcedure()->next);
        // A plain if needs no second jump: a false condition goes straight to the step after the
        // body.
        if (status != PDF_OK || !pIf->FalseProcedure()) {
            m_steps[nTest].target = m_steps.Size();
            return status;
        }
        unsigned nSkip = m_steps.Size();
        status = m_steps.Append({kOpJump, -1, 0.0f, 0});
        m_steps[nTest].target = m_steps.Size();
        if (status == PDF_OK)
            status = Lay(pIf->FalseProcedure()->next);
        m_steps[nSkip].target = m_steps.Size();
        return status;
    }

    CPdfVector<SStep, 16> m_steps;
};

// Operators of two reals that cannot fail (div is applied only with a divisor other than 0).
#define CALC_REAL_BINARY(X)                                                                          \
    X(add, a + b) X(eq, a == b ? 1 : 0) X(exp, powf(a, b)) X(ge, a >= b ? 1 : 0) X(gt, a > b ? 1 : 0) \
    X(le, a <= b ? 1 : 0) X(lt, a < b ? 1 : 0) X(mul, a * b) X(ne, a == b ? 0 : 1) X(sub, a - b)

// Takes only codes that IsAppliable has accepted, because whatever is not in the list falls
// through to the division. The stack value is a and the compiled number b: 10 on the stack with "3
// sub" gives 7.
float ApplyBinary(int nCode, float a, float b)
{
    switch (nCode) {
#define CALC_APPLY(name, expr) \
    case kOp_##name:           \
        return static_cast<float>(expr);
        CALC_REAL_BINARY(CALC_APPLY)
#undef CALC_APPLY
    }
    return a / b;
}

bool IsAppliable(int nCode, float fValue)
{
    switch (nCode) {
#define CALC_APPLIABLE(name, expr) case kOp_##name:
        CALC_REAL_BINARY(CALC_APPLIABLE)
#undef CALC_APPLIABLE
        return true;
    // A division by a literal 0 stays a separate step, so it fails when that step is reached and
    // not while compiling; in a branch not taken it does no harm.
    case kOp_div:
        return fValue != 0;
    }
    return false;
}

// These macros expand to complete statements, which is why their uses carry no semicolon. Both
// return from RunSteps directly, before the stack top is written back.
#define NEED(n)                  \
    if (top - pBase < (n))       \
        return PDF_ERR_UNDERFLOW;
#define ROOM(n)                  \
    if (pLimit - top < (n))      \
        return PDF_ERR_OVERFLOW;
#define UNARY(name, expr)                   \
    case kOp_##name: {                      \
        NEED(1) float x = top[-1];          \
        top[-1] = static_cast<float>(expr); \
        break;                              \
    }
// The result replaces the lower operand and the top drops by one; both operands are read before
// the slot is overwritten.
#define BINARY(name, expr)                                     \
    case kOp_##name: {                                         \
        NEED(2) float a = top[-2];                             \
        float b = top[-1];                                     \
        top[-2] = static_cast<float>(expr);                    \
        --top;                                                 \
        break;                                                 \
    }
#define INTEGERS(name, expr)                                   \
    case kOp_##name: {                                         \
        NEED(2) int64_t a = Integer(top[-2]);                  \
        int64_t b = Integer(top[-1]);                          \
        top[-2] = static_cast<float>(expr);                    \
        --top;                                                 \
        break;                                                 \
    }
// The divisor is tested after truncation, so 0.5 counts as 0 and is refused.
#define DIVISION(name, expr)                                   \
    case kOp_##name: {                                         \
        NEED(2) int64_t a = Integer(top[-2]);                  \
        int64_t b = Integer(top[-1]);                          \
        if (b == 0)                                            \
            return PDF_ERR_WRONG_TYPE;                         \
        top[-2] = static_cast<float>(expr);                    \
        --top;                                                 \
        break;                                                 \
    }

// Rotates [pFirst, pLast) right by nShift places, in place.
void Rotate(float* pFirst, float* pLast, int64_t nShift)
{
    // Three reversals need no buffer. 1 2 3 4 shifted by 1 becomes 4 3 2 1, then the first part 4
    // and the rest 1 2 3 are turned back: 4 1 2 3. nShift must lie between 0 and the length.
    std::reverse(pFirst, pLast);
    std::reverse(pFirst, pFirst + nShift);
    std::reverse(pFirst + nShift, pLast);
}
// Runs the program's steps on the stack [pBase, *pTop) that may grow up to pLimit, in one loop
// with the stack top in a register.
int RunSteps(const op_func* pProgram, float** pTop, float* pBase, float* pLimit)
{
    // *pTop is written back only after the last step, so a failed run leaves it as it was,
    // although values on the stack may have changed.
    float* top = *pTop;
    const SStep* pSteps = pProgram->Steps();
    for (unsigned pc = 0, n = pProgram->StepCount(); pc < n; ++pc) {
    const SStep* pStep = pSteps + pc;
    switch (pStep->code) {
        CALC_REAL_BINARY(BINARY)
        UNARY(abs, fabsf(x))
        INTEGERS(and, a & b)
    case kOp_atan: {
        // atan2 yields -180 to 180 degrees and negative angles are moved up by 360: num -1 and den
        // 0 give -90, hence 270.
        NEED(2) float num = top[-2], den = top[-1];
        if (num == 0 && den == 0)
            return PDF_ERR_WRONG_TYPE;
        double angle = atan2(static_cast<double>(num), static_cast<double>(den)) * 180.0 / kPi;
        top[-2] = static_cast<float>(angle < 0 ? angle + 360.0 : angle);
        --top;
        break;
    }
        // Zeros come in from either side; a shift of 32 or more clears every bit.
        INTEGERS(bitshift, b >= 32 || b <= -32 ? 0
                           : b >= 0        ? static_cast<int32_t>(static_cast<uint32_t>(a) << b)
                                           : static_cast<int32_t>(static_cast<uint32_t>(a) >> -b))
        UNARY(ceiling, ceilf(x))
    case kOp_copy: {
        // The count is popped first, so the depth check covers only the values below it: 1 2 2
        // copy leaves 1 2 1 2. With k no larger than the depth, source and destination cannot
        // overlap.
        NEED(1) int64_t k = Integer(top[-1]);
        --top;
        if (k < 0)
            return PDF_ERR_WRONG_TYPE;
        if (top - pBase < k)
            return PDF_ERR_UNDERFLOW;
        ROOM(k)
        memcpy(top, top - k, static_cast<size_t>(k) * sizeof(float));
        top += k;
        break;
    }
        // Angles are in degrees and are converted in double before narrowing to float.
        UNARY(cos, cos(static_cast<double>(x) * kPi / 180.0))
        UNARY(cvi, Integer(x))
    case kOp_cvr:
        // Stack values are floats already, so there is nothing to convert.
        break;
    case kOp_div:
        NEED(2) if (top[-1] == 0) return PDF_ERR_WRONG_TYPE;
        top[-2] /= top[-1];
        --top;
        break;
    case kOp_dup:
        NEED(1) ROOM(1) top[0] = top[-1];
        ++top;
        break;
    case kOp_exch:
        NEED(2) std::swap(top[-2], top[-1]);
        break;
        UNARY(floor, floorf(x))
        DIVISION(idiv, a / b)
    case kOp_index: {
        // k counts down from the value just below the index, which the result replaces. With 10 20
        // 30 on the stack, 2 index reads top[-4] and pushes 10; 0 index acts as dup.
        NEED(1) int64_t k = Integer(top[-1]);
        if (k < 0)
            return PDF_ERR_WRONG_TYPE;
        if (top - 1 - pBase < k + 1)
            return PDF_ERR_UNDERFLOW;
        top[-1] = top[-2 - k];
        break;
    }
        UNARY(ln, logf(x))
        UNARY(log, log10f(x))
        DIVISION(mod, a % b)
        UNARY(neg, -x)
        // Booleans are 1 and 0 here: those two are negated as booleans, other integers bit by bit.
        UNARY(not, Integer(x) == 0 ? 1 : Integer(x) == 1 ? 0 : ~Integer(x))
        INTEGERS(or, a | b)
    case kOp_pop:
        NEED(1)-- top;
        break;
    case kOp_roll: {
        // n values are rotated by j, upward when j is positive: 10 20 30 3 -1 roll has shift -1 +
        // 3 = 2 and leaves 20 30 10.
        NEED(2) int64_t n = Integer(top[-2]);
        int64_t j = Integer(top[-1]);
        top -= 2;
        if (n < 0 || top - pBase < n)
            return PDF_ERR_UNDERFLOW;
        // An n of 0 must skip this block, since j % n would divide by zero.
        if (n > 0) {
            // j mod n, without a division for the usual small j.
            int64_t shift = j >= 0 && j < n ? j : j < 0 && j >= -n ? j + n : (j % n + n) % n;
            Rotate(top - n, top, shift);
        }
        break;
    }
        UNARY(round, roundf(x))
        UNARY(sin, sin(static_cast<double>(x) * kPi / 180.0))
        UNARY(sqrt, sqrtf(x))
        UNARY(truncate, truncf(x))
        INTEGERS(xor, a ^ b)
    case kOpPush:
        // Room is demanded even when an operator is applied and the stack does not grow, so a
        // merged step overflows exactly where a separate push would have.
        ROOM(1)
        if (pStep->applied < 0) {
            *top++ = pStep->value;
            break;
        }
        NEED(1) top[-1] = ApplyBinary(pStep->applied, top[-1], pStep->value);
        break;
    case kOpJumpUnless:
        // The condition is popped whether or not the jump is taken. Targets are stored minus one
        // because the loop increments pc before the next step.
        NEED(1)
        if (*--top == 0)
            pc = pStep->target - 1;
        break;
    case kOpJump:
        pc = pStep->target - 1;
        break;
    }
    }
    *pTop = top;
    return PDF_OK;
}


// Gives the table one function signature for every operator type. A failed allocation comes back
// as null, which Append reports.
template <typename T>
COperator* Make()
{
    return new (std::nothrow) T();
}

struct SOperatorEntry {
    const char* name;
    COperator* (*make)();
};

// In table order, which is strcmp order, so that an entry's position is its operator's code.
const SOperatorEntry kOperators[] = {
#define CALC_ENTRY(name) {#name, Make<op_##name>},
    CALC_OPERATORS(CALC_ENTRY)
#undef CALC_ENTRY
};

// Binary search over the half-open range [lo, hi). The result points into kOperators, so the
// caller gets the code by subtraction. if and ifelse are not in the table.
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
        // Detaching each operator before deleting it makes its own destructor find an empty list.
        // Otherwise a long program would recurse once per operator.
        p->next = nullptr;
        delete p;
        p = pNext;
    }
}

CPdfExpressionFactory::~CPdfExpressionFactory()
{
    delete m_pRoot;
    DropPending();
    // A child is still linked here only if the input stopped inside its braces; deeper children go
    // with it.
    delete m_pChild;
}

int CPdfExpressionFactory::Run(float** ppTop, float* pBase, float* pLimit) const
{
    // The cast holds because a root is always created as an op_func.
    COperator* pProgram = GetProgram();
    return pProgram ? RunSteps(static_cast<const op_func*>(pProgram), ppTop, pBase, pLimit) : PDF_ERR_INVALID;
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
    // The closing brace and the destructor both come through here, so the pointers must be cleared
    // to avoid freeing twice.
    m_pFirstPending = m_pSecondPending = nullptr;
}

// Takes ownership in every case: an operator that is not linked is deleted. Callers have checked
// that m_pCurrent is set.
bool CPdfExpressionFactory::Append(CPdfParser* pParser, COperator* pOperator)
{
    if (!pOperator) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return false;
    }
    // Exactly kMaxOperators are accepted. Each procedure counts as one too, while an operator
    // merged into a push does not count.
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
    // No current operator means the opening brace has not been read. A pending procedure may be
    // followed only by another procedure, if, ifelse or the closing brace.
    if (!m_pCurrent || m_pFirstPending) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    Append(pParser, new (std::nothrow) op_push(fValue));
}

void CPdfExpressionFactory::AppendIf(CPdfParser* pParser, bool bElse)
{
    // if wants exactly one pending procedure and ifelse exactly two.
    if (!m_pFirstPending || (m_pSecondPending != nullptr) != bElse) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    op_if* pIf = new (std::nothrow) op_if(m_pFirstPending, m_pSecondPending);
    if (!pIf) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return;
    }
    // The new operator owns both procedures now. They must be forgotten before Append, which may
    // delete it and them.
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
        if (!pEntry) {
            pParser->Stop(PDF_ERR_INVALID);
            return;
        }
        // Only the operator linked last can take the merge. In "3 2 mul add" the push of 2 absorbs
        // mul; add then finds that push already used and is appended on its own.
        op_push* pPush = m_pCurrent->code == kOpPush ? static_cast<op_push*>(m_pCurrent) : nullptr;
        int nCode = static_cast<int>(pEntry - kOperators);
        if (pPush && pPush->Applied() < 0 && IsAppliable(nCode, pPush->Value()))
            pPush->Apply(nCode);
        else
            Append(pParser, pEntry->make());
    }
}

void CPdfExpressionFactory::OnInteger(CPdfParser* pParser, int nValue)
{
    // Integers beyond 24 bits are rounded: 16777217 becomes 16777216.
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
    // Two procedures are the most an ifelse can use, so a third is refused before it is read.
    if (m_pSecondPending) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    m_pChild = new (std::nothrow) CPdfExpressionFactory(this, m_pCount);
    if (!m_pChild) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return;
    }
    // Later events go to the child. The brace itself has already been consumed, so it is passed on
    // by hand to make the child create its root.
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
    // Only the outermost procedure is compiled; nested ones are laid in line through their op_if.
    if (!m_pParent) {
        int status = static_cast<op_func*>(m_pRoot)->Compile();
        if (status != PDF_OK)
            pParser->Stop(status);
        return;
    }
    CPdfExpressionFactory* pParent = m_pParent;
    // The parent's link and the root pointer are cleared so that neither destructor frees what has
    // moved on. The parser must be back on the parent before this object is deleted, and nothing
    // may touch a member after that.
    pParent->m_pChild = nullptr;
    pParent->TakeProcedure(m_pRoot);
    m_pRoot = nullptr;
    pParser->SetDataHandler(pParent);
    delete this;
}

void CPdfExpressionFactory::TakeProcedure(COperator* pProcedure)
{
    // Arrival order decides the role: the first procedure is the true branch, the second the false
    // one.
    if (!m_pFirstPending)
        m_pFirstPending = pProcedure;
    else
        m_pSecondPending = pProcedure;
}
