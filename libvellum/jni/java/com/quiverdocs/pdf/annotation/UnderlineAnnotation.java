package com.quiverdocs.pdf.annotation;

/** Underlined text. */
public class UnderlineAnnotation extends TextMarkupAnnotation {
    public UnderlineAnnotation() {
    }
}
