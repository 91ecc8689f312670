package com.quiverdocs.pdf.annotation;

/** The popup window of a markup annotation. */
public class PopoutAnnotation extends Annotation {
    public PopoutAnnotation() {
    }
}
