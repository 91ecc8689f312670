/*
 * Records progress calls and clears a flag for good once a value falls or passes the maximum.
 */
#include "TestProgress.h"

void CTestProgress::SetProgressMax(uint32_t nMax)
{
    m_nMax = nMax;
    m_maximums.push_back(nMax);
}

void CTestProgress::SetProgress(uint32_t nProgress)
{
    if (nProgress < m_nProgress || nProgress > m_nMax)
        m_bMonotonic = false;
    m_nProgress = nProgress;
    m_values.push_back(nProgress);
}
