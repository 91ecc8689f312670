#ifndef VELLUM_TESTS_SUPPORT_TESTDUKTAPEENGINE_H
#define VELLUM_TESTS_SUPPORT_TESTDUKTAPEENGINE_H

#include "annotations/PdfJSEngine.h"

#include <string>
#include <vector>

class CPdfDocument;
struct duk_hthread;

// A script engine that really runs the engine's event scripts (ES5.1). QDEventSync and Field
// are native: QDEventSync takes event.rc and event.value as literal text (a string as
// JSON.stringify writes it) and event.change as plain text; new Field(name) and getField(name)
// give an object with the name and, for a text field of the document's form, its value.
// Outcomes are delivered inside Evaluate, or held until DeliverPending when deferred.
class CTestDuktapeEngine : public IPdfJSEngine {
public:
    explicit CTestDuktapeEngine(CPdfDocument* pDocument = nullptr, bool bDeferred = false);
    ~CTestDuktapeEngine();
    CTestDuktapeEngine(const CTestDuktapeEngine&) = delete;
    CTestDuktapeEngine& operator=(const CTestDuktapeEngine&) = delete;

    int Evaluate(const CPdfStringT<unsigned short>& script, IPdfJSResultHandler* pHandler) override;
    CPdfStringT<unsigned short> GetEventResultCode() override { return m_rc; }
    CPdfStringT<unsigned short> GetEventValue() override { return m_value; }
    CPdfStringT<unsigned short> GetEventChange() override { return m_change; }
    int OnFieldUpdate(CPdfFormField* pField) override;

    // Hands the held outcome to its handler; false when none is held.
    bool DeliverPending();
    // An expression evaluated in the engine's global scope now, as a string (UTF-16 units);
    // "<error: ...>" when it throws.
    std::u16string Inspect(const char* pExpression);

    // Every script evaluated, the exceptions they ended with and the fields reported updated
    // (fully qualified names, UTF-8), in order.
    const std::vector<std::u16string>& Scripts() const { return m_scripts; }
    const std::vector<std::string>& Exceptions() const { return m_exceptions; }
    const std::vector<std::string>& Updates() const { return m_updates; }

    // UTF-16 units as the engine's strings hold them (each unit on its own), and back.
    static std::string ToEngineText(const unsigned short* pUnits, unsigned nLength);
    static std::u16string FromEngineText(const char* pBytes, size_t nLength);

private:
    static int Sync(duk_hthread* ctx);
    static int NewField(duk_hthread* ctx);
    static int GetField(duk_hthread* ctx);
    static CTestDuktapeEngine* Self(duk_hthread* ctx);
    // Pushes a Field object for the name at the top of the stack, replacing it.
    void PushField(duk_hthread* ctx, int nIndex);
    void Store(CPdfStringBuffer* pText, const std::u16string& text);

    CPdfDocument* m_pDocument;
    bool m_bDeferred;
    duk_hthread* m_pContext;
    CPdfStringBuffer m_rc;
    CPdfStringBuffer m_value;
    CPdfStringBuffer m_change;
    IPdfJSResultHandler* m_pPending = nullptr;
    bool m_bPendingException = false;
    std::u16string m_pendingText;
    std::vector<std::u16string> m_scripts;
    std::vector<std::string> m_exceptions;
    std::vector<std::string> m_updates;
};

#endif
