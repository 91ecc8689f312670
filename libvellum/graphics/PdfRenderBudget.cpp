/*
 * Counts the work of one rendering against its limits. The outermost scope on a thread lends its
 * own budget through the thread-local pointer and nested scopes add to the same counts. Passing
 * the operator, byte or run limit sets a lasting flag, while pixel buffers are refused singly and
 * given back.
 */
#include "graphics/PdfRenderBudget.h"

thread_local CPdfRenderScope::SBudget* CPdfRenderScope::t_pCurrent = nullptr;

CPdfRenderScope::CPdfRenderScope(const SLimits& limits) : m_own{limits, 0, 0, 0, 0, 0, false}
{
    m_pBudget = t_pCurrent ? t_pCurrent : &m_own;
    t_pCurrent = m_pBudget;
}

CPdfRenderScope::~CPdfRenderScope()
{
    // A nested scope leaves the pointer alone. The owner must end last, since the others point
    // into it.
    if (m_pBudget == &m_own)
        t_pCurrent = nullptr;
}

bool CPdfRenderScope::Spend(bool bWithin)
{
    if (!bWithin)
        m_pBudget->bSpent = true;
    return !m_pBudget->bSpent;
}

bool CPdfRenderScope::SpendOperator()
{
    return Spend(++m_pBudget->nOperators <= m_pBudget->limits.nOperators);
}

bool CPdfRenderScope::SpendOperatorsOnThread(uint64_t nOperators)
{
    SBudget* b = t_pCurrent;
    if (!b)
        return true;
    if (b->bSpent)
        return false;
    b->nOperators += nOperators;
    if (b->nOperators > b->limits.nOperators)
        b->bSpent = true;
    return !b->bSpent;
}

bool CPdfRenderScope::SpendContent(size_t nBytes)
{
    m_pBudget->nContentBytes += nBytes;
    return Spend(m_pBudget->nContentBytes <= m_pBudget->limits.nContentBytes);
}

bool CPdfRenderScope::StartRun()
{
    return Spend(++m_pBudget->nRuns <= m_pBudget->limits.nRuns);
}

bool CPdfRenderScope::ReservePixelBuffer(uint64_t nBytes, uint32_t nDocumentBudget)
{
    SBudget* b = m_pBudget;
    uint64_t nLimit = nDocumentBudget ? nDocumentBudget : kDefaultPixelBytes;
    // Testing nBytes first keeps the subtraction from wrapping, and no sum can overflow: with a
    // limit of 100 and 60 in use, a request for 50 fails because 60 > 50.
    if (b->nPixelBuffers >= b->limits.nPixelBuffers || nBytes > nLimit || b->nPixelBytes > nLimit - nBytes)
        return false;
    ++b->nPixelBuffers;
    b->nPixelBytes += nBytes;
    return true;
}

void CPdfRenderScope::ReleasePixelBuffer(uint64_t nBytes)
{
    // Pairs with a successful reservation of the same nBytes; a refused one must not be released.
    --m_pBudget->nPixelBuffers;
    m_pBudget->nPixelBytes -= nBytes;
}

bool CPdfRenderScope::IsSpent() const
{
    return m_pBudget->bSpent;
}
