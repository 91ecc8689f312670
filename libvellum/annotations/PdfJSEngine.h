#ifndef VELLUM_ANNOTATIONS_PDFJSENGINE_H
#define VELLUM_ANNOTATIONS_PDFJSENGINE_H

#include "core/PdfString.h"

class CPdfFormField;

// Receives the outcome of one evaluated script: exactly one of the two calls, once, for each
// evaluation the engine accepted.
class IPdfJSResultHandler {
public:
    // The script ended with an exception whose text is given.
    virtual void OnException(const CPdfStringT<unsigned short>& text) = 0;
    // The script ended normally with the given result text.
    virtual void OnResult(const CPdfStringT<unsigned short>& text) = 0;

protected:
    ~IPdfJSResultHandler() = default;
};

// The script engine of the Java side: the engine writes scripts and reads back what they left
// in the event object, it never interprets them. The implementation owns the event queue.
class IPdfJSEngine {
public:
    // Starts one evaluation; its outcome goes to the handler, possibly before this returns.
    // 0 accepted, -994 while an earlier outcome is pending, -999 when it cannot be handed over.
    virtual int Evaluate(const CPdfStringT<unsigned short>& script, IPdfJSResultHandler* pHandler) = 0;
    // What the last script left in event.rc and event.value, as script literal text, and in
    // event.change as plain text. Valid until the next Evaluate.
    virtual CPdfStringT<unsigned short> GetEventResultCode() = 0;
    virtual CPdfStringT<unsigned short> GetEventValue() = 0;
    virtual CPdfStringT<unsigned short> GetEventChange() = 0;
    // A script changed the field's value; callers ignore the status.
    virtual int OnFieldUpdate(CPdfFormField* pField) = 0;

protected:
    ~IPdfJSEngine() = default;
};

#endif
