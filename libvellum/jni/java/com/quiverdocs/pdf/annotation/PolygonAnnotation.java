package com.quiverdocs.pdf.annotation;

/** A closed polygon shape. */
public class PolygonAnnotation extends MarkupAnnotation {
    public PolygonAnnotation() {
    }
}
