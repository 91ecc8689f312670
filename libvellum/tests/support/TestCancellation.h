#ifndef VELLUM_TESTS_SUPPORT_TESTCANCELLATION_H
#define VELLUM_TESTS_SUPPORT_TESTCANCELLATION_H

#include "core/PdfCancellationSignal.h"

// The bridge's cancellation signal for tests: answers "cancelled" from the poll after the
// first nPollsBeforeCancel ones on (never with a negative count), or once Cancel was called.
class CTestCancellation : public CPdfCancellationSignal {
public:
    explicit CTestCancellation(long nPollsBeforeCancel = -1) : m_nPollsBeforeCancel(nPollsBeforeCancel) {}

    void Cancel() override { m_bCancelled = true; }
    int IsCancelled() override;
    // How often the signal was asked.
    long Polls() const { return m_nPolls; }

private:
    long m_nPollsBeforeCancel;
    long m_nPolls = 0;
    bool m_bCancelled = false;
};

#endif
