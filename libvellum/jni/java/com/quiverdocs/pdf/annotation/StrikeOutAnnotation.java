package com.quiverdocs.pdf.annotation;

/** Struck-out text. */
public class StrikeOutAnnotation extends TextMarkupAnnotation {
    public StrikeOutAnnotation() {
    }
}
