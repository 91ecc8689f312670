package com.quiverdocs.pdf;

/** A box given by two corners: (left, bottom) and (right, top). */
public class PDFRect {
    public float left;
    public float bottom;
    public float right;
    public float top;

    public PDFRect() {
    }

    public PDFRect(float left, float bottom, float right, float top) {
        this.left = left;
        this.bottom = bottom;
        this.right = right;
        this.top = top;
    }
}
