package com.quiverdocs.pdf.actions;

/** Reset form fields. */
public class PDFActionResetForm extends PDFAction {
    public PDFActionResetForm() {
    }

    public native int flags();
    public native String[] fields();
}
