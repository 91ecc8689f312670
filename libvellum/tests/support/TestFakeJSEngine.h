#ifndef VELLUM_TESTS_SUPPORT_TESTFAKEJSENGINE_H
#define VELLUM_TESTS_SUPPORT_TESTFAKEJSENGINE_H

#include "annotations/PdfJSEngine.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A scripted script engine: it runs nothing and answers each evaluation as told, at once
// (inside Evaluate), deferred (DeliverPending, from any thread), refused, twice, or at once
// followed by an error status. Safe to drive from several threads.
class CTestFakeJSEngine : public IPdfJSEngine {
public:
    enum Mode { kAtOnce, kDeferred, kRefuse, kTwice, kAtOnceThenFail };
    struct SAnswer {
        Mode mode = kAtOnce;
        // The status Evaluate gives for kRefuse and kAtOnceThenFail.
        int nStatus = -999;
        bool bException = false;
        std::u16string rc = u"true";
        std::u16string value;
        std::u16string change;
        std::u16string result;
    };

    int Evaluate(const CPdfStringT<unsigned short>& script, IPdfJSResultHandler* pHandler) override;
    CPdfStringT<unsigned short> GetEventResultCode() override { return View(m_current.rc); }
    CPdfStringT<unsigned short> GetEventValue() override { return View(m_current.value); }
    CPdfStringT<unsigned short> GetEventChange() override { return View(m_current.change); }
    int OnFieldUpdate(CPdfFormField* pField) override;

    // The answer to every evaluation that has none queued.
    void SetAnswer(const SAnswer& answer);
    // The answer to the next evaluation without one.
    void QueueAnswer(const SAnswer& answer);
    // Delivers the held outcome; false when none is held.
    bool DeliverPending();
    // Calls the handler of the last accepted evaluation again, as a confused engine would.
    void DeliverSpurious();
    bool HasPending();
    // Off: long runs keep no copy of each script.
    bool bRecord = true;
    // Called inside OnFieldUpdate.
    std::function<void(CPdfFormField*)> onFieldUpdate;

    // Every script handed to Evaluate (refused ones too), and the ones accepted.
    std::vector<std::u16string> Offered();
    std::vector<std::u16string> Accepted();
    std::vector<std::string> Updates();

private:
    static CPdfStringT<unsigned short> View(const std::u16string& text)
    {
        return CPdfStringT<unsigned short>(reinterpret_cast<const unsigned short*>(text.data()),
                                           static_cast<unsigned>(text.size()));
    }
    void Deliver(IPdfJSResultHandler* pHandler, const SAnswer& answer);

    std::mutex m_mutex;
    SAnswer m_default;
    std::deque<SAnswer> m_answers;
    // The texts of the outcome last delivered (read by the handler inside its call).
    SAnswer m_current;
    IPdfJSResultHandler* m_pPending = nullptr;
    SAnswer m_pendingAnswer;
    IPdfJSResultHandler* m_pLast = nullptr;
    std::vector<std::u16string> m_offered;
    std::vector<std::u16string> m_accepted;
    std::vector<std::string> m_updates;
};

#endif
