#ifndef VELLUM_ANNOTATIONS_PDFJSEVENT_H
#define VELLUM_ANNOTATIONS_PDFJSEVENT_H

#include "annotations/PdfJSEngine.h"
#include "core/PdfString.h"

class CPdfJSEventQueue;

// One queued event: the complete script the engine evaluates (the event object literal, the
// action's script, the sync call), built once before the event enters its queue. The base
// class applies no outcome.
class CPdfJSEvent : public IPdfJSResultHandler {
public:
    explicit CPdfJSEvent(CPdfJSEventQueue* pQueue) : m_pQueue(pQueue) {}
    CPdfJSEvent(const CPdfJSEvent&) = delete;
    CPdfJSEvent& operator=(const CPdfJSEvent&) = delete;
    virtual ~CPdfJSEvent() = default;

    void OnException(const CPdfStringT<unsigned short>& text) override;
    void OnResult(const CPdfStringT<unsigned short>& text) override;
    // Appends the script: the event object of type and name with the properties WriteTarget
    // adds, then the action script, then the sync call when asked.
    virtual int BuildScript(const char* pType, const char* pName, const CPdfStringT<unsigned short>& actionScript,
                            bool bSync);

    // Each byte as one unit; -996 at a byte above 126 (what came before it stays).
    int AppendAscii(const char* pText, unsigned nLength);
    int AppendAscii(const char* pText);
    // A double-quoted script string literal of the text.
    int AppendQuoted(const CPdfStringT<unsigned short>& text);
    int AppendQuotedAscii(const char* pText, unsigned nLength);

    const CPdfStringBuffer& GetScript() const { return m_script; }
    CPdfJSEventQueue* GetQueue() const { return m_pQueue; }

protected:
    // The event's own properties of the event object; none here.
    virtual int WriteTarget();

private:
    // The escape of a unit inside a string literal, or null when it stands as it is.
    static const char* EscapeOf(unsigned short c);

    CPdfStringBuffer m_script;
    CPdfJSEventQueue* m_pQueue;
};

#endif
