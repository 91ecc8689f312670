package com.quiverdocs.pdf.actions;

/** Run a script. */
public class PDFActionJS extends PDFAction {
    public PDFActionJS() {
    }

    public native String getScript();
}
