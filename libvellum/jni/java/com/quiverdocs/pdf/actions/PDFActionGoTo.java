package com.quiverdocs.pdf.actions;

import com.quiverdocs.pdf.PDFDestination;
import com.quiverdocs.pdf.PDFDocument;

/** Go to a destination in this document. */
public class PDFActionGoTo extends PDFAction {
    public PDFActionGoTo() {
    }

    public native int getPage(PDFDocument document);
    public native PDFDestination getDest(PDFDocument document);
}
