package com.quiverdocs.pdf.actions;

/** An action; borrowed from the annotation, field or outline item that read it. */
public class PDFAction {
    protected long _handle;

    public PDFAction() {
    }
}
