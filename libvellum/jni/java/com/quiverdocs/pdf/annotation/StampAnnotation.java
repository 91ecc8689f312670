package com.quiverdocs.pdf.annotation;

/** A rubber stamp. */
public class StampAnnotation extends MarkupAnnotation {
    public StampAnnotation() {
    }

    public native int setStampNameNative(String name);
}
