#ifndef VELLUM_TESTS_SUPPORT_TESTPROGRESS_H
#define VELLUM_TESTS_SUPPORT_TESTPROGRESS_H

#include "core/PdfProgressListener.h"

#include <stdint.h>
#include <vector>

// The bridge's progress listener for tests: keeps the maximum and the progress and records
// every value set, so that a test can check the order.
class CTestProgress : public CPdfProgressListener {
public:
    void SetProgressMax(uint32_t nMax) override;
    void SetProgress(uint32_t nProgress) override;
    uint32_t GetProgressMax() override { return m_nMax; }
    uint32_t GetProgress() override { return m_nProgress; }

    // Every maximum set, in order.
    const std::vector<uint32_t>& Maximums() const { return m_maximums; }
    // Every progress value set, in order.
    const std::vector<uint32_t>& Values() const { return m_values; }
    // Each value at least the one before and none above the maximum in force when it was set.
    bool IsMonotonic() const { return m_bMonotonic; }

private:
    uint32_t m_nMax = 0;
    uint32_t m_nProgress = 0;
    std::vector<uint32_t> m_maximums;
    std::vector<uint32_t> m_values;
    bool m_bMonotonic = true;
};

#endif
