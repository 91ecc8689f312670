package com.quiverdocs.pdf.actions;

/** A named action: 1 first, 2 previous, 3 next, 4 last page, 0 any other. */
public class PDFActionNamed extends PDFAction {
    public PDFActionNamed() {
    }

    public native int getAction();
}
