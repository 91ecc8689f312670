package com.quiverdocs.pdf.annotation;

/** An ellipse shape. */
public class CircleAnnotation extends MarkupAnnotation {
    public CircleAnnotation() {
    }
}
