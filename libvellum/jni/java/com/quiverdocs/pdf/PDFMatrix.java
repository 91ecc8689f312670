package com.quiverdocs.pdf;

/** Maps (x, y) to (a x + c y + e, b x + d y + f). */
public class PDFMatrix {
    public float a = 1;
    public float b;
    public float c;
    public float d = 1;
    public float e;
    public float f;

    public PDFMatrix() {
    }

    public PDFMatrix(float a, float b, float c, float d, float e, float f) {
        this.a = a;
        this.b = b;
        this.c = c;
        this.d = d;
        this.e = e;
        this.f = f;
    }
}
