package com.quiverdocs.pdf.annotation;

import com.quiverdocs.pdf.PDFPoint;

/** A line with its two ending styles; which 1 is the first end, anything else the second. */
public class LineAnnotation extends MarkupAnnotation {
    public LineAnnotation() {
    }

    public native int setPoint1Native(float x, float y);
    public native int setPoint2Native(float x, float y);
    public native boolean getPointNative(PDFPoint out, int which);
    public native int setLENative(int style, int which);
    public native int getLENative(int which);
}
