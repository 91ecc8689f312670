package com.quiverdocs.pdf.js;

import com.quiverdocs.pdf.form.PDFFormField;

/** Runs the scripts of form and document events; outcomes go back through the natives. */
public class JSEngine {
    protected long _handle;

    public native int init(long document);
    public native void destroy();
    public native int appInit(String script);
    public native int docOpen();
    public native int linkMouseUp(String script);
    public native int calculateForm();
    public native int setCalculationsEnabled(boolean enabled);
    public native boolean calculationsEnabled();
    public native int fieldValidate(PDFFormField field);
    public native int fieldKeystroke(PDFFormField field, int selStart, int selEnd, String change, boolean willCommit,
                                     String changeEx);
    public native int fieldMouseDown(PDFFormField field, String script);
    public native int fieldMouseUp(PDFFormField field, String script);
    public native int setScriptResult(String result);
    public native int setException(String text);
    public native int onEventResultCode(String text);
    public native int onEventValue(String text);
    public native int onEventChange(String text);

    /** Called by the engine with the next script. */
    public void evaluate(String script) {
        throw new UnsupportedOperationException("JSEngine.evaluate");
    }

    /** Called by the engine when a field's value changed. */
    public void onFieldUpdate(String fullName) {
        throw new UnsupportedOperationException("JSEngine.onFieldUpdate");
    }
}
