/*
 * Stands in for a script engine by giving each script a prepared answer, the oldest queued one or
 * else the default. Evaluate either refuses, calls the handler through Deliver at once, or parks
 * the handler for DeliverPending. Just one evaluation can be parked, and further scripts are
 * turned away as busy meanwhile. m_mutex guards the queue, the parked handler and the records, but
 * handlers and callbacks run with it released because they may call back in.
 */
#include "TestFakeJSEngine.h"

#include "annotations/PdfFormField.h"
#include "core/PdfErrors.h"

int CTestFakeJSEngine::Evaluate(const CPdfStringT<unsigned short>& script, IPdfJSResultHandler* pHandler)
{
    SAnswer answer;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::u16string text = bRecord ? std::u16string(reinterpret_cast<const char16_t*>(script.Data()), script.Length())
                                      : std::u16string();
        if (bRecord)
            m_offered.push_back(text);
        // Tested before the queue is touched, so a busy script uses up no answer. It shows in
        // Offered but not in Accepted.
        if (m_pPending)
            return PDF_ERR_BUSY;
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        } else {
            answer = m_default;
        }
        // A refusal does use up its queued answer, but the handler is not called and m_pLast keeps
        // the earlier one.
        if (answer.mode == kRefuse)
            return answer.nStatus;
        if (bRecord)
            m_accepted.push_back(text);
        m_pLast = pHandler;
        if (answer.mode == kDeferred) {
            m_pPending = pHandler;
            m_pendingAnswer = answer;
            return PDF_OK;
        }
    }
    // The lock has ended with the block above. A handler that calls Evaluate from inside its
    // callback would otherwise deadlock, as std::mutex is not recursive.
    Deliver(pHandler, answer);
    if (answer.mode == kTwice)
        Deliver(pHandler, answer);
    return answer.mode == kAtOnceThenFail ? answer.nStatus : PDF_OK;
}

void CTestFakeJSEngine::Deliver(IPdfJSResultHandler* pHandler, const SAnswer& answer)
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Set before the handler runs, because it reads the event texts through views into
        // m_current. The second delivery of kTwice sets it again, whatever a nested evaluation put
        // there.
        m_current = answer;
    }
    if (answer.bException)
        pHandler->OnException(View(answer.result));
    else
        pHandler->OnResult(View(answer.result));
}

bool CTestFakeJSEngine::DeliverPending()
{
    IPdfJSResultHandler* pHandler = nullptr;
    SAnswer answer;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_pPending)
            return false;
        // Free before the call: the handler hands over the next script at once.
        pHandler = m_pPending;
        // Copied out, since a nested Evaluate may park a new answer in m_pendingAnswer during the
        // delivery.
        answer = m_pendingAnswer;
        m_pPending = nullptr;
    }
    Deliver(pHandler, answer);
    return true;
}

void CTestFakeJSEngine::DeliverSpurious()
{
    IPdfJSResultHandler* pHandler = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // m_pLast is not cleared by a delivery, so the handler must still be alive here. Before
        // any script was accepted it is null and nothing happens.
        pHandler = m_pLast;
    }
    if (pHandler)
        Deliver(pHandler, m_default);
}

bool CTestFakeJSEngine::HasPending()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_pPending != nullptr;
}

void CTestFakeJSEngine::SetAnswer(const SAnswer& answer)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_default = answer;
}

void CTestFakeJSEngine::QueueAnswer(const SAnswer& answer)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_answers.push_back(answer);
}

int CTestFakeJSEngine::OnFieldUpdate(CPdfFormField* pField)
{
    CPdfByteVector bytes;
    // The name is recorded before onFieldUpdate runs, so the callback already finds it in Updates.
    pField->GetFullName().ToUtf8(bytes);
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_updates.emplace_back(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
    }
    if (onFieldUpdate)
        onFieldUpdate(pField);
    return PDF_OK;
}

std::vector<std::u16string> CTestFakeJSEngine::Offered()
{
    // Returns a copy made under the lock, which later evaluations cannot change.
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_offered;
}

std::vector<std::u16string> CTestFakeJSEngine::Accepted()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_accepted;
}

std::vector<std::string> CTestFakeJSEngine::Updates()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_updates;
}
