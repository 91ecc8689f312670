package com.quiverdocs.pdf.annotation;

/** A text note. */
public class TextAnnotation extends MarkupAnnotation {
    public TextAnnotation() {
    }
}
