package com.quiverdocs.pdf.form;

/** A text field. */
public class PDFTextFormField extends PDFFormField {
    public PDFTextFormField(long handle) {
        super(handle);
    }

    public native String getValue();
    public native int setValueNative(String value);
    public native boolean isMultiline();
}
