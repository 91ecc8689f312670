package com.quiverdocs.pdf;

/** Four corners in order; text selections and markup areas. */
public class PDFQuadrilateral {
    public float x1;
    public float y1;
    public float x2;
    public float y2;
    public float x3;
    public float y3;
    public float x4;
    public float y4;

    public PDFQuadrilateral() {
    }

    public PDFQuadrilateral(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
        this.x1 = x1;
        this.y1 = y1;
        this.x2 = x2;
        this.y2 = y2;
        this.x3 = x3;
        this.y3 = y3;
        this.x4 = x4;
        this.y4 = y4;
    }

    /**
     * Projects the point vertically onto this outline: out gets the point's x and the middle of
     * the first two edges crossed; false, with out untouched, when fewer than two edges are crossed.
     */
    public native boolean getYProjection(PDFPoint point, PDFPoint out);
}
