package com.quiverdocs.pdf.annotation;

/** Highlight, underline and strike-out: a list of quadrilaterals over text. */
public class TextMarkupAnnotation extends MarkupAnnotation {
    public TextMarkupAnnotation() {
    }

    public native int addQuadrilateralNative(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                             float y4);
    public native void clearQuadrilaterals();
}
