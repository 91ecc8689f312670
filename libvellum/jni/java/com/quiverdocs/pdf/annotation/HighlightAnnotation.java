package com.quiverdocs.pdf.annotation;

/** Highlighted text. */
public class HighlightAnnotation extends TextMarkupAnnotation {
    public HighlightAnnotation() {
    }
}
