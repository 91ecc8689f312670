/*
 * Counts polls; with a limit of 2, the third poll cancels.
 */
#include "TestCancellation.h"

int CTestCancellation::IsCancelled()
{
    ++m_nPolls;
    if (m_nPollsBeforeCancel >= 0 && m_nPolls > m_nPollsBeforeCancel)
        m_bCancelled = true;
    return m_bCancelled ? 1 : 0;
}
