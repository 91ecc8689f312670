/*
 * Implements owner-counted locks of two kinds with one mutex and one condition variable. The mutex
 * is held just while the owner and count are read or changed, not for as long as a kind is locked.
 */
#include "TestLock.h"

#include "core/PdfErrors.h"

int CTestLock::Lock(int nKind)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    Kind* kind = Find(nKind);
    if (!kind)
        return PDF_ERR_INVALID;
    std::thread::id self = std::this_thread::get_id();
    // Waiting gives up the mutex, so the owner can enter Unlock.
    m_released.wait(guard, [&] { return kind->nHolds == 0 || kind->owner == self; });
    kind->owner = self;
    ++kind->nHolds;
    return PDF_OK;
}

int CTestLock::Unlock(int nKind)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Kind* kind = Find(nKind);
    if (!kind || kind->nHolds == 0 || kind->owner != std::this_thread::get_id())
        return PDF_ERR_INVALID;
    // Waiters of both kinds share the condition, so waking a single one might pick a thread
    // waiting for the other kind.
    if (--kind->nHolds == 0)
        m_released.notify_all();
    return PDF_OK;
}

int CTestLock::TryLock(int nKind)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Kind* kind = Find(nKind);
    if (!kind)
        return PDF_ERR_INVALID;
    if (kind->nHolds != 0 && kind->owner != std::this_thread::get_id())
        return PDF_ERR_BUSY;
    kind->owner = std::this_thread::get_id();
    ++kind->nHolds;
    return PDF_OK;
}

int CTestLock::HasLock(int nKind)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Kind* kind = Find(nKind);
    return kind && kind->nHolds != 0;
}
