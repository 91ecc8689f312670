package com.quiverdocs.pdf.annotation;

/** A rectangle shape. */
public class SquareAnnotation extends MarkupAnnotation {
    public SquareAnnotation() {
    }
}
