package com.quiverdocs.pdf.actions;

/** Open a URI. */
public class PDFActionURI extends PDFAction {
    public PDFActionURI() {
    }

    public native String getURI();
    public native boolean isMap();
}
