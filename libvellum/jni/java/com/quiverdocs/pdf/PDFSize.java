package com.quiverdocs.pdf;

/** A content size in points. */
public class PDFSize {
    public float width;
    public float height;

    public PDFSize() {
    }

    public PDFSize(float width, float height) {
        this.width = width;
        this.height = height;
    }
}
