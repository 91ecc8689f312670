package com.quiverdocs.pdf.signatures;

/** One modification found after a revision was signed. */
public class PDFMDResult {
    public final int status;
    public final int first;
    public final int third;
    public final String text;

    public PDFMDResult(int status, int first, int third, String text) {
        this.status = status;
        this.first = first;
        this.third = third;
        this.text = text;
    }
}
