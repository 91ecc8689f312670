package com.quiverdocs.pdf.form;

import com.quiverdocs.pdf.PDFObjectIdentifier;
import com.quiverdocs.pdf.actions.PDFAction;
import com.quiverdocs.pdf.annotation.Annotation;
import com.quiverdocs.pdf.annotation.WidgetAnnotation;

/** A form field; the peer holds one reference, taken by init. */
public class PDFFormField {
    protected long _handle;

    /** The engine's constructor: init takes the peer's reference. */
    public PDFFormField(long handle) {
        int status = init(handle);
        if (status != 0)
            throw new IllegalStateException("PDFFormField.init: " + status);
    }

    public native int init(long field);
    public native void destroy();
    public native PDFObjectIdentifier getId();
    public native int serializeNative();
    public native boolean isModified();
    public native int resetNative();
    public native boolean isLocked();
    public native String getFullName();
    public native String[] getChildrenNames();
    public native PDFAction getKeystrokeAction();
    public native Annotation getAnnotation(int object, int generation);
    public native WidgetAnnotation[] getAnnotations();
}
