#ifndef VELLUM_TESTS_SUPPORT_TESTLOCK_H
#define VELLUM_TESTS_SUPPORT_TESTLOCK_H

#include "core/PdfLock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// The two lock kinds over real threads. The owner may take a kind again; it is free once every
// hold is released. Try-lock of a kind that another thread holds gives -994.
class CTestLock : public IPdfLock {
public:
    virtual ~CTestLock() = default;

    int Lock(int nKind) override;
    // -999 when the calling thread does not hold the kind.
    int Unlock(int nKind) override;
    int TryLock(int nKind) override;
    // Held by any thread.
    int HasLock(int nKind) override;

private:
    struct Kind {
        std::thread::id owner;
        unsigned nHolds = 0;
    };

    // Null for a kind other than 0 and 1.
    Kind* Find(int nKind) { return nKind == 0 || nKind == 1 ? &m_kinds[nKind] : nullptr; }

    std::mutex m_mutex;
    std::condition_variable m_released;
    Kind m_kinds[2];
};

#endif
