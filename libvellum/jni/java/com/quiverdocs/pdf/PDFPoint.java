package com.quiverdocs.pdf;

/** A point in PDF user space. */
public class PDFPoint {
    public float x;
    public float y;

    public PDFPoint() {
    }

    public PDFPoint(float x, float y) {
        this.x = x;
        this.y = y;
    }
}
