package com.quiverdocs.pdf.actions;

/** Go to another file or a URL. */
public class PDFActionGoToRemote extends PDFAction {
    public PDFActionGoToRemote() {
    }

    public native String getURL();
    public native String getFile();
}
