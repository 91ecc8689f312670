package com.quiverdocs.pdf.annotation;

/** An open polyline shape. */
public class PolyLineAnnotation extends MarkupAnnotation {
    public PolyLineAnnotation() {
    }
}
